/*
 * Ties each encoder's profile key and record name to code that builds its settings, either with
 * defaults or from stored data. Both lookups walk one constant table and return pointers into it,
 * so the result lives as long as the program and is not the caller's to free. A stored record is
 * loaded by the name inside it: the name picks the row, and that row's loader builds the concrete
 * type held in AnySettings.
 */
#include "korvane/models/setting_types.h"


namespace korvane {

namespace {

// The lambdas capture nothing, so they convert to plain function pointers and the constinit table
// can hold them. The two views must point at text that outlives the table, as literals do.
template <class T>
constexpr SettingType entry(std::string_view key, std::string_view name) {
    return {key, name, T::record_table().name, [] { return AnySettings(T{}); },
            [](const ordered_json& stored) { return AnySettings(records::load<T>(stored)); }};
}

}  // namespace

// Constant-initialised, so other units may use it during their own start-up.
constinit const std::array<SettingType, 27> setting_types = {
    entry<x265Settings>("x265", "HEVC (x265)"),
    entry<x264Settings>("x264", "AVC (x264)"),
    entry<rav1eSettings>("rav1e", "AV1 (rav1e)"),
    entry<SVTAV1Settings>("svt_av1", "AV1 (SVT AV1)"),
    entry<VP9Settings>("vp9", "VP9"),
    entry<AOMAV1Settings>("aom_av1", "AV1 (AOM)"),
    entry<GIFSettings>("gif", "GIF"),
    entry<WebPSettings>("webp", "WebP"),
    entry<CopySettings>("copy_settings", "Copy"),
    entry<FFmpegNVENCSettings>("ffmpeg_hevc_nvenc", "HEVC (NVENC)"),
    entry<QSVEncCSettings>("qsvencc_hevc", "HEVC (QSVEncC)"),
    entry<QSVEncCAV1Settings>("qsvencc_av1", "AV1 (QSVEncC)"),
    entry<QSVEncCH264Settings>("qsvencc_avc", "AVC (QSVEncC)"),
    entry<NVEncCSettings>("nvencc_hevc", "HEVC (NVEncC)"),
    entry<NVEncCAV1Settings>("nvencc_av1", "AV1 (NVEncC)"),
    entry<NVEncCAVCSettings>("nvencc_avc", "AVC (NVEncC)"),
    entry<VCEEncCSettings>("vceencc_hevc", "HEVC (VCEEncC)"),
    entry<VCEEncCAV1Settings>("vceencc_av1", "AV1 (VCEEncC)"),
    entry<VCEEncCAVCSettings>("vceencc_avc", "AVC (VCEEncC)"),
    entry<HEVCVideoToolboxSettings>("hevc_videotoolbox", "HEVC (Video Toolbox)"),
    entry<H264VideoToolboxSettings>("h264_videotoolbox", "H264 (Video Toolbox)"),
    entry<SVTAVIFSettings>("svt_av1_avif", "AVIF (SVT AV1)"),
    entry<VVCSettings>("vvc", "VVC"),
    entry<VAAPIH264Settings>("vaapi_h264", "VAAPI H264"),
    entry<VAAPIHEVCSettings>("vaapi_hevc", "VAAPI HEVC"),
    entry<VAAPIVP9Settings>("vaapi_vp9", "VAAPI VP9"),
    entry<VAAPIMPEG2Settings>("vaapi_mpeg2", "VAAPI MPEG2"),
};

const SettingType* find_setting_type(std::string_view key) {
    for (const auto& t : setting_types)
        if (t.key == key) return &t;
    return nullptr;
}

// Matches the whole text, case included: "HEVC (x265)" finds the x265Settings row, but its key
// "x265" finds nothing.
const SettingType* setting_type_for_name(std::string_view name) {
    for (const auto& t : setting_types)
        if (t.name == name) return &t;
    return nullptr;
}

AnySettings load_encoder_settings(const ordered_json& stored) {
    // On a non-object, find returns end, so without this check a stored list would be reported as
    // a missing name.
    if (!stored.is_object())
        throw records::ValidationError("EncoderSettings", "", "expected a map, got " + records::describe(stored));
    auto it = stored.find("name");
    if (it == stored.end()) throw records::ValidationError("EncoderSettings", "name", "field required");
    // On a non-string, get_ref throws the JSON library's own type error; checking first keeps the
    // failure a ValidationError.
    if (!it->is_string())
        throw records::ValidationError("EncoderSettings", "name", "expected text, got " + records::describe(*it));
    const auto* type = setting_type_for_name(it->get_ref<const std::string&>());
    if (!type)
        throw records::ValidationError("EncoderSettings", "name",
                                       "no encoder settings record is named \"" + it->get<std::string>() + "\"");
    return type->load(stored);
}

}  // namespace korvane

/*
 * Compiles the table code and virtual members of eighteen settings records once, in this unit, and
 * defines two conversions that adapt stored values to text settings.
 */
#include "korvane/models/ffmpeg_settings.h"

#include "korvane/models/settings_record_code.h"

namespace korvane {

KV_SETTINGS_RECORD_CODE(x265Settings)
KV_SETTINGS_RECORD_CODE(x264Settings)
KV_SETTINGS_RECORD_CODE(VVCSettings)
KV_SETTINGS_RECORD_CODE(FFmpegNVENCSettings)
KV_SETTINGS_RECORD_CODE(rav1eSettings)
KV_SETTINGS_RECORD_CODE(SVTAV1Settings)
KV_SETTINGS_RECORD_CODE(SVTAVIFSettings)
KV_SETTINGS_RECORD_CODE(AOMAV1Settings)
KV_SETTINGS_RECORD_CODE(VP9Settings)
KV_SETTINGS_RECORD_CODE(HEVCVideoToolboxSettings)
KV_SETTINGS_RECORD_CODE(H264VideoToolboxSettings)
KV_SETTINGS_RECORD_CODE(WebPSettings)
KV_SETTINGS_RECORD_CODE(GIFSettings)
KV_SETTINGS_RECORD_CODE(CopySettings)
KV_SETTINGS_RECORD_CODE(VAAPIH264Settings)
KV_SETTINGS_RECORD_CODE(VAAPIHEVCSettings)
KV_SETTINGS_RECORD_CODE(VAAPIVP9Settings)
KV_SETTINGS_RECORD_CODE(VAAPIMPEG2Settings)

namespace settings_conversions {

// Matches only the texts "0" and "1". The number 1 or an existing "yes" yields nothing, meaning no
// replacement.
std::optional<ordered_json> webp_lossless(const ordered_json& v) {
    if (v == "0") return ordered_json("no");
    if (v == "1") return ordered_json("yes");
    return std::nullopt;
}

// Numbers become text; texts must consist of digits, so "15" passes while "12.5" and "-5" throw.
std::optional<ordered_json> gif_fps(const ordered_json& v) {
    if (v.is_number()) return records::number_to_text(v);
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // Starts false for an empty text, which the loop would otherwise let through.
        bool digits = !s.empty();
        for (char c : s) digits = digits && c >= '0' && c <= '9';
        if (!digits) throw records::Invalid{"FPS must be a while number"};
    }
    return std::nullopt;
}

}  // namespace settings_conversions
}  // namespace korvane

/*
 * Supplies the lists and record builders that encoder plug-ins share. Each list is a
 * function-local static, built on its first call and returned by reference, so other static
 * initialisers can use it whatever the order of source files. The two builders copy these lists
 * into immutable records held by shared pointers, and differ in the abilities they switch on.
 */
#include "korvane/encoders/common/plugin.h"

#include "korvane/base/paths.h"

namespace korvane {

const std::vector<std::string>& standard_extensions() {
    static const std::vector<std::string> list = {".mkv", ".mp4", ".ts", ".mov", ".avi", ".mts", ".m2ts", ".m4v"};
    return list;
}

// Written out in full, not derived from the standard list, so an extension added there must be
// added here too.
const std::vector<std::string>& webm_extensions() {
    static const std::vector<std::string> list = {".mkv", ".mp4", ".ts",   ".mov", ".webm",
                                                  ".avi", ".mts", ".m2ts", ".m4v"};
    return list;
}

const std::vector<std::string>& copy_extensions() {
    static const std::vector<std::string> list = [] {
        // Plain auto makes a copy, so the insert leaves the shared WebM list untouched. Additions
        // to that list reach this one by themselves: nine entries there give twelve here.
        auto l = webm_extensions();
        l.insert(l.end(), {".gif", ".avif", ".webp"});
        return l;
    }();
    return list;
}

const std::vector<std::string>& avif_extensions() {
    static const std::vector<std::string> list = {".avif", ".avis", ".avifs"};
    return list;
}

const std::vector<std::string>& gif_extensions() {
    static const std::vector<std::string> list = {".gif"};
    return list;
}

const std::vector<std::string>& webp_extensions() {
    static const std::vector<std::string> list = {".webp"};
    return list;
}

// Records receive a copy of this list through encc_plugin, so one edit here covers each encoder
// built that way.
const std::vector<std::string>& encc_audio_formats() {
    // clang-format off
    static const std::vector<std::string> list = {
        "aac", "ac3", "ac3_fixed", "adpcm_adx", "adpcm_ima_apm", "adpcm_ima_qt", "adpcm_ima_ssi",
        "adpcm_ima_wav", "adpcm_ms", "adpcm_swf", "adpcm_yamaha", "alac", "aptx", "aptx_hd", "comfortnoise",
        "dca", "eac3", "flac", "g722", "g723_1", "g726", "g726le", "libmp3lame", "libopus", "libspeex",
        "libtwolame", "libvorbis", "libwavpack", "mlp", "mp2", "mp2fixed", "nellymoser", "opus", "pcm_alaw",
        "pcm_dvd", "pcm_f32be", "pcm_f32le", "pcm_f64be", "pcm_f64le", "pcm_mulaw", "pcm_s16be",
        "pcm_s16be_planar", "pcm_s16le", "pcm_s16le_planar", "pcm_s24be", "pcm_s24daud", "pcm_s24le",
        "pcm_s24le_planar", "pcm_s32be", "pcm_s32le", "pcm_s32le_planar", "pcm_s64be", "pcm_s64le", "pcm_s8",
        "pcm_s8_planar", "pcm_u16be", "pcm_u16le", "pcm_u24be", "pcm_u24le", "pcm_u32be", "pcm_u32le", "pcm_u8",
        "pcm_vidc", "real_144", "roq_dpcm", "s302m", "sbc", "sonic", "sonicls", "truehd", "tta", "vorbis",
        "wavpack", "wmav1", "wmav2"};
    // clang-format on
    return list;
}

// The name should be relative: joining an absolute path would replace the "encoders" folder
// instead of extending it.
std::filesystem::path encoder_icon(std::string_view file_name) {
    return data_file(std::filesystem::path("encoders") / file_name);
}

// The fields must stay in the declaration order of EncoderPlugin, as designated initialisers
// demand. The audio format list is left unset here, which means FFmpeg's own audio encoders.
std::shared_ptr<const EncoderPlugin> vaapi_plugin(std::string name, BuildFunction build) {
    return std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::move(name),
        .requires_ = "vaapi",
        .video_extensions = webm_extensions(),
        .video_dimension_divisor = 8,
        .icon = encoder_icon("icon_vaapi.png"),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = true,
        .enable_concat = true,
        .build = build,
    });
}

// Fields not named keep their defaults: requires_ stays empty, so no FFmpeg feature is asked for,
// and concatenation stays off. The extension list is taken by value and moved in, so passing a
// shared list copies it and leaves the original intact.
std::shared_ptr<const EncoderPlugin> encc_plugin(std::string name, std::vector<std::string> video_extensions,
                                                 std::string_view icon_file, BuildFunction build) {
    return std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::move(name),
        .video_extensions = std::move(video_extensions),
        .video_dimension_divisor = 1,
        .icon = encoder_icon(icon_file),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = false,
        .original_audio_tracks_only = true,
        .audio_formats = encc_audio_formats(),
        .build = build,
    });
}

}  // namespace korvane

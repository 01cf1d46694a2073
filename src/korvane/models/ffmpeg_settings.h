/*
 * Gives each encoder a default-constructible options record whose member initialisers are the
 * values a new record starts with. Two texts tie a record to the rest of the program: key is what
 * default_settings looks up and what the record's optional field in Profile must be called, while
 * display_name is what load_encoder_settings and set_settings compare with a record's name. Each
 * record also has a field table that extends the one of EncoderSettings, where a field may carry a
 * conversion for stored values of another form. Encoders with the same options share a template
 * that takes the concrete record as D.
 */
#pragma once
// Settings records of the eighteen encoders that FFmpeg runs.

#include <optional>
#include <string>
#include <vector>

#include "korvane/models/encoder_settings.h"

namespace korvane {

namespace settings_conversions {
// WebP `lossless`: "0" becomes "no", "1" becomes "yes".
std::optional<ordered_json> webp_lossless(const ordered_json& v);
// GIF `fps`: a number becomes its text; a text that is not all digits is refused.
std::optional<ordered_json> gif_fps(const ordered_json& v);
}  // namespace settings_conversions

// The display name is part of the stored form: load_encoder_settings picks this type only when the
// stored name equals "HEVC (x265)", so changing the text makes maps saved under it fail with a
// ValidationError.
struct x265Settings : SettingsRecord<x265Settings> {
    // Must equal the name of the Profile field that holds this record; a static_assert in
    // profile.cpp stops the build when the two differ.
    static constexpr std::string_view key = "x265";
    static constexpr std::string_view display_name = "HEVC (x265)";
    // With one argument the pixel format stays at the base's default; records that need another
    // one pass it as the second argument.
    x265Settings() : SettingsRecord(display_name) {}
    std::string preset = "medium";
    bool intra_encoding = false;
    std::string profile = "default";
    std::string tune = "default";
    bool hdr10 = false;
    bool hdr10_opt = false;
    bool dhdr10_opt = false;
    bool repeat_headers = false;
    int aq_mode = 2;
    std::string hdr10plus_metadata;
    // A new record carries a crf and no bitrate. Both are optional and the type does not tie them
    // together, so code that switches from one to the other has to clear the one it leaves.
    std::optional<Number> crf = 22;
    std::optional<std::string> bitrate;
    // One list entry per parameter, not one joined text.
    std::vector<std::string> x265_params;
    int bframes = 4;
    bool lossless = false;
    int b_adapt = 2;
    bool intra_refresh = false;
    bool intra_smoothing = true;
    int frame_threads = 0;
    // The number of passes is a count here and in the x264 record, while the rav1e, SVT AV1 and
    // VP9 records have a single_pass flag; shared code cannot read one common member.
    int bitrate_passes = 2;

    // A member takes part in loading by being listed here: one that is declared above but left out
    // of the table is unknown to code that walks the table. The name field belongs to
    // EncoderSettings and is listed again by each record.
    KV_RECORD_EXTENDS(x265Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(intra_encoding),
                      KV_FIELD(profile), KV_FIELD(tune), KV_FIELD(hdr10), KV_FIELD(hdr10_opt), KV_FIELD(dhdr10_opt),
                      KV_FIELD(repeat_headers), KV_FIELD(aq_mode), KV_FIELD(hdr10plus_metadata), KV_FIELD(crf),
                      KV_FIELD(bitrate), KV_FIELD(x265_params), KV_FIELD(bframes), KV_FIELD(lossless),
                      KV_FIELD(b_adapt), KV_FIELD(intra_refresh), KV_FIELD(intra_smoothing),
                      KV_FIELD(frame_threads), KV_FIELD(bitrate_passes))
};

// Has far fewer options than the x265 record, and the two share no base beyond SettingsRecord, so
// a common default such as the preset "medium" has to be changed in both.
struct x264Settings : SettingsRecord<x264Settings> {
    static constexpr std::string_view key = "x264";
    static constexpr std::string_view display_name = "AVC (x264)";
    // Starts at 8-bit 4:2:0, given explicitly in place of the base's default.
    x264Settings() : SettingsRecord(display_name, "yuv420p") {}
    std::string preset = "medium";
    std::string profile = "default";
    // May hold no value, unlike the x265 record's tune, which is a plain text that starts as
    // "default". Test it before reading it.
    std::optional<std::string> tune;
    std::optional<Number> crf = 23;
    std::optional<std::string> bitrate;
    int bitrate_passes = 2;

    KV_RECORD_EXTENDS(x264Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(profile),
                      KV_FIELD(tune), KV_FIELD(crf), KV_FIELD(bitrate), KV_FIELD(bitrate_passes))
};

// The constant-quality value is called qp here, not crf as in the x264 and x265 records, so code
// written for one of those does not fit this record unchanged.
struct VVCSettings : SettingsRecord<VVCSettings> {
    static constexpr std::string_view key = "vvc";
    static constexpr std::string_view display_name = "VVC";
    VVCSettings() : SettingsRecord(display_name) {}
    std::string preset = "medium";
    std::optional<Number> qp = 22;
    std::optional<std::string> bitrate;
    std::vector<std::string> vvc_params;
    std::string tier = "main";
    bool subjopt = true;
    // The level and the period both start without a value, which keeps "not chosen" apart from any
    // real level text or number, including a period of 0.
    std::optional<std::string> levelidc;
    std::optional<int> period;

    KV_RECORD_EXTENDS(VVCSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(qp),
                      KV_FIELD(bitrate), KV_FIELD(vvc_params), KV_FIELD(tier), KV_FIELD(subjopt),
                      KV_FIELD(levelidc), KV_FIELD(period))
};

// The key and the display name say HEVC though the type name does not; look the record up by
// "ffmpeg_hevc_nvenc".
struct FFmpegNVENCSettings : SettingsRecord<FFmpegNVENCSettings> {
    static constexpr std::string_view key = "ffmpeg_hevc_nvenc";
    static constexpr std::string_view display_name = "HEVC (NVENC)";
    // "p010le" is 10-bit 4:2:0 in the two-plane layout that hardware encoders take.
    FFmpegNVENCSettings() : SettingsRecord(display_name, "p010le") {}
    std::string preset = "slow";
    std::string profile = "main";
    std::string tune = "hq";
    // The reverse of the other records that offer both: this one starts with a bitrate and an
    // empty qp. The bitrate is a text with its unit, so "6000k" is 6000 kilobits per second.
    std::optional<std::string> bitrate = "6000k";
    std::optional<Number> qp;
    int cq = 0;
    int spatial_aq = 0;
    int rc_lookahead = 0;
    std::optional<std::string> rc;
    std::string tier = "main";
    std::optional<std::string> level;
    int gpu = -1;
    std::string b_ref_mode = "disabled";
    bool hw_accel = false;

    // The stored qp passes through records::text_to_whole before it is kept; the other fields have
    // no conversion and must already be stored in their member's form.
    KV_RECORD_EXTENDS(FFmpegNVENCSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(profile),
                      KV_FIELD(tune), KV_FIELD(bitrate), KV_FIELD(qp, records::text_to_whole), KV_FIELD(cq),
                      KV_FIELD(spatial_aq), KV_FIELD(rc_lookahead), KV_FIELD(rc), KV_FIELD(tier), KV_FIELD(level),
                      KV_FIELD(gpu), KV_FIELD(b_ref_mode), KV_FIELD(hw_accel))
};

struct rav1eSettings : SettingsRecord<rav1eSettings> {
    static constexpr std::string_view key = "rav1e";
    static constexpr std::string_view display_name = "AV1 (rav1e)";
    rav1eSettings() : SettingsRecord(display_name) {}
    // Speed and the three tile settings are texts although they hold numbers: compare with "-1" or
    // "0", not with -1 or 0.
    std::string speed = "-1";
    std::string tile_columns = "-1";
    std::string tile_rows = "-1";
    std::string tiles = "0";
    bool single_pass = false;
    std::optional<Number> qp = 24;
    std::optional<std::string> bitrate;

    KV_RECORD_EXTENDS(rav1eSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(speed), KV_FIELD(tile_columns),
                      KV_FIELD(tile_rows), KV_FIELD(tiles), KV_FIELD(single_pass), KV_FIELD(qp), KV_FIELD(bitrate))
};

// Tile counts and speed are texts here too, but the tiles start at "0", where the rav1e and VP9
// records start their columns and rows at "-1".
struct SVTAV1Settings : SettingsRecord<SVTAV1Settings> {
    static constexpr std::string_view key = "svt_av1";
    static constexpr std::string_view display_name = "AV1 (SVT AV1)";
    SVTAV1Settings() : SettingsRecord(display_name) {}
    std::string tile_columns = "0";
    std::string tile_rows = "0";
    bool scene_detection = false;
    bool single_pass = false;
    std::string speed = "7";
    std::optional<Number> qp = 24;
    std::string qp_mode = "qp";
    std::optional<std::string> bitrate;
    // The list starts empty, so a new record adds no parameters of its own.
    std::vector<std::string> svtav1_params;

    KV_RECORD_EXTENDS(SVTAV1Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(tile_columns), KV_FIELD(tile_rows),
                      KV_FIELD(scene_detection), KV_FIELD(single_pass), KV_FIELD(speed), KV_FIELD(qp),
                      KV_FIELD(qp_mode), KV_FIELD(bitrate), KV_FIELD(svtav1_params))
};

// A still-image sibling of the SVT AV1 record with its own key and name. It has no tile or
// scene-detection fields, and single_pass starts true instead of false. The two are separate
// types, so a change to a shared option has to be made in both.
struct SVTAVIFSettings : SettingsRecord<SVTAVIFSettings> {
    static constexpr std::string_view key = "svt_av1_avif";
    static constexpr std::string_view display_name = "AVIF (SVT AV1)";
    SVTAVIFSettings() : SettingsRecord(display_name) {}
    bool single_pass = true;
    std::string speed = "7";
    std::optional<Number> qp = 24;
    std::string qp_mode = "qp";
    std::optional<std::string> bitrate;
    std::vector<std::string> svtav1_params;

    KV_RECORD_EXTENDS(SVTAVIFSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(single_pass), KV_FIELD(speed),
                      KV_FIELD(qp), KV_FIELD(qp_mode), KV_FIELD(bitrate), KV_FIELD(svtav1_params))
};

// Uses crf for its quality value, while the other AV1 records in this header use qp.
struct AOMAV1Settings : SettingsRecord<AOMAV1Settings> {
    static constexpr std::string_view key = "aom_av1";
    static constexpr std::string_view display_name = "AV1 (AOM)";
    AOMAV1Settings() : SettingsRecord(display_name) {}
    std::string tile_columns = "0";
    std::string tile_rows = "0";
    std::string usage = "good";
    // A word here, but a whole number in the VP9 record; the two row_mt members cannot be assigned
    // to each other.
    std::string row_mt = "enabled";
    std::string cpu_used = "4";
    std::optional<Number> crf = 26;
    std::optional<std::string> bitrate;

    KV_RECORD_EXTENDS(AOMAV1Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(tile_columns), KV_FIELD(tile_rows),
                      KV_FIELD(usage), KV_FIELD(row_mt), KV_FIELD(cpu_used), KV_FIELD(crf), KV_FIELD(bitrate))
};

// Mixes forms: profile and row_mt are whole numbers, while speed and the tile settings are texts.
// A stored value has to match the form of its own field, since none of them has a conversion.
struct VP9Settings : SettingsRecord<VP9Settings> {
    static constexpr std::string_view key = "vp9";
    static constexpr std::string_view display_name = "VP9";
    VP9Settings() : SettingsRecord(display_name) {}
    int profile = 2;
    std::string quality = "good";
    std::string speed = "0";
    int row_mt = 0;
    bool single_pass = false;
    std::optional<Number> crf = 31;
    std::optional<std::string> bitrate;
    // Has three states: true, false and no value. Testing the optional itself tells only whether a
    // value is present, so a stored false still tests as present; read the value inside.
    std::optional<bool> fast_first_pass = true;
    std::string tile_columns = "-1";
    std::string tile_rows = "-1";

    KV_RECORD_EXTENDS(VP9Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(profile), KV_FIELD(quality),
                      KV_FIELD(speed), KV_FIELD(row_mt), KV_FIELD(single_pass), KV_FIELD(crf), KV_FIELD(bitrate),
                      KV_FIELD(fast_first_pass), KV_FIELD(tile_columns), KV_FIELD(tile_rows))
};

// The two VideoToolbox records differ only in name and pixel format.
template <class D>
struct VideoToolboxRecord : SettingsRecord<D> {
    // Each concrete record passes its own static display_name. That is allowed before the base is
    // built because the constant does not depend on any object.
    VideoToolboxRecord(std::string_view display_name, std::string default_pix_fmt)
        : SettingsRecord<D>(display_name, std::move(default_pix_fmt)) {}
    int profile = 0;
    bool allow_sw = false;
    bool require_sw = false;
    bool realtime = false;
    bool frames_before = false;
    bool frames_after = false;
    // A plain whole number, where the quality fields of the other records are of type Number.
    std::optional<int> q = 50;
    std::optional<std::string> bitrate;

    // Written out because one table serves each D: Self gives the field entries the concrete
    // record, and D::type_name gives the table that record's own name. D is still incomplete while
    // this base is set up, which works because the body is compiled only when it is used.
    static constexpr auto record_table() {
        using Self = D;
        // A new option of both records needs a member above and an entry here; the concrete
        // records below need no change.
        return records::extend(EncoderSettings::record_table(), D::type_name, KV_FIELD(name), KV_FIELD(profile),
                               KV_FIELD(allow_sw), KV_FIELD(require_sw), KV_FIELD(realtime),
                               KV_FIELD(frames_before), KV_FIELD(frames_after), KV_FIELD(q), KV_FIELD(bitrate));
    }
};

// Adds only identity to the shared options. The constructor takes no arguments because
// default_settings builds each record as T{}.
struct HEVCVideoToolboxSettings : VideoToolboxRecord<HEVCVideoToolboxSettings> {
    static constexpr std::string_view key = "hevc_videotoolbox";
    static constexpr std::string_view display_name = "HEVC (Video Toolbox)";
    // Read by the shared record_table, so a record built on the template does not compile its
    // table without it.
    static constexpr std::string_view type_name = "HEVCVideoToolboxSettings";
    HEVCVideoToolboxSettings() : VideoToolboxRecord(display_name, "p010le") {}
};

struct H264VideoToolboxSettings : VideoToolboxRecord<H264VideoToolboxSettings> {
    static constexpr std::string_view key = "h264_videotoolbox";
    static constexpr std::string_view display_name = "H264 (Video Toolbox)";
    static constexpr std::string_view type_name = "H264VideoToolboxSettings";
    // Starts at 8-bit "yuv420p", where the HEVC record starts at 10-bit "p010le".
    H264VideoToolboxSettings() : VideoToolboxRecord(display_name, "yuv420p") {}
};

// Has no bitrate and no optional quality value: qscale is a plain Number, so there is always a
// value to read.
struct WebPSettings : SettingsRecord<WebPSettings> {
    static constexpr std::string_view key = "webp";
    static constexpr std::string_view display_name = "WebP";
    WebPSettings() : SettingsRecord(display_name) {}
    // A word, not a flag: test for "yes" or "no". The conversion in the table below brings the
    // stored texts "0" and "1" to these words.
    std::string lossless = "no";
    std::string compression = "3";
    std::string preset = "none";
    Number qscale = 75;

    // Two stored forms are adapted on loading: lossless by webp_lossless and qscale by
    // records::text_to_whole.
    KV_RECORD_EXTENDS(WebPSettings, EncoderSettings, KV_FIELD(name),
                      KV_FIELD(lossless, settings_conversions::webp_lossless), KV_FIELD(compression),
                      KV_FIELD(preset), KV_FIELD(qscale, records::text_to_whole))
};

// All four options are texts, including the frame rate and the colour count, so arithmetic on them
// needs a parse first.
struct GIFSettings : SettingsRecord<GIFSettings> {
    static constexpr std::string_view key = "gif";
    static constexpr std::string_view display_name = "GIF";
    GIFSettings() : SettingsRecord(display_name) {}
    std::string fps = "15";
    std::string dither = "sierra2_4a";
    std::string max_colors = "256";
    std::string stats_mode = "full";

    // Only fps accepts a stored number, through gif_fps: 15 becomes "15". The field max_colors has
    // no such conversion.
    KV_RECORD_EXTENDS(GIFSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(fps, settings_conversions::gif_fps),
                      KV_FIELD(dither), KV_FIELD(max_colors), KV_FIELD(stats_mode))
};

// Has no options of its own, yet is a full record, so that a copy can be chosen, stored and loaded
// by name in the same way as an encoder.
struct CopySettings : SettingsRecord<CopySettings> {
    static constexpr std::string_view key = "copy_settings";
    static constexpr std::string_view display_name = "Copy";
    CopySettings() : SettingsRecord(display_name) {}

    KV_RECORD_EXTENDS(CopySettings, EncoderSettings, KV_FIELD(name))
};

// The H.264 and HEVC VAAPI records differ only in name.
template <class D>
struct VAAPIRecord : SettingsRecord<D> {
    // Fixes the pixel format to start as "vaapi", FFmpeg's name for frames held in GPU memory, so
    // the concrete records pass only their name.
    explicit VAAPIRecord(std::string_view display_name) : SettingsRecord<D>(display_name, "vaapi") {}
    // A Linux device path, usually the first render node; a machine with several GPUs may need
    // another one.
    std::string vaapi_device = "/dev/dri/renderD128";
    bool low_power = false;
    // The three counts from here to async_depth are texts, like the tile settings of the AV1
    // records.
    std::string idr_interval = "0";
    std::string b_depth = "1";
    std::string async_depth = "2";
    bool aud = false;
    // Starts as the text "auto" but can also hold no value, so readers have to handle both.
    std::optional<std::string> level = "auto";
    std::string rc_mode = "auto";
    std::optional<Number> qp = 26;
    std::optional<std::string> bitrate;

    // Follows the same pattern as the Video Toolbox table: Self and D::type_name make one table
    // serve both records.
    static constexpr auto record_table() {
        using Self = D;
        return records::extend(EncoderSettings::record_table(), D::type_name, KV_FIELD(name), KV_FIELD(vaapi_device),
                               KV_FIELD(low_power), KV_FIELD(idr_interval), KV_FIELD(b_depth),
                               KV_FIELD(async_depth), KV_FIELD(aud), KV_FIELD(level), KV_FIELD(rc_mode), KV_FIELD(qp),
                               KV_FIELD(bitrate));
    }
};

// The VP9 and MPEG-2 VAAPI records: no queue depth, delimiters or level.
template <class D>
struct VAAPIBasicRecord : SettingsRecord<D> {
    // Repeats the options it shares with VAAPIRecord instead of inheriting them. A changed
    // default, such as the device path or qp 26, has to be changed in both templates.
    explicit VAAPIBasicRecord(std::string_view display_name) : SettingsRecord<D>(display_name, "vaapi") {}
    std::string vaapi_device = "/dev/dri/renderD128";
    bool low_power = false;
    std::string idr_interval = "0";
    std::string b_depth = "1";
    std::string rc_mode = "auto";
    std::optional<Number> qp = 26;
    std::optional<std::string> bitrate;

    // Lists only the members this template has; async_depth, aud and level exist only in
    // VAAPIRecord.
    static constexpr auto record_table() {
        using Self = D;
        return records::extend(EncoderSettings::record_table(), D::type_name, KV_FIELD(name), KV_FIELD(vaapi_device),
                               KV_FIELD(low_power), KV_FIELD(idr_interval), KV_FIELD(b_depth), KV_FIELD(rc_mode),
                               KV_FIELD(qp), KV_FIELD(bitrate));
    }
};

// The display names of the VAAPI records put "VAAPI" first, unlike names such as "HEVC (NVENC)";
// the lookup compares the whole text.
struct VAAPIH264Settings : VAAPIRecord<VAAPIH264Settings> {
    static constexpr std::string_view key = "vaapi_h264";
    static constexpr std::string_view display_name = "VAAPI H264";
    static constexpr std::string_view type_name = "VAAPIH264Settings";
    VAAPIH264Settings() : VAAPIRecord(display_name) {}
};

struct VAAPIHEVCSettings : VAAPIRecord<VAAPIHEVCSettings> {
    static constexpr std::string_view key = "vaapi_hevc";
    static constexpr std::string_view display_name = "VAAPI HEVC";
    static constexpr std::string_view type_name = "VAAPIHEVCSettings";
    VAAPIHEVCSettings() : VAAPIRecord(display_name) {}
};

// Built on the basic template, so code that handles all VAAPI records cannot count on a level or
// async_depth member.
struct VAAPIVP9Settings : VAAPIBasicRecord<VAAPIVP9Settings> {
    static constexpr std::string_view key = "vaapi_vp9";
    static constexpr std::string_view display_name = "VAAPI VP9";
    static constexpr std::string_view type_name = "VAAPIVP9Settings";
    VAAPIVP9Settings() : VAAPIBasicRecord(display_name) {}
};

struct VAAPIMPEG2Settings : VAAPIBasicRecord<VAAPIMPEG2Settings> {
    static constexpr std::string_view key = "vaapi_mpeg2";
    static constexpr std::string_view display_name = "VAAPI MPEG2";
    static constexpr std::string_view type_name = "VAAPIMPEG2Settings";
    VAAPIMPEG2Settings() : VAAPIBasicRecord(display_name) {}
};

// Their code is compiled once, in ffmpeg_settings.cpp.
KV_SETTINGS_RECORD_CODE_ELSEWHERE(x265Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(x264Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VVCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(FFmpegNVENCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(rav1eSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(SVTAV1Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(SVTAVIFSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(AOMAV1Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VP9Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(HEVCVideoToolboxSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(H264VideoToolboxSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(WebPSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(GIFSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(CopySettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VAAPIH264Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VAAPIHEVCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VAAPIVP9Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VAAPIMPEG2Settings)

}  // namespace korvane

#pragma once
// Profiles: named defaults for the main window, its tabs and each encoder's
// settings, with the audio-selection rules and their application to a source.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "korvane/models/encc_settings.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"

namespace korvane {

// What an audio rule compares; stored as its number.
enum class MatchItem { ALL = 1, TITLE = 2, TRACK = 3, LANGUAGE = 4, CHANNELS = 5 };
// Which of the matching tracks an audio rule takes; stored as its number.
enum class MatchType { ALL = 1, FIRST = 2, LAST = 3 };

namespace records {
template <>
struct EnumRange<MatchItem> {
    static constexpr int min = 1, max = 5;
};
template <>
struct EnumRange<MatchType> {
    static constexpr int min = 1, max = 3;
};
}  // namespace records

namespace profile_conversions {
// A number, or a list whose first element is a number, becomes that member.
std::optional<ordered_json> enum_number(const ordered_json& v);
// A text of digits or a number 1 to 8 becomes its layout name; other numbers none.
std::optional<ordered_json> downmix(const ordered_json& v);
// A non-empty bitrate gets a trailing "k" when it has none.
std::optional<ordered_json> bitrate_k(const ordered_json& v);
// Only false stands for "no audio"; true is refused.
std::optional<ordered_json> audio_filters(const ordered_json& v);
}  // namespace profile_conversions

struct AudioMatch {
    MatchType match_type = MatchType::ALL;  // required when stored
    MatchItem match_item = MatchItem::ALL;  // required when stored
    std::string match_input = "*";
    std::optional<std::string> conversion;  // audio encoder to convert with; none copies
    std::optional<std::string> bitrate;     // ends in "k"
    std::optional<std::string> downmix;     // channel-layout name

    KV_RECORD(AudioMatch, KV_FIELD(match_type, records::required, profile_conversions::enum_number),
              KV_FIELD(match_item, records::required, profile_conversions::enum_number), KV_FIELD(match_input),
              KV_FIELD(conversion), KV_FIELD(bitrate, profile_conversions::bitrate_k),
              KV_FIELD(downmix, profile_conversions::downmix))
};

struct AdvancedOptions {
    Number video_speed = 1;
    std::optional<std::string> deblock;
    int deblock_size = 16;
    std::string tone_map = "hable";
    std::optional<std::string> vsync;
    std::optional<std::string> brightness;
    std::optional<std::string> saturation;
    std::optional<std::string> contrast;
    std::optional<int> maxrate;
    std::optional<int> bufsize;
    std::optional<std::string> source_fps;
    std::optional<std::string> output_fps;
    std::optional<std::string> color_space;
    std::optional<std::string> color_transfer;
    std::optional<std::string> color_primaries;
    std::optional<std::string> denoise;
    int denoise_type_index = 0;
    int denoise_strength_index = 0;

    KV_RECORD(AdvancedOptions, KV_FIELD(video_speed), KV_FIELD(deblock), KV_FIELD(deblock_size), KV_FIELD(tone_map),
              KV_FIELD(vsync), KV_FIELD(brightness), KV_FIELD(saturation), KV_FIELD(contrast), KV_FIELD(maxrate),
              KV_FIELD(bufsize), KV_FIELD(source_fps), KV_FIELD(output_fps), KV_FIELD(color_space),
              KV_FIELD(color_transfer), KV_FIELD(color_primaries), KV_FIELD(denoise), KV_FIELD(denoise_type_index),
              KV_FIELD(denoise_strength_index))
};

// A profile's audio selection: none keeps every source track (monostate),
// false selects none, a list selects by its rules.
using AudioFilters = std::variant<std::monostate, bool, std::vector<AudioMatch>>;

struct Profile {
    std::optional<int> profile_version = 1;
    bool auto_crop = false;
    bool fast_seek = true;
    int rotate = 0;
    bool vertical_flip = false;
    bool horizontal_flip = false;
    bool copy_chapters = true;
    bool remove_metadata = true;
    bool remove_hdr = false;
    std::string encoder = "HEVC (x265)";
    std::string resolution_method = "auto";
    std::optional<std::string> resolution_custom;
    std::string output_type = ".mkv";
    AudioFilters audio_filters;
    std::optional<std::string> audio_language;
    std::optional<bool> audio_select;
    std::optional<bool> audio_select_preferred_language;
    std::optional<bool> audio_select_first_matching;
    std::optional<std::string> subtitle_language;
    std::optional<bool> subtitle_select;
    std::optional<bool> subtitle_select_preferred_language;
    std::optional<bool> subtitle_automatic_burn_in;
    std::optional<bool> subtitle_select_first_matching;
    AdvancedOptions advanced_options;
    records::Boxed<x265Settings> x265;
    records::Boxed<VVCSettings> vvc;
    records::Boxed<x264Settings> x264;
    records::Boxed<rav1eSettings> rav1e;
    records::Boxed<SVTAV1Settings> svt_av1;
    records::Boxed<SVTAVIFSettings> svt_av1_avif;
    records::Boxed<VP9Settings> vp9;
    records::Boxed<AOMAV1Settings> aom_av1;
    records::Boxed<GIFSettings> gif;
    records::Boxed<WebPSettings> webp;
    records::Boxed<CopySettings> copy_settings;
    records::Boxed<FFmpegNVENCSettings> ffmpeg_hevc_nvenc;
    records::Boxed<QSVEncCSettings> qsvencc_hevc;
    records::Boxed<QSVEncCAV1Settings> qsvencc_av1;
    records::Boxed<QSVEncCH264Settings> qsvencc_avc;
    records::Boxed<NVEncCSettings> nvencc_hevc;
    records::Boxed<NVEncCAVCSettings> nvencc_avc;
    records::Boxed<NVEncCAV1Settings> nvencc_av1;
    records::Boxed<VCEEncCSettings> vceencc_hevc;
    records::Boxed<VCEEncCAV1Settings> vceencc_av1;
    records::Boxed<VCEEncCAVCSettings> vceencc_avc;
    records::Boxed<HEVCVideoToolboxSettings> hevc_videotoolbox;
    records::Boxed<H264VideoToolboxSettings> h264_videotoolbox;
    records::Boxed<VAAPIH264Settings> vaapi_h264;
    records::Boxed<VAAPIHEVCSettings> vaapi_hevc;
    records::Boxed<VAAPIVP9Settings> vaapi_vp9;
    records::Boxed<VAAPIMPEG2Settings> vaapi_mpeg2;

    // Out of line: a copy copies up to twenty-seven settings records, and
    // compiled where the profile is copied it would be in nearly every unit.
    Profile();
    Profile(const Profile&);
    Profile(Profile&&) noexcept;
    Profile& operator=(const Profile&);
    Profile& operator=(Profile&&) noexcept;
    ~Profile();

    // The stored settings under an encoder's key (a settings record's `key`),
    // or nullptr when the profile holds none (or the key is unknown).
    const EncoderSettings* settings(std::string_view key) const;
    EncoderSettings* settings(std::string_view key);
    // Stores a copy of `record` under the key whose record type has the same
    // `name`; false when no key matches that type.
    bool set_settings(const EncoderSettings& record);

    KV_RECORD(Profile, KV_FIELD(profile_version), KV_FIELD(auto_crop), KV_FIELD(fast_seek), KV_FIELD(rotate),
              KV_FIELD(vertical_flip), KV_FIELD(horizontal_flip), KV_FIELD(copy_chapters), KV_FIELD(remove_metadata),
              KV_FIELD(remove_hdr), KV_FIELD(encoder), KV_FIELD(resolution_method), KV_FIELD(resolution_custom),
              KV_FIELD(output_type), KV_FIELD(audio_filters, profile_conversions::audio_filters),
              KV_FIELD(audio_language), KV_FIELD(audio_select), KV_FIELD(audio_select_preferred_language),
              KV_FIELD(audio_select_first_matching), KV_FIELD(subtitle_language), KV_FIELD(subtitle_select),
              KV_FIELD(subtitle_select_preferred_language), KV_FIELD(subtitle_automatic_burn_in),
              KV_FIELD(subtitle_select_first_matching), KV_FIELD(advanced_options), KV_FIELD(x265), KV_FIELD(vvc),
              KV_FIELD(x264), KV_FIELD(rav1e), KV_FIELD(svt_av1), KV_FIELD(svt_av1_avif), KV_FIELD(vp9),
              KV_FIELD(aom_av1), KV_FIELD(gif), KV_FIELD(webp), KV_FIELD(copy_settings), KV_FIELD(ffmpeg_hevc_nvenc),
              KV_FIELD(qsvencc_hevc), KV_FIELD(qsvencc_av1), KV_FIELD(qsvencc_avc), KV_FIELD(nvencc_hevc),
              KV_FIELD(nvencc_avc), KV_FIELD(nvencc_av1), KV_FIELD(vceencc_hevc), KV_FIELD(vceencc_av1),
              KV_FIELD(vceencc_avc), KV_FIELD(hevc_videotoolbox), KV_FIELD(h264_videotoolbox), KV_FIELD(vaapi_h264),
              KV_FIELD(vaapi_hevc), KV_FIELD(vaapi_vp9), KV_FIELD(vaapi_mpeg2))
};

namespace detail {
template <class M>
struct optional_settings : std::false_type {};
template <class T>
    requires std::derived_from<T, EncoderSettings>
struct optional_settings<records::Boxed<T>> : std::true_type {
    using type = T;
};
}  // namespace detail

// Calls fn(std::type_identity<T>{}) for each of the twenty-seven settings
// record types, in the order the profile stores them. The profile's fields
// are where the stored layout names every record type; this reads them.
template <class Fn>
void for_each_settings_type(Fn&& fn) {
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                using M = typename std::decay_t<decltype(field)>::Member;
                if constexpr (detail::optional_settings<M>::value)
                    fn(std::type_identity<typename detail::optional_settings<M>::type>{});
            };
            (one(f), ...);
        },
        Profile::record_table().fields);
}

// A record of its defaults for an encoder key; none for a key no record has.
AnySettings default_settings(std::string_view key);

// One taken source track (a copy of its probe record) and the rule that took it.
using AudioPick = std::pair<Tessel, AudioMatch>;

// Applies a profile's audio rules to the probe records of a source's audio
// streams (a list). Fails with tarvik::ValueError for a TRACK or CHANNELS rule
// whose input is not a whole number.
std::vector<AudioPick> apply_audio_filters(const AudioFilters& audio_filters, const ordered_json& original_tracks);

// Their code is compiled once, in profile.cpp.
KV_RECORD_CODE_ELSEWHERE(AudioMatch)
KV_RECORD_CODE_ELSEWHERE(AdvancedOptions)
KV_RECORD_CODE_ELSEWHERE(Profile)

}  // namespace korvane

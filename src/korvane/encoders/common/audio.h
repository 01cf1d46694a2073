#pragma once
// The audio arguments of an FFmpeg command line, and the two small tables other
// builders share: the channel layouts and the lossless audio codecs.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/tracks.h"

namespace korvane {

struct ChannelLayout {
    std::string_view name;
    int channels;
};

// Every layout a downmix can choose, in the order the choices are offered.
inline constexpr std::array<ChannelLayout, 21> channel_list{{
    {"mono", 1},       {"stereo", 2},     {"2.1", 3},        {"3.0", 3}, {"3.0(back)", 3},  {"3.1", 4},
    {"4.0", 4},        {"quad", 4},       {"quad(side)", 4}, {"5.0", 5}, {"5.1", 6},        {"5.1(side)", 6},
    {"6.0", 6},        {"6.0(front)", 6}, {"hexagonal", 6},  {"6.1", 7}, {"6.1(front)", 7}, {"7.0", 7},
    {"7.0(front)", 7}, {"7.1", 8},        {"7.1(wide)", 8},
}};

// The channel count of a layout of channel_list; nothing for other names.
std::optional<int> channel_count(std::string_view layout);

// Audio codecs that take no bitrate or quality option.
inline constexpr std::array<std::string_view, 6> lossless{"flac", "truehd", "alac", "tta", "wavpack", "mlp"};

bool is_lossless(std::string_view codec);

// The channel count of the track's probed source stream; the track's own
// count when the probe has none.
int source_channels(const AudioTrack& track);

// The typed audio bitrate; one without a unit counts as kilobits ("192" gives "192k").
std::string audio_bitrate_text(const std::string& typed);

// One row per audio quality index (0 best to 9), shared by the FFmpeg and the
// standalone-encoder lines.
struct QualityStep {
    int base_kbps;  // per channel
    std::string_view aac;
    std::string_view fdk_aac;
    std::string_view vorbis;
};

inline constexpr std::array<QualityStep, 10> quality_table{{
    {120, "2", "1", "10"},
    {96, "1.8", "1", "9"},
    {72, "1.6", "2", "8"},
    {48, "1.4", "2", "7"},
    {24, "1.2", "3", "6"},
    {24, "1", "3", "5"},
    {16, "0.8", "4", "4"},
    {8, "0.6", "4", "3"},
    {8, "0.4", "5", "2"},
    {8, "0.2", "5", "1"},
}};

// The rate option, with a blank at both ends, for a conversion chosen by
// quality index (0 best to 9; values outside are taken as the nearest end).
std::string audio_quality_converter(int quality, std::string_view codec, int channels = 2, int track_number = 1);

// "-map", titles, language, copy or conversion and dispositions of every
// enabled track, plus " -strict -2 " once when an experimental encoder is named.
// A downmix name outside channel_list raises tarvik::KeyError.
std::string build_audio(const std::vector<AudioTrack>& audio_tracks, int audio_file_index = 0);

}  // namespace korvane

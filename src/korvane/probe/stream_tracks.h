#pragma once
// The audio and subtitle track records made from ffprobe's stream maps, as a
// freshly loaded source starts with them. The maps come from outside: a
// missing or oddly typed value reads as empty (or its default), never fails.

#include <array>
#include <string>
#include <string_view>

#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/models/tracks.h"

namespace korvane {

// A probed stream's tag; empty when missing or not text.
std::string stream_tag(const ordered_json& stream, const char* name);
// A probed stream's disposition flags (numbers count as set when not 0).
FlagMap stream_dispositions(const ordered_json& stream);

// An audio row's information line: title, codec (and profile), channel count.
std::string audio_friendly_info(const ordered_json& stream);
// The record for a probed audio stream at `position` among the audio streams.
AudioTrack audio_track_from_stream(const ordered_json& stream, int position);

// Codec names that are pictures; every other codec (and none) is text.
inline constexpr std::array<std::string_view, 4> picture_subtitle_codecs = {"dvd_subtitle", "hdmv_pgs_subtitle",
                                                                            "dvdsub", "dvb_subtitle"};
// "picture" or "text" for a subtitle codec name.
std::string subtitle_type_of(std::string_view codec_name);
// The record for a probed subtitle stream at `position` among the subtitle
// streams, numbered after `audio_tracks` output audio tracks.
SubtitleTrack subtitle_track_from_stream(const ordered_json& stream, int position, int audio_tracks, bool enabled);

}  // namespace korvane

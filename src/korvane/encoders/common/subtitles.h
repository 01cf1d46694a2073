#pragma once
// The subtitle arguments of an FFmpeg command line, and the track to burn in.

#include <optional>
#include <string>
#include <vector>

#include "korvane/models/tracks.h"

namespace korvane {

struct SubtitleArguments {
    std::string text;
    // The track to draw into the picture: its source stream index and its
    // subtitle_type ("picture" or "text"); none when no track is burned in.
    std::optional<int> burn_in_index;
    std::optional<std::string> burn_in_type;
};

// Every enabled track is copied, except the one marked for burning in, which
// takes no output stream: the tracks after it move up by one. Without a
// default or forced track "-default_mode infer_no_subs" is added.
SubtitleArguments build_subtitle(const std::vector<SubtitleTrack>& subtitle_tracks, int subtitle_file_index = 0);

}  // namespace korvane

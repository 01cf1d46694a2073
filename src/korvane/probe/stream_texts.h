#pragma once
// The texts that name a probed stream in the window: the Source Details
// tab's page titles and the entries of the video-track list.

#include <string>
#include <vector>

#include "korvane/models/record.h"
#include "korvane/models/video.h"

namespace korvane {

// The probed streams of one kind ("video", "audio", ...) in probe order; an
// empty list when the video has none.
const ordered_json& probed_streams(const Video& video, const char* kind);

// "1: Audio (aac)": the index, the codec type with each word capitalised and
// the codec name in parentheses (empty ones when the stream has none).
std::string stream_page_title(const ordered_json& stream);

// The video-track list's entries for a probed video, one per video stream in
// stream order: "0: hevc 10-bit bt2020 - HDR10 | HDR10+", "0: h264 8-bit ".
std::vector<std::string> video_track_entries(const Video& video);

}  // namespace korvane

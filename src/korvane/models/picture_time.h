#pragma once
// How long a probed picture lasts. The container's duration counts every
// track: a late subtitle or a longer sound track can stretch it far past the
// picture, which is what a seek into the picture must stay within.

#include <optional>

#include "korvane/models/record.h"
#include "korvane/models/video.h"

namespace korvane {

// A probed stream's own length in seconds: its duration, else the DURATION
// tag that Matroska writers leave ("00:01:00.000000000", under that key or
// one such as "DURATION-eng"); none when the probe tells neither.
std::optional<double> stream_length(const ordered_json& stream);

// How long the video's selected stream lasts: its own length, else the
// container's duration; never past the container's when it has one.
double picture_duration(const Video& video);

}  // namespace korvane

#pragma once
// Command lines of "AVC (x264)": FFmpeg with libx264, one pass (bitrate or CRF) or two bitrate passes.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::avc_x264 {

// The commands for the current video, first pass first; empty when no rate mode is chosen.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::avc_x264

#pragma once
// Command lines of "H264 (Video Toolbox)": FFmpeg with h264_videotoolbox.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::h264_videotoolbox {

// Two bitrate passes, or one constant-quality pass without a bitrate.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::h264_videotoolbox

#pragma once
// Command lines of "HEVC (Video Toolbox)": FFmpeg with hevc_videotoolbox.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::hevc_videotoolbox {

// Two bitrate passes, or one constant-quality pass without a bitrate.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::hevc_videotoolbox

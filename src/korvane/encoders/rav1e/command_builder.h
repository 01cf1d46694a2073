#pragma once
// Command lines of "AV1 (rav1e)": FFmpeg with librav1e, one QP or bitrate pass, or two bitrate passes.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::rav1e {

// The commands for the current video, first pass first; empty when no rate mode is chosen.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::rav1e

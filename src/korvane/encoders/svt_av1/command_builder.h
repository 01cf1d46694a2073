#pragma once
// Command lines of "AV1 (SVT AV1)": FFmpeg with libsvtav1 and its "-svtav1-params" list, one or two passes by bitrate
// or quantiser.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::svt_av1 {

// The commands for the current video, first pass first; empty when no rate mode is chosen. A failure is logged on the
// "korvane" log and passed on.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::svt_av1

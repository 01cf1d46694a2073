#pragma once
// Command lines of "AVIF (SVT AV1)": an AVIF image sequence from FFmpeg with libsvtav1, always one pass.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::svt_av1_avif {

// The command for the current video; empty when no rate mode is chosen. A failure is logged on the "korvane" log and
// passed on.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::svt_av1_avif

#pragma once
// Command lines of "GIF": a palette drawn from the video, then the GIF made with it; both lines are written here, only
// the filter graphs come from the shared assembly.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::gif {

// The palette command, then the GIF command.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::gif

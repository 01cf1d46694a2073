#pragma once
// Command lines of "Copy": the video stream copied as it is, with the other tracks of the shared assembly.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::copy {

// The one command for the current video; empty when the selected track is no probed video stream.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

// How far the copied picture is to be turned for showing: the selected
// stream's display rotation less the video's clockwise quarter turns, in
// degrees counterclockwise (0 to 359); 0 without a probed stream.
int shown_rotation(const Video& video);

}  // namespace korvane::encoders::copy

#pragma once
// Command lines of "VP9": FFmpeg with libvpx-vp9, a realtime bitrate pass, two bitrate passes, or CRF in one or two
// passes.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::vp9 {

// The commands for the current video, first pass first; empty when no rate mode is chosen.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::vp9

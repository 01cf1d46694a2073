#pragma once
// Command lines of "AV1 (AOM)": FFmpeg with libaom-av1, two bitrate passes or one CRF pass.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::av1_aom {

// The commands for the current video, first pass first; empty when no rate mode is chosen.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::av1_aom

#pragma once
// The "HEVC (NVEncC)" command line: the NVEncC line built for an NVEncCSettings record.

#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"

namespace korvane::encoders::nvencc_hevc {

// The one command; none when the record holds neither a bitrate nor a QP.
std::vector<Command> build(const Korvane& korvane, RandomSource& random = system_random());

}  // namespace korvane::encoders::nvencc_hevc

#pragma once
// The "HEVC (VCEEncC)" command line: the VCEEncC line built for an VCEEncCSettings record.

#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"

namespace korvane::encoders::vceencc_hevc {

// The one command; none when the record holds neither a bitrate nor a QP.
std::vector<Command> build(const Korvane& korvane, RandomSource& random = system_random());

}  // namespace korvane::encoders::vceencc_hevc

#pragma once
// The "HEVC (QSVEncC)" command line: the QSVEncC line built for an QSVEncCSettings record.

#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"

namespace korvane::encoders::qsvencc_hevc {

// The one command; none when the record holds neither a bitrate nor a QP.
std::vector<Command> build(const Korvane& korvane, RandomSource& random = system_random());

}  // namespace korvane::encoders::qsvencc_hevc

#pragma once
// The NVEncC command line. The AV1 and AVC lines are this one with another
// codec; the AVC line also drops the tier, the HDR10 data and the output
// depth, and strips quotes around its paths.

#include <string>
#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"

namespace korvane::encoders::nvencc_hevc {

// The "HEVC (NVEncC)" command; none when the record holds neither a bitrate
// nor a constant QP.
std::vector<Command> build(const Korvane& korvane, RandomSource& random = system_random());

// The line for the current video with one of the three NVEncC records; empty
// without a rate mode.
std::string command_line(const Korvane& korvane, const NVEncCSettings& settings);
std::string command_line(const Korvane& korvane, const NVEncCAV1Settings& settings);
std::string command_line(const Korvane& korvane, const NVEncCAVCSettings& settings);

}  // namespace korvane::encoders::nvencc_hevc

#pragma once
// The NVEncC command line, which the HEVC, AV1 and AVC encoders of the tool
// share. The AV1 and AVC lines are this one with another codec; the AVC line
// also drops the tier, the HDR10 data and the output depth, and strips quotes
// around its paths.

#include <string>

#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::nvencc {

// The line for the current video with one of the three NVEncC records; empty
// without a rate mode.
std::string command_line(const Korvane& korvane, const NVEncCSettings& settings);
std::string command_line(const Korvane& korvane, const NVEncCAV1Settings& settings);
std::string command_line(const Korvane& korvane, const NVEncCAVCSettings& settings);

}  // namespace korvane::encoders::nvencc

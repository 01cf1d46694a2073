#pragma once
// The VCEEncC command line, which the HEVC, AV1 and AVC encoders of the tool
// share. The AV1 line is this one with another codec, its own bitrate mode and
// no tier; the AVC line adds B-frames and its profile, drops the tier and the
// HDR10 data, writes the output depth right after the level, and strips quotes
// around its paths.

#include <string>

#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::vceencc {

// The line for the current video with one of the three VCEEncC records; empty
// without a rate mode.
std::string command_line(const Korvane& korvane, const VCEEncCSettings& settings);
std::string command_line(const Korvane& korvane, const VCEEncCAV1Settings& settings);
std::string command_line(const Korvane& korvane, const VCEEncCAVCSettings& settings);

}  // namespace korvane::encoders::vceencc

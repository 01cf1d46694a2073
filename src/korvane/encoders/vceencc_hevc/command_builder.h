#pragma once
// The VCEEncC command line. The AV1 line is this one with another codec, its
// own bitrate mode and no tier; the AVC line adds B-frames and its profile,
// drops the tier and the HDR10 data, writes the output depth right after the
// level, and strips quotes around its paths.

#include <string>
#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"

namespace korvane::encoders::vceencc_hevc {

// The "HEVC (VCEEncC)" command; none when the record holds neither a bitrate
// nor a constant QP.
std::vector<Command> build(const Korvane& korvane, RandomSource& random = system_random());

// The line for the current video with one of the three VCEEncC records; empty
// without a rate mode.
std::string command_line(const Korvane& korvane, const VCEEncCSettings& settings);
std::string command_line(const Korvane& korvane, const VCEEncCAV1Settings& settings);
std::string command_line(const Korvane& korvane, const VCEEncCAVCSettings& settings);

}  // namespace korvane::encoders::vceencc_hevc

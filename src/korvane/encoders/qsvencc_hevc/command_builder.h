#pragma once
// The QSVEncC command line. The AV1 line is this one with another codec; the
// AVC line writes "h264", adds its profile and drops the HDR10 data.

#include <string>
#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"

namespace korvane::encoders::qsvencc_hevc {

// The "HEVC (QSVEncC)" command; none when the record holds neither a bitrate
// nor a QP.
std::vector<Command> build(const Korvane& korvane, RandomSource& random = system_random());

// The line for the current video with one of the three QSVEncC records; empty
// without a rate mode.
std::string command_line(const Korvane& korvane, const QSVEncCSettings& settings);
std::string command_line(const Korvane& korvane, const QSVEncCAV1Settings& settings);
std::string command_line(const Korvane& korvane, const QSVEncCH264Settings& settings);

}  // namespace korvane::encoders::qsvencc_hevc

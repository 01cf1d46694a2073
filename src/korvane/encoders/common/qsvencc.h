#pragma once
// The QSVEncC command line, which the HEVC, AV1 and AVC encoders of the tool
// share. The AV1 line is this one with another codec; the AVC line writes
// "h264", adds its profile and drops the HDR10 data.

#include <string>

#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::qsvencc {

// The line for the current video with one of the three QSVEncC records; empty
// without a rate mode.
std::string command_line(const Korvane& korvane, const QSVEncCSettings& settings);
std::string command_line(const Korvane& korvane, const QSVEncCAV1Settings& settings);
std::string command_line(const Korvane& korvane, const QSVEncCH264Settings& settings);

}  // namespace korvane::encoders::qsvencc

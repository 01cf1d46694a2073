#pragma once
// Command lines of "VAAPI H264": FFmpeg with h264_vaapi on a VA-API device, one pass.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::vaapi_h264 {

// One command by bitrate or QP; empty when neither is set.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::vaapi_h264

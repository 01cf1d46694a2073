#pragma once
// Command lines of "HEVC (NVENC)": FFmpeg with hevc_nvenc, always two bitrate passes.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::ffmpeg_hevc_nvenc {

// The two passes for the current video, first pass first; empty when the record holds no bitrate.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::ffmpeg_hevc_nvenc

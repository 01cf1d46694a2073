#pragma once
// Command lines of "WebP": an animated WebP from FFmpeg with libwebp, without audio or subtitles.

#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::webp {

// The one command for the current video.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::webp

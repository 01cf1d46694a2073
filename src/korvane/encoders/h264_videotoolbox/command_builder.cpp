/*
 * Forwards both entry points to the shared VideoToolbox builder with this encoder's settings type
 * and FFmpeg encoder name; build is build_with under a default context.
 */
#include "korvane/encoders/h264_videotoolbox/command_builder.h"

#include "korvane/encoders/common/videotoolbox.h"

namespace korvane::encoders::h264_videotoolbox {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    return build_videotoolbox<H264VideoToolboxSettings>(korvane, context, "h264_videotoolbox");
}

}  // namespace korvane::encoders::h264_videotoolbox

/*
 * Hands the shared VideoToolbox builder the HEVC settings type and encoder name; build only adds a
 * default context, so both entry points give the same commands for it.
 */
#include "korvane/encoders/hevc_videotoolbox/command_builder.h"

#include "korvane/encoders/common/videotoolbox.h"

namespace korvane::encoders::hevc_videotoolbox {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    return build_videotoolbox<HEVCVideoToolboxSettings>(korvane, context, "hevc_videotoolbox");
}

}  // namespace korvane::encoders::hevc_videotoolbox

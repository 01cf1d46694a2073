/*
 * Both entry points lead to the shared VA-API builder, which gets this encoder's settings type and
 * its FFmpeg encoder name.
 */
#include "korvane/encoders/vaapi_h264/command_builder.h"

#include "korvane/encoders/common/vaapi.h"

namespace korvane::encoders::vaapi_h264 {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    return build_vaapi<VAAPIH264Settings>(korvane, context, "h264_vaapi");
}

}  // namespace korvane::encoders::vaapi_h264

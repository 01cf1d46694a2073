/*
 * Both entry points lead to the shared VA-API builder, here with the MPEG2 settings type and the
 * `mpeg2_vaapi` encoder name.
 */
#include "korvane/encoders/vaapi_mpeg2/command_builder.h"

#include "korvane/encoders/common/vaapi.h"

namespace korvane::encoders::vaapi_mpeg2 {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    return build_vaapi<VAAPIMPEG2Settings>(korvane, context, "mpeg2_vaapi");
}

}  // namespace korvane::encoders::vaapi_mpeg2

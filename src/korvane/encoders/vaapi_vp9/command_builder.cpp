/*
 * Both entry points lead to the shared VA-API builder, here with the VP9 settings type and the
 * `vp9_vaapi` encoder name.
 */
#include "korvane/encoders/vaapi_vp9/command_builder.h"

#include "korvane/encoders/common/vaapi.h"

namespace korvane::encoders::vaapi_vp9 {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    return build_vaapi<VAAPIVP9Settings>(korvane, context, "vp9_vaapi");
}

}  // namespace korvane::encoders::vaapi_vp9

/*
 * Both entry points lead to the shared VA-API builder, here with the HEVC settings type and the
 * `hevc_vaapi` encoder name.
 */
#include "korvane/encoders/vaapi_hevc/command_builder.h"

#include "korvane/encoders/common/vaapi.h"

namespace korvane::encoders::vaapi_hevc {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    return build_vaapi<VAAPIHEVCSettings>(korvane, context, "hevc_vaapi");
}

}  // namespace korvane::encoders::vaapi_hevc

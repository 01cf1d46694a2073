/*
 * Makes the VA-API VP9 plug-in record on the first call to `plugin` and returns the same shared
 * record afterwards.
 */
#include "korvane/encoders/vaapi_vp9/main.h"

#include "korvane/encoders/vaapi_vp9/command_builder.h"

namespace korvane::encoders::vaapi_vp9 {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = vaapi_plugin(std::string(Declaration::display_name), &build, "VAAPIVP9");
    return record;
}

}  // namespace korvane::encoders::vaapi_vp9

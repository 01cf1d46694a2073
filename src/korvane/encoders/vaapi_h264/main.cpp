/*
 * Makes the VA-API H.264 plug-in record on the first call to `plugin` and returns the same shared
 * record afterwards.
 */
#include "korvane/encoders/vaapi_h264/main.h"

#include "korvane/encoders/vaapi_h264/command_builder.h"

namespace korvane::encoders::vaapi_h264 {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = vaapi_plugin(std::string(Declaration::display_name), &build, "VAAPIH264");
    return record;
}

}  // namespace korvane::encoders::vaapi_h264

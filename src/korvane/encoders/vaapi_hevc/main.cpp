#include "korvane/encoders/vaapi_hevc/main.h"

#include "korvane/encoders/vaapi_hevc/command_builder.h"

namespace korvane::encoders::vaapi_hevc {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = vaapi_plugin(std::string(Declaration::display_name), &build, "VAAPIHEVC");
    return record;
}

}  // namespace korvane::encoders::vaapi_hevc

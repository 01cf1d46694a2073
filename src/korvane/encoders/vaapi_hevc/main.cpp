/*
 * Makes the VA-API HEVC record on first use, leaving the last argument of `vaapi_plugin` at its
 * default, and defines the encoder's setting-type entry from its declaration.
 */
#include "korvane/encoders/vaapi_hevc/main.h"

#include "korvane/encoders/vaapi_hevc/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::vaapi_hevc {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = vaapi_plugin(std::string(Declaration::display_name), &build);
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::vaapi_hevc

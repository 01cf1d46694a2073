#include "korvane/encoders/qsvencc_avc/main.h"

#include "korvane/encoders/qsvencc_avc/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::qsvencc_avc {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // The builder's random source stays at its default.
    static const std::shared_ptr<const EncoderPlugin> record =
        encc_plugin(std::string(Declaration::display_name), standard_extensions(), "icon_qsvencc.png",
                    [](const Korvane& korvane) { return build(korvane); });
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::qsvencc_avc

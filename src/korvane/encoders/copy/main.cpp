#include "korvane/encoders/copy/main.h"

#include "korvane/base/paths.h"
#include "korvane/encoders/copy/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::copy {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // The black set's icon, whatever the theme; the encoder list shows the
    // theme's own set's where it has one.
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::string(Declaration::display_name),
        .video_extensions = copy_extensions(),
        .video_dimension_divisor = 1,
        .icon = data_file("icons/black/rezu-copy.svg"),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = true,
        .build = &build,
    });
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::copy

/*
 * Describes the GIF encoder to the rest of the program through one shared plugin record and an
 * entry in the encoder list. Audio, subtitles and attachments are off, as the build function maps
 * only the filtered picture.
 */
#include "korvane/encoders/gif/main.h"

#include "korvane/encoders/gif/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::gif {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // Made on the first call and shared by later ones.
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::string(Declaration::display_name),
        .video_extensions = gif_extensions(),
        .video_dimension_divisor = 1,
        .icon = encoder_icon("icon_gif.png"),
        .enable_audio = false,
        .enable_subtitles = false,
        .enable_attachments = false,
        .audio_formats = std::vector<std::string>{},
        .build = &build,
    });
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::gif

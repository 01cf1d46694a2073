#include "korvane/encoders/gif/main.h"

#include "korvane/encoders/gif/command_builder.h"

namespace korvane::encoders::gif {

const std::shared_ptr<const EncoderPlugin>& plugin() {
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
        .settings_panel = "GIF",
    });
    return record;
}

}  // namespace korvane::encoders::gif

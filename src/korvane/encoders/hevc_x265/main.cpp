/*
 * Builds the x265 plug-in record on the first call and returns the same shared record after that.
 * Its commands come from build in the command builder, and its panel is given by the text "HEVC",
 * which is also the panel class's name.
 */
#include "korvane/encoders/hevc_x265/main.h"

#include "korvane/encoders/hevc_x265/command_builder.h"

namespace korvane::encoders::hevc_x265 {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::string(Declaration::display_name),
        .requires_ = "libx265",
        .video_extensions = standard_extensions(),
        .video_dimension_divisor = 1,
        .icon = encoder_icon("icon_x265.png"),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = true,
        .enable_concat = true,
        .build = &build,
        .settings_panel = "HEVC",
    });
    return record;
}

}  // namespace korvane::encoders::hevc_x265

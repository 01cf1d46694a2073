/*
 * Supplies the plug-in record that ties the AVIF encoder to its command builder, and the
 * setting-type entry made from the encoder's declaration.
 */
#include "korvane/encoders/svt_av1_avif/main.h"

#include "korvane/encoders/svt_av1_avif/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::svt_av1_avif {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // Initialised once, on the first call, and shared by later callers. Outside developer mode the
    // registry drops the record when FFmpeg lacks the feature in `requires_`.
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::string(Declaration::display_name),
        .requires_ = "libsvtav1",
        .video_extensions = avif_extensions(),
        .video_dimension_divisor = 8,
        .icon = encoder_icon("icon_svt_av1.png"),
        .enable_audio = false,
        .enable_subtitles = true,
        .enable_attachments = false,
        .enable_concat = true,
        .build = &build,
    });
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::svt_av1_avif

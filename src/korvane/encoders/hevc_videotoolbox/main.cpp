/*
 * Builds the plug-in record that describes this encoder and its abilities, and declares its
 * setting type for the encoder list. The record's build entry points at the command builder's
 * one-argument function.
 */
#include "korvane/encoders/hevc_videotoolbox/main.h"

#include "korvane/encoders/hevc_videotoolbox/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::hevc_videotoolbox {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // A function-local static is set up once, even when several threads make the first call; later
    // calls return a reference to the same pointer.
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::string(Declaration::display_name),
        .requires_ = "videotoolbox",
        .video_extensions = standard_extensions(),
        .video_dimension_divisor = 2,
        .icon = encoder_icon("icon_hevc_toolbox.png"),
        .enable_audio = true,
        .enable_subtitles = false,
        .enable_attachments = false,
        .enable_concat = true,
        .build = &build,
    });
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::hevc_videotoolbox

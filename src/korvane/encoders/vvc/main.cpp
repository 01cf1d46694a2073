/*
 * Supplies the record that describes the VVC encoder to the rest of the program: its name, the
 * FFmpeg encoder it needs, what it supports and the build function that makes its commands.
 */
#include "korvane/encoders/vvc/main.h"

#include "korvane/encoders/vvc/command_builder.h"
#include "korvane/encoders/setting_types.h"

namespace korvane::encoders::vvc {

// The record is made on the first call and shared from then on, so the returned reference stays
// valid.
const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = std::string(Declaration::display_name),
        .requires_ = "libvvenc",
        .video_extensions = standard_extensions(),
        .video_dimension_divisor = 1,
        .icon = encoder_icon("icon_vvc.png"),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = true,
        .enable_concat = true,
        .build = &build,
    });
    return record;
}

// The encoder's entry in the encoder list (encoders/encoder_list.h).
constinit const SettingType setting_type = declare_setting_type<Declaration>();

}  // namespace korvane::encoders::vvc

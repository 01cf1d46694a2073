/*
 * Makes the plug-in record that offers AVC through VCEEncC and ties it to its command builder.
 */
#include "korvane/encoders/vceencc_avc/main.h"

#include "korvane/encoders/vceencc_avc/command_builder.h"

namespace korvane::encoders::vceencc_avc {

// The record names no required FFmpeg feature. `build` is wrapped in a lambda because a plain
// function pointer would lose the default for its second argument.
const std::shared_ptr<const EncoderPlugin>& plugin() {
    // The builder's random source stays at its default.
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = "AVC (VCEEncC)",
        .video_extensions = standard_extensions(),
        .video_dimension_divisor = 1,
        .icon = encoder_icon("icon_vceencc.png"),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = false,
        .original_audio_tracks_only = true,
        .audio_formats = encc_audio_formats(),
        .build = [](const Korvane& korvane) { return build(korvane); },
        .settings_panel = "VCEENCCAVC",
    });
    return record;
}

}  // namespace korvane::encoders::vceencc_avc

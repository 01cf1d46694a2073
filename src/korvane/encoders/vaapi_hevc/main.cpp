#include "korvane/encoders/vaapi_hevc/main.h"

#include "korvane/encoders/vaapi_hevc/command_builder.h"

namespace korvane::encoders::vaapi_hevc {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    static const std::shared_ptr<const EncoderPlugin> record = std::make_shared<const EncoderPlugin>(EncoderPlugin{
        .name = "VAAPI HEVC",
        .requires_ = "vaapi",
        .video_extensions = webm_extensions(),
        .video_dimension_divisor = 8,
        .icon = encoder_icon("icon_vaapi.png"),
        .enable_audio = true,
        .enable_subtitles = true,
        .enable_attachments = true,
        .enable_concat = true,
        .build = &build,
        .settings_panel = "VAAPIHEVC",
    });
    return record;
}

}  // namespace korvane::encoders::vaapi_hevc

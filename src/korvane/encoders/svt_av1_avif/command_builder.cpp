/*
 * Builds the single FFmpeg command that writes an AVIF from the current video with libsvtav1. It
 * gathers its pieces as the SVT-AV1 builder does, but adds no tile or scene parameters, pass log
 * or second pass.
 */
#include "korvane/encoders/svt_av1_avif/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/svt_av1_params.h"
#include "korvane/models/ffmpeg_settings.h"
#include "tarvik/log_exception.h"

namespace korvane::encoders::svt_av1_avif {

namespace {

std::vector<Command> build_commands(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const SVTAVIFSettings& s = settings_as<SVTAVIFSettings>(video);

    // Audio is switched off here to agree with `enable_audio = false` in the plug-in record.
    const auto parts = generate_all(korvane, {.encoder = "libsvtav1", .audio = false}, context.platform);

    std::vector<std::string> params(s.svtav1_params.begin(), s.svtav1_params.end());
    append_av1_hdr_params(params, video, s.pix_fmt);

    const auto rate = bitrate_or_qp(s.bitrate, s.qp, s.qp_mode);
    if (!rate) return {};

    // Without user or HDR parameters the list is empty, and the parameter option is then left out
    // altogether instead of being given an empty value.
    const std::string line =
        join_line({parts.beginning, "-strict experimental -preset " + quote_word(s.speed), generate_color_details(korvane),
                   params.empty() ? "" : svtav1_params_option(params), rate->option, s.extra, "-f avif", parts.ending});
    return {ffmpeg_command(line, rate->mode, context)};
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    static const auto wrapped = tarvik::log_exception({.log = "korvane"}, "build", &build_commands);
    return wrapped(korvane, context);
}

}  // namespace korvane::encoders::svt_av1_avif

#include "korvane/encoders/svt_av1_avif/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/hdr_metadata.h"
#include "korvane/encoders/common/svt_av1_params.h"
#include "korvane/models/ffmpeg_settings.h"
#include "tarvik/log_exception.h"

namespace korvane::encoders::svt_av1_avif {

namespace {

std::vector<Command> build_commands(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const SVTAVIFSettings& s = settings_as<SVTAVIFSettings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libsvtav1", .audio = false}, context.platform);

    std::vector<std::string> params(s.svtav1_params.begin(), s.svtav1_params.end());
    if (!video.video_settings.remove_hdr)
        for (auto& entry : av1_hdr_entries(video, s.pix_fmt)) params.push_back(std::move(entry));

    std::string rate;
    std::string mode;
    if (is_set(s.bitrate)) {
        rate = "-b:v " + *s.bitrate;
        mode = "bitrate";
    } else if (s.qp) {
        rate = "-" + s.qp_mode + " " + s.qp->str();
        mode = "QP";
    } else {
        return {};
    }

    const std::string line =
        join_line({parts.beginning, "-strict experimental -preset " + s.speed, generate_color_details(korvane),
                   params.empty() ? "" : svtav1_params_option(params), rate, s.extra, "-f avif", parts.ending});
    return {ffmpeg_command(line, mode, context)};
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    static const auto wrapped = tarvik::log_exception({.log = "korvane"}, "build", &build_commands);
    return wrapped(korvane, context);
}

}  // namespace korvane::encoders::svt_av1_avif

#include "korvane/encoders/avc_x264/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::avc_x264 {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const x264Settings& s = settings_as<x264Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libx264"}, context.platform);
    const std::string beginning =
        join_line({parts.beginning, is_set(s.tune) ? "-tune:v " + *s.tune : "", generate_color_details(korvane),
                   !s.profile.empty() && s.profile != "default" ? "-profile:v " + s.profile : ""});
    const std::string preset = "-preset:v " + s.preset;

    if (is_set(s.bitrate)) {
        const std::string bitrate = "-b:v " + *s.bitrate;
        if (s.bitrate_passes == 2) {
            const std::string log = "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
            std::vector<Command> out;
            out.push_back(ffmpeg_command(
                join_line({beginning, "-pass 1", log, bitrate, preset, s.extra_both_passes ? s.extra : "",
                           "-an -sn -dn", parts.output_fps, "-f mp4", null(context.platform)}),
                "First pass bitrate", context));
            out.push_back(ffmpeg_command(join_line({beginning, "-pass 2", log, bitrate, preset, s.extra, parts.ending}),
                                         "Second pass bitrate", context));
            return out;
        }
        return {ffmpeg_command(join_line({beginning, bitrate, preset, s.extra, parts.ending}), "Single pass bitrate",
                               context)};
    }
    if (is_nonzero(s.crf))
        return {ffmpeg_command(join_line({beginning, "-crf:v " + s.crf->str(), preset, s.extra, parts.ending}),
                               "Single pass CRF", context)};
    return {};
}

}  // namespace korvane::encoders::avc_x264

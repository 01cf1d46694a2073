/*
 * Turns the current video's SVT-AV1 settings into one or two FFmpeg command lines. `build` calls
 * `build_with` with a default context, which runs `build_commands` inside a logging wrapper. The
 * encoder parameters, rate choice and shared FFmpeg parts are gathered first, then joined into a
 * beginning that both passes repeat.
 */
#include "korvane/encoders/svt_av1/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/encoders/common/svt_av1_params.h"
#include "korvane/models/ffmpeg_settings.h"
#include "tarvik/log_exception.h"

namespace korvane::encoders::svt_av1 {

namespace {

std::vector<Command> build_commands(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const SVTAV1Settings& s = settings_as<SVTAV1Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libsvtav1"}, context.platform);

    // Works on a copy, so the tile, scene and HDR parameters appended below never reach the stored
    // settings.
    std::vector<std::string> params(s.svtav1_params.begin(), s.svtav1_params.end());
    params.push_back("tile-columns=" + s.tile_columns);
    params.push_back("tile-rows=" + s.tile_rows);
    params.push_back("scd=" + std::string(one_or_zero(s.scene_detection)));
    append_av1_hdr_params(params, video, s.pix_fmt);

    // With no rate chosen the result is an empty list, not a line lacking its rate option.
    const auto chosen = bitrate_or_qp(s.bitrate, s.qp, s.qp_mode);
    if (!chosen) return {};
    const std::string& rate = chosen->option;
    const std::string& mode = chosen->mode;

    // The log path is made once and sits in the shared beginning, because the second pass must
    // read the statistics the first one wrote.
    const std::string log =
        s.single_pass ? "" : "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
    const std::string beginning = join_line({parts.beginning, "-strict experimental -preset " + quote_word(s.speed),
                                             generate_color_details(korvane), svtav1_params_option(params), log});

    if (s.single_pass) return {ffmpeg_command(join_line({beginning, rate, s.extra, parts.ending}), mode, context)};
    std::vector<Command> out;
    // The first pass only gathers statistics, so audio is dropped and the output goes to the
    // platform's null target. The user's extra options join it only when `extra_both_passes` is
    // set.
    out.push_back(ffmpeg_command(join_line({beginning, rate, "-pass 1", s.extra_both_passes ? s.extra : "", "-an",
                                            parts.output_fps, "-f matroska", null(context.platform)}),
                                 "First pass " + mode, context));
    out.push_back(
        ffmpeg_command(join_line({beginning, rate, "-pass 2", s.extra, parts.ending}), "Second pass " + mode, context));
    return out;
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    static const auto wrapped = tarvik::log_exception({.log = "korvane"}, "build", &build_commands);
    return wrapped(korvane, context);
}

}  // namespace korvane::encoders::svt_av1

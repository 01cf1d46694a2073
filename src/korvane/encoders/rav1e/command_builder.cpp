/*
 * Puts together FFmpeg command lines from the current video's rav1eSettings. A common head is made
 * once, then the rate choice picks one QP command, one bitrate command or a pair of passes that
 * share a log file.
 */
#include "korvane/encoders/rav1e/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::rav1e {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const rav1eSettings& s = settings_as<rav1eSettings>(video);

    const auto parts = generate_all(korvane, {.encoder = "librav1e"}, context.platform);
    // Without single pass the log option stands in the head, so every command names it.
    const std::string log =
        s.single_pass ? "" : "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
    // The log name draws on context.rng(), so it is made once here and reused; a separate draw per
    // pass could leave pass 2 looking for another file.
    const std::string beginning =
        join_line({parts.beginning, "-strict experimental -speed " + quote_word(s.speed),
                   "-tile-columns " + quote_word(s.tile_columns), "-tile-rows " + quote_word(s.tile_rows),
                   "-tiles " + quote_word(s.tiles), generate_color_details(korvane), log});

    // A set bitrate wins over a QP, which is read only without one. The QP path gives one command
    // whatever single_pass says.
    if (!is_set(s.bitrate)) {
        if (!s.qp) return {};
        return {ffmpeg_command(join_line({beginning, "-qp " + s.qp->str(), s.extra, parts.ending}), "QP", context)};
    }
    const std::string bitrate = "-b:v " + quote_word(*s.bitrate);
    if (s.single_pass)
        return {ffmpeg_command(join_line({beginning, bitrate, s.extra, parts.ending}), "bitrate", context)};
    // Pass 1 only gathers statistics, hence no audio and a null output. With "3000k" both passes
    // carry that same bitrate.
    std::vector<Command> out;
    out.push_back(ffmpeg_command(join_line({beginning, bitrate, "-pass 1", s.extra_both_passes ? s.extra : "", "-an",
                                            parts.output_fps, "-f matroska", null(context.platform)}),
                                 "First pass bitrate", context));
    out.push_back(ffmpeg_command(join_line({beginning, bitrate, "-pass 2", s.extra, parts.ending}),
                                 "Second pass bitrate", context));
    return out;
}

}  // namespace korvane::encoders::rav1e

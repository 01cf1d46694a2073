/*
 * Turns the VP9 settings of the current video into at most two FFmpeg commands. The option texts
 * the commands share are put together first; then realtime bitrate, plain bitrate and CRF are
 * tested in that order. The first match returns, so a bitrate wins over a CRF that is also set.
 * Both passes of a pair start from the same beginning text.
 */
#include "korvane/encoders/vp9/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::vp9 {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const VP9Settings& s = settings_as<VP9Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libvpx-vp9"}, context.platform);
    // The realtime deadline alone is not enough: with no bitrate set, the CRF branch below handles
    // it like the other qualities.
    const bool realtime_bitrate = is_set(s.bitrate) && s.quality == "realtime";
    // A CRF of zero counts as not chosen, so it starts no encode.
    const bool rate_mode = is_set(s.bitrate) || is_nonzero(s.crf);
    // Without the option the two passes meet in FFmpeg's own log name in the working folder.
    const std::string log =
        s.single_pass || !rate_mode ? "" : "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
    // Built once and used for both passes, which therefore carry the same log name; a second call
    // for the name could give another one.
    const std::string beginning =
        join_line({parts.beginning, s.row_mt != 0 ? "-row-mt 1" : "", generate_color_details(korvane), log});
    const std::string details = "-quality:v " + quote_word(s.quality) + " -profile:v " + std::to_string(s.profile) +
                                " -tile-columns:v " + quote_word(s.tile_columns) +
                                " -tile-rows:v " + quote_word(s.tile_rows);
    const std::string speed = "-speed:v " + quote_word(s.speed);
    const std::string first_extra = s.extra_both_passes ? s.extra : "";

    if (realtime_bitrate)
        return {ffmpeg_command(
            join_line({beginning, speed, "-b:v " + quote_word(*s.bitrate), details, s.extra, parts.ending}),
            "Single pass realtime bitrate", context)};

    std::vector<Command> out;
    if (is_set(s.bitrate)) {
        const std::string bitrate = "-b:v " + quote_word(*s.bitrate);
        // An unset choice counts as false. The fixed speed goes into the first pass alone; the
        // second keeps the chosen speed.
        const std::string first_speed = s.fast_first_pass.value_or(false) ? "-speed:v 4" : speed;
        // The first pass is run for its statistics and its output goes to the null target. That
        // name has no extension to tell FFmpeg the container, hence the explicit -f webm.
        out.push_back(ffmpeg_command(join_line({beginning, first_speed, bitrate, details, "-pass 1", first_extra, "-an",
                                                parts.output_fps, "-f webm", null(context.platform)}),
                                     "First pass bitrate", context));
        out.push_back(ffmpeg_command(
            join_line({beginning, speed, bitrate, details, "-pass 2", s.extra, parts.ending}),
            "Second pass bitrate", context));
        return out;
    }
    if (is_nonzero(s.crf)) {
        // libvpx-vp9 takes CRF as pure constant quality when the bitrate is 0; with another
        // bitrate it would act as a cap. A CRF of 31 gives "-b:v 0 -crf:v 31".
        const std::string crf = "-b:v 0 -crf:v " + s.crf->str();
        if (s.single_pass)
            return {ffmpeg_command(join_line({beginning, crf, details, s.extra, parts.ending}), "Single pass CRF",
                                   context)};
        out.push_back(ffmpeg_command(join_line({beginning, crf, details, "-pass 1", first_extra, "-an",
                                                parts.output_fps, "-f webm", null(context.platform)}),
                                     "First pass CRF", context));
        out.push_back(ffmpeg_command(join_line({beginning, crf, details, "-pass 2", s.extra, parts.ending}),
                                     "Second pass CRF", context));
    }
    return out;
}

}  // namespace korvane::encoders::vp9

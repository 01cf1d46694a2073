/*
 * Chooses the rate mode for x264 and x265 and completes their command lines. A bitrate is looked
 * at first and hides any CRF; the CRF counts only when no bitrate is set. The caller passes in the
 * finished head, tail and pass options, so nothing here depends on which of the two encoders is
 * used.
 */
#include "korvane/encoders/common/x26x_rate.h"

#include "korvane/encoders/common/quoting.h"

namespace korvane {

std::vector<Command> x26x_commands(const Video& video, const X26xRate& rate, const std::string& beginning,
                                   const X26xPassOptions& passes, const FfmpegCommandParts& parts,
                                   const BuildContext& context) {
    const std::string preset = "-preset:v " + quote_word(rate.preset);
    if (is_set(rate.bitrate)) {
        const std::string bitrate = "-b:v " + quote_word(*rate.bitrate);
        // Only the value 2 gives two passes; 1 or another number falls through to the single
        // bitrate pass.
        if (rate.bitrate_passes == 2) {
            // Both commands must name the same log, so it is drawn before either is built.
            const std::string log = "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
            std::vector<Command> out;
            out.push_back(ffmpeg_command(
                join_line({beginning, passes.first_pass, log, bitrate, preset, rate.extra_both_passes ? rate.extra : "",
                           "-an -sn -dn", parts.output_fps, "-f mp4", null(context.platform)}),
                "First pass bitrate", context));
            out.push_back(ffmpeg_command(
                join_line({beginning, passes.second_pass, log, bitrate, preset, rate.extra, parts.ending}),
                "Second pass bitrate", context));
            return out;
        }
        return {ffmpeg_command(join_line({beginning, passes.single_pass, bitrate, preset, rate.extra, parts.ending}),
                               "Single pass bitrate", context)};
    }
    if (is_nonzero(rate.crf))
        return {ffmpeg_command(
            join_line({beginning, passes.single_pass, "-crf:v " + rate.crf->str(), preset, rate.extra, parts.ending}),
            "Single pass CRF", context)};
    return {};
}

}  // namespace korvane

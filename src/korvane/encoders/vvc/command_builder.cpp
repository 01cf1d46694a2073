/*
 * Turns the VVC settings of the current video into FFmpeg commands for libvvenc: two passes for a
 * bitrate, one for a QP, none when neither is set. Options that libvvenc takes through FFmpeg's
 * -vvenc-params are collected in one list, and parameter_option joins them at the end. The bitrate
 * is tested first, so it wins over a QP.
 */
#include "korvane/encoders/vvc/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/ffmpeg_settings.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::encoders::vvc {

namespace {

// An empty list gives no option at all, rather than an option without a value. Two entries "a=1"
// and "b=2" become the single value "a=1:b=2".
std::string parameter_option(const std::vector<std::string>& params) {
    if (params.empty()) return {};
    return "-vvenc-params " + quote_text(tarvik::text::join(params, ":"));
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const VVCSettings& s = settings_as<VVCSettings>(video);
    const VideoSettings& vs = video.video_settings;

    const auto parts = generate_all(korvane, {.encoder = "libvvenc"}, context.platform);
    const std::string beginning = join_line({parts.beginning, !s.tier.empty() ? "-tier:v " + quote_word(s.tier) : "",
                                             is_set(s.levelidc) ? "-level " + quote_word(*s.levelidc) : ""});

    // A copy, so that the generated entries added below do not end up in the saved settings.
    std::vector<std::string> params(s.vvc_params.begin(), s.vvc_params.end());
    // The two limits are independent: either can be set without the other, and an unset one adds
    // nothing.
    if (vs.maxrate) params.push_back("vbv-maxrate=" + std::to_string(*vs.maxrate));
    if (vs.bufsize) params.push_back("vbv-bufsize=" + std::to_string(*vs.bufsize));
    const std::string preset = "-preset:v " + quote_word(s.preset);

    if (is_set(s.bitrate)) {
        // Asked for once, because both passes have to name the same file: the second reads the
        // statistics the first has written.
        const auto log_path = pass_log_file(video, context.rng());
        const std::string log = "-passlogfile " + quote_text(log_path.string());
        // The statistics path stands inside a ":"-separated list, so it is escaped like a filter argument.
        const std::string stats = "rcstatsfile=" + quoted_path(clean_file_string(log_path));
        // Works on a fresh copy of the list for each call. Adding to params itself would leave
        // "pass=1" in the list of the second pass.
        auto pass = [&](const char* number) {
            auto list = params;
            list.push_back(std::string("pass=") + number);
            list.push_back(stats);
            return parameter_option(list);
        };
        const std::string bitrate = "-b:v " + quote_word(*s.bitrate);
        std::vector<Command> out;
        // Only the statistics matter here, so audio, subtitles and data are dropped and the output
        // goes to the null target. The container is named because that target has no extension to
        // show it.
        out.push_back(
            ffmpeg_command(join_line({beginning, pass("1"), log, bitrate, preset, s.extra_both_passes ? s.extra : "",
                                      "-an -sn -dn", parts.output_fps, "-f mp4", null(context.platform)}),
                           "First pass bitrate", context));
        out.push_back(ffmpeg_command(join_line({beginning, pass("2"), log, bitrate, preset, s.extra, parts.ending}),
                                     "Second pass bitrate", context));
        return out;
    }
    // A QP of zero counts as not set and falls through to the empty result.
    if (is_nonzero(s.qp))
        return {ffmpeg_command(join_line({beginning, parameter_option(params), "-qp:v " + s.qp->str(),
                                          "-b:v 0 " + preset, s.extra, parts.ending}),
                               "Single pass CRF", context)};
    return {};
}

}  // namespace korvane::encoders::vvc

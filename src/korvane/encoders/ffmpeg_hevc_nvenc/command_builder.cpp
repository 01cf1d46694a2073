/*
 * Builds the two FFmpeg commands that encode to HEVC on NVENC at a set bitrate. Both share one
 * beginning, which holds the source part and the encoder options, and one pass log. The first pass
 * writes only that log and throws its picture away; the second reads it and writes the real output
 * through the shared ending.
 */
#include "korvane/encoders/ffmpeg_hevc_nvenc/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::ffmpeg_hevc_nvenc {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const FFmpegNVENCSettings& s = settings_as<FFmpegNVENCSettings>(video);
    // The panel offers only the bitrate mode; a record without one has no rate mode.
    if (!is_set(s.bitrate)) return {};

    // "-hwaccel" is an FFmpeg input option, so it travels as start_extra and not with the encoder
    // options below.
    const auto parts = generate_all(
        korvane, {.encoder = "hevc_nvenc", .start_extra = s.hw_accel ? "-hwaccel auto" : ""}, context.platform);
    // Options the record leaves empty or unset become empty strings here, and the encoder's own
    // default then applies.
    const std::string beginning = join_line({
        parts.beginning,
        !s.tune.empty() ? "-tune:v " + quote_word(s.tune) : "",
        generate_color_details(korvane),
        "-spatial_aq:v " + std::to_string(s.spatial_aq),
        "-tier:v " + quote_word(s.tier),
        "-rc-lookahead:v " + std::to_string(s.rc_lookahead),
        "-gpu " + std::to_string(s.gpu),
        "-b_ref_mode " + quote_word(s.b_ref_mode),
        !s.profile.empty() ? "-profile:v " + quote_word(s.profile) : "",
        is_set(s.rc) ? "-rc:v " + quote_word(*s.rc) : "",
        is_set(s.level) ? "-level:v " + quote_word(*s.level) : "",
    });

    // Drawn once, since a second draw could give the second pass a log name the first never wrote.
    const std::string log = "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
    const std::string bitrate = "-b:v " + quote_word(*s.bitrate);
    const std::string preset = "-preset:v " + quote_word(s.preset);
    std::vector<Command> out;
    // "-pass" numbers FFmpeg's two runs, while "-2pass 1" is an NVENC option for two passes inside
    // one run, so it stays 1 in both commands. The custom options join this first run only when
    // extra_both_passes is set.
    out.push_back(ffmpeg_command(
        join_line({beginning, "-pass 1", log, bitrate, preset, "-2pass 1", s.extra_both_passes ? s.extra : "",
                   "-an -sn -dn", parts.output_fps, "-f mp4", null(context.platform)}),
        "First pass bitrate", context));
    out.push_back(
        ffmpeg_command(join_line({beginning, "-pass 2", log, "-2pass 1", bitrate, preset, s.extra, parts.ending}),
                       "Second pass bitrate", context));
    return out;
}

}  // namespace korvane::encoders::ffmpeg_hevc_nvenc

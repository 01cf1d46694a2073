/*
 * Builds the FFmpeg commands for both VideoToolbox encoders from one template, instantiated here
 * for the H.264 and the HEVC record. The shared assembly supplies the beginning and ending of each
 * line, and the encoder options are put between them. A bitrate gives two passes tied together by
 * one pass log; otherwise a set q gives a single pass, and with neither the list is empty.
 */
#include "korvane/encoders/common/videotoolbox.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"

namespace korvane {

namespace {

// Writes the flags as words, because streaming a bool into the text would not give "true" or
// "false" by itself.
std::string_view true_false(bool flag) { return flag ? "true" : "false"; }

}  // namespace

template <class Settings>
std::vector<Command> build_videotoolbox(const Korvane& korvane, const BuildContext& context,
                                        const std::string& encoder) {
    Video& video = current_video(korvane);
    const Settings& s = settings_as<Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = encoder}, context.platform);
    const std::string beginning = join_line({parts.beginning, generate_color_details(korvane)});
    std::string details = "-profile:v " + std::to_string(s.profile);
    details += " -allow_sw ";
    details += true_false(s.allow_sw);
    details += " -require_sw ";
    details += true_false(s.require_sw);
    details += " -realtime ";
    details += true_false(s.realtime);
    details += " -frames_before ";
    details += true_false(s.frames_before);
    details += " -frames_after ";
    details += true_false(s.frames_after);

    if (is_set(s.bitrate)) {
        // The log name is drawn once and used by both passes: the second pass reads the statistics
        // the first one wrote under it.
        const std::string log = "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
        const std::string bitrate = "-b:v " + quote_word(*s.bitrate);
        std::vector<Command> out;
        // The first pass is run for its log alone, so it writes to the null device without audio.
        // That device has no file extension to tell FFmpeg the container, hence the explicit "-f
        // mp4".
        out.push_back(
            ffmpeg_command(join_line({beginning, bitrate, details, "-pass 1", log, s.extra_both_passes ? s.extra : "",
                                      "-an", parts.output_fps, "-f mp4", null(context.platform)}),
                           "First pass bitrate", context));
        out.push_back(ffmpeg_command(join_line({beginning, bitrate, details, "-pass 2", log, s.extra, parts.ending}),
                                     "Second pass bitrate", context));
        return out;
    }
    // This tests whether q is set, not its value, so a q of 0 still gives "-q:v 0".
    if (!s.q) return {};
    return {ffmpeg_command(join_line({beginning, "-q:v " + std::to_string(*s.q), details, s.extra, parts.ending}),
                           "Single pass constant quality", context)};
}

template std::vector<Command> build_videotoolbox<H264VideoToolboxSettings>(const Korvane&, const BuildContext&,
                                                                           const std::string&);
template std::vector<Command> build_videotoolbox<HEVCVideoToolboxSettings>(const Korvane&, const BuildContext&,
                                                                           const std::string&);

}  // namespace korvane

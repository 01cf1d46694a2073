/*
 * Turns the current video's libaom-av1 settings into finished command lines. The shared assembly
 * supplies the text before and after the encoder's own options, and the rate mode decides how many
 * commands come out. A bitrate is looked at first and gives two passes that share one log file.
 * Otherwise a CRF other than 0 gives a single pass, and with neither the list is empty.
 */
#include "korvane/encoders/av1_aom/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::av1_aom {

namespace {

// These commands carry no tool label.
Command aom_command(std::string line, std::string name, const BuildContext& context) {
    return make_command(std::move(line), std::move(name), std::nullopt, context.rng());
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const AOMAV1Settings& s = settings_as<AOMAV1Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libaom-av1"}, context.platform);
    const std::string beginning =
        join_line({parts.beginning, "-strict experimental -cpu-used " + quote_word(s.cpu_used),
                   "-tile-rows " + quote_word(s.tile_rows), "-tile-columns " + quote_word(s.tile_columns),
                   "-usage " + quote_word(s.usage), generate_color_details(korvane),
                   lower(s.row_mt) == "enabled" ? "-row-mt 1" : ""});

    if (is_set(s.bitrate)) {
        // The log name holds fresh random digits, so it is made once for both lines; a second call
        // would send pass 2 to a file that pass 1 never wrote.
        const std::string log = "-passlogfile " + quote_text(pass_log_file(video, context.rng()).string());
        const std::string bitrate = "-b:v " + quote_word(*s.bitrate);
        std::vector<Command> out;
        // Pass 1 only gathers statistics: audio is dropped and the picture goes to the null
        // device, whose name has no extension, so the container must be named.
        out.push_back(aom_command(join_line({beginning, log, bitrate, "-pass 1", s.extra_both_passes ? s.extra : "",
                                             "-an", parts.output_fps, "-f matroska", null(context.platform)}),
                                  "First Pass bitrate", context));
        out.push_back(aom_command(join_line({beginning, log, bitrate, "-pass 2", s.extra, parts.ending}),
                                  "Second Pass bitrate", context));
        return out;
    }
    // With libaom "-b:v 0" selects constant quality; beside a real bitrate the CRF would only
    // limit the quality.
    if (is_nonzero(s.crf))
        return {aom_command(join_line({beginning, "-b:v 0 -crf " + s.crf->str(), s.extra, parts.ending}),
                            "Single Pass CRF", context)};
    return {};
}

}  // namespace korvane::encoders::av1_aom

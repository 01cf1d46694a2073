/*
 * Builds the libx264 command lines. Tune, colour and profile options join the shared beginning,
 * and x26x_commands then turns the rate settings into the passes.
 */
#include "korvane/encoders/avc_x264/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/x26x_rate.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::avc_x264 {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const x264Settings& s = settings_as<x264Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libx264"}, context.platform);
    // A profile of "default" writes no option, so libx264 picks one itself. Tune is tested only
    // for being set, as its combo writes with Write::TextOrUnset.
    const std::string beginning =
        join_line({parts.beginning, is_set(s.tune) ? "-tune:v " + quote_word(*s.tune) : "", generate_color_details(korvane),
                   !s.profile.empty() && s.profile != "default" ? "-profile:v " + quote_word(s.profile) : ""});
    return x26x_commands(video, x26x_rate(s), beginning, {.first_pass = "-pass 1", .second_pass = "-pass 2"}, parts,
                         context);
}

}  // namespace korvane::encoders::avc_x264

/*
 * Builds the single FFmpeg command for WebP: the common parts are made without audio and
 * subtitles, and the lossless, compression, quality and preset options are set between them.
 */
#include "korvane/encoders/webp/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::webp {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const WebPSettings& s = settings_as<WebPSettings>(video);

    const auto parts = generate_all(
        korvane, {.encoder = "libwebp", .audio = false, .subs = false, .source_timing = false}, context.platform);
    // Lower-cased so that "Yes" and "YES" count like "yes". "1" is accepted too, and anything
    // else, an empty text included, gives "-lossless 0".
    const std::string lossless = lower(s.lossless);
    const std::string line =
        join_line({parts.beginning, lossless == "1" || lossless == "yes" ? "-lossless 1" : "-lossless 0",
                   "-compression_level " + quote_word(s.compression), "-qscale " + s.qscale.str(),
                   "-preset " + quote_word(s.preset), s.extra,
                   parts.ending});
    return {ffmpeg_command(line, "WebP", context)};
}

}  // namespace korvane::encoders::webp

/*
 * Makes a GIF in two FFmpeg runs, because the format allows only a small table of colours. The
 * first run studies the video and writes a palette picture; the second reads the video again along
 * with that picture and maps each frame onto its colours. Both start from the same head, so the
 * trimming and source rate match, and they must run in the order returned.
 */
#include "korvane/encoders/gif/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/config.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::gif {

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const GIFSettings& s = settings_as<GIFSettings>(video);
    const VideoSettings& vs = video.video_settings;

    std::string palettegen = "palettegen=stats_mode=" + s.stats_mode;
    // 256 is the default of palettegen, so it is left out; a value of "64" adds ":max_colors=64".
    if (s.max_colors != "256") palettegen += ":max_colors=" + s.max_colors;

    // Only the settings' own values: no scale, burn-in, OpenCL or VA-API form.
    FilterOptions palette_options = filter_options(vs);
    palette_options.custom_filters = palettegen;
    const std::string palette_graph = generate_filters(palette_options);

    // A fresh set of options, so that the palettegen filter set above does not end up in the frame
    // graph.
    FilterOptions frame_options = filter_options(vs);
    frame_options.custom_filters = "fps=" + s.fps;
    frame_options.raw_filters = true;
    const std::string frame_graph = generate_filters(frame_options);

    const std::string output =
        vs.output_path ? quote_text(clean_file_string(*vs.output_path)) : std::string(null(context.platform));
    const std::filesystem::path ffmpeg =
        korvane.config ? korvane.config->ffmpeg.value_or(std::filesystem::path{}) : std::filesystem::path{};

    // Trimming is always an input seek here.
    const std::string head =
        join_line({quote_text(ffmpeg.string()), "-y", vs.start_time != Number(0) ? "-ss " + vs.start_time.str() : "",
                   vs.end_time != Number(0) ? "-to " + vs.end_time.str() : "",
                   is_set(vs.source_fps) ? "-r " + quote_word(*vs.source_fps) : "", "-i " + quote_text(video.source.string())});

    // One name for both commands: the first writes this file and the second opens it.
    const std::string palette = quote_text(palette_file(video, context.rng()).string());
    std::vector<Command> out;
    out.push_back(ffmpeg_command(join_line({head, palette_graph, s.extra_both_passes ? s.extra : "", "-y", palette}),
                                 "Pallet generation", context));
    // The head's video is input 0 and the palette is input 1, which is why the graph names
    // "[1:v]"; another input between them would break that. The frame graph has to leave its
    // result under the label "[v]" for paletteuse to pick up.
    out.push_back(ffmpeg_command(
        join_line({head, "-i " + palette,
                   "-filter_complex " + quote_text(frame_graph + ";[v][1:v]paletteuse=dither=" + s.dither + "[o]"),
                   "-map " + quote_text("[o]"), s.extra, "-y", output}),
        "GIF creation", context));
    return out;
}

}  // namespace korvane::encoders::gif

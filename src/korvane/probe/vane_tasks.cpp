/*
 * Runs the probing functions with what the application state and the configuration supply. Each
 * overload here picks the tool path it needs, and for work on the loaded source the current video
 * too, then calls the overload of the same name that takes these directly and does the work. A
 * missing tool or video ends the call with an exception before that work begins.
 */
#include "korvane/probe/vane_tasks.h"

#include "korvane/models/exceptions.h"
#include "korvane/probe/vane.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// An empty path counts as unnamed, like an absent one. The returned reference points into the
// configuration, which therefore has to outlive its use.
const fs::path& tool(const std::optional<fs::path>& configured, const char* name) {
    if (!configured || configured->empty()) throw MissingFF(name);
    return *configured;
}

const fs::path& ffmpeg(const Config& config) { return tool(config.ffmpeg, "ffmpeg"); }
const fs::path& ffprobe(const Config& config) { return tool(config.ffprobe, "ffprobe"); }

Video& current(Korvane& app) {
    if (!app.current_video) throw VaneError("No video is loaded");
    return *app.current_video;
}

}  // namespace

// The path argument selects the overload that takes an executable, so this forwards rather than
// calling itself.
void ffmpeg_configuration(Korvane& app, const Config& config) { ffmpeg_configuration(app, ffmpeg(config)); }
void ffprobe_configuration(Korvane& app, const Config& config) { ffprobe_configuration(app, ffprobe(config)); }

std::vector<std::string> ffmpeg_audio_encoders(Korvane& app, const Config& config) {
    return ffmpeg_audio_encoders(app, ffmpeg(config));
}

bool ffmpeg_opencl_support(Korvane& app, const Config& config) { return ffmpeg_opencl_support(app, ffmpeg(config)); }

void parse(Korvane& app, const Config& config) {
    // Looked up first, so with neither a video nor ffprobe the caller gets VaneError, not
    // MissingFF.
    Video& video = current(app);
    parse(video, ffprobe(config));
}

void extract_attachments(Korvane& app, const Config& config) {
    // Leaves before either lookup, so with cover extraction switched off neither a video nor
    // ffmpeg is required.
    if (config.disable_cover_extraction) return;
    Video& video = current(app);
    extract_attachments(video, ffmpeg(config));
}

void detect_interlaced(Korvane& app, const Config& config, const fs::path& source) {
    Video& video = current(app);
    detect_interlaced(video, ffmpeg(config), source);
}

void parse_hdr_details(Korvane& app, const Config& config) {
    Video& video = current(app);
    parse_hdr_details(video, ffprobe(config));
}

void detect_hdr10_plus(Korvane& app, const Config& config) {
    // Without a tool there is nothing to check, and so nothing else is needed.
    if (!config.hdr10plus_parser) return;
    Video& video = current(app);
    detect_hdr10_plus(video, ffmpeg(config), config.hdr10plus_parser);
}

void get_auto_crop(Korvane&, const Config& config, const fs::path& source, int video_width, int video_height,
                   int input_track, Number start_time, std::vector<CropSample>& result_list) {
    get_auto_crop(ffmpeg(config), source, video_width, video_height, input_track, start_time, result_list);
}

Tessel probe(const Korvane& app, const fs::path& file) {
    // A state without a configuration fails the same way as a configuration that names no ffprobe.
    if (!app.config) throw MissingFF("ffprobe");
    return probe(ffprobe(*app.config), file);
}

VersionNumber get_hdr10_parser_version(const Config& config) {
    if (!config.hdr10plus_parser || config.hdr10plus_parser->empty())
        throw VaneError("No HDR10+ tool is configured");
    return get_hdr10_parser_version(*config.hdr10plus_parser);
}

std::vector<std::string> generate_thumbnail_command(const Config& config, const fs::path& source,
                                                    const fs::path& output, std::string_view filters,
                                                    Number start_time, int input_track, bool enable_opencl) {
    return generate_thumbnail_command(ffmpeg(config), source, output, filters, start_time, input_track,
                                      enable_opencl);
}

}  // namespace korvane

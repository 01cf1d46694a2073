#pragma once
// The FFmpeg command assembly shared by every FFmpeg-based builder: the head of
// the line (tool, input, seeking, mapping or filter graph, codec, pixel format),
// its tail (metadata, chapters, frame rate, audio, subtitles, covers, output)
// and the output frame-rate text for first passes. Pure text building: nothing
// is run, read or written, and nothing is kept between calls.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/models/command.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"
#include "korvane/models/video.h"
#include "tarvik/shared_variables.h"

namespace korvane {

// The null output device first passes write to.
std::string_view null(tarvik::Platform p = tarvik::current_platform);

// A command record for `command` with a fresh identifier drawn from `random`.
Command make_command(std::string command, std::string name, std::optional<std::string> exe, RandomSource& random);

struct FfmpegStartOptions {
    std::filesystem::path source;
    std::filesystem::path ffmpeg;
    std::string encoder;
    int selected_track = 0;
    std::string ffmpeg_version;
    Number start_time = 0;
    std::optional<Number> end_time;
    std::string pix_fmt = "yuv420p10le";
    std::string filters;  // the filter option of generate_filters, or empty
    std::string max_muxing_queue_size = "default";
    bool fast_seek = true;
    std::string video_title;
    std::string video_track_title;
    std::optional<int> maxrate;  // kbit/s
    std::optional<int> bufsize;  // kbit/s
    std::optional<std::string> source_fps;
    std::optional<std::string> vsync;
    // Without a vsync: every frame passes through on the source's own clock.
    bool keep_source_timing = false;
    bool concat = false;
    bool enable_opencl = false;
    bool remove_hdr = true;
    std::string start_extra;  // options placed right after the tool
};

// The head of the line; it ends in blanks.
std::string generate_ffmpeg_start(const FfmpegStartOptions& o);

struct FilterOptions {
    int selected_track = 0;
    std::optional<std::filesystem::path> source;
    std::optional<Crop> crop;
    std::optional<std::string> scale;  // "width:height", either may be -8
    std::string scale_filter = "lanczos";
    bool remove_hdr = false;
    bool vaapi = false;
    int rotate = 0;  // quarter turns clockwise
    bool vertical_flip = false;
    bool horizontal_flip = false;
    // Source stream index of a picture subtitle, or position among the
    // source's subtitle streams of a text subtitle, to draw into the picture.
    std::optional<int> burn_in_subtitle_track;
    std::optional<std::string> burn_in_subtitle_type;
    std::optional<std::string> custom_filters;  // appended after the chain
    std::optional<std::string> start_filters;   // placed before the chain
    bool raw_filters = false;                   // the bare graph, not the option
    bool deinterlace = false;
    std::optional<std::string> contrast;
    std::optional<std::string> brightness;
    std::optional<std::string> saturation;
    bool enable_opencl = false;
    std::string tone_map = "hable";
    Number video_speed = 1;
    std::optional<std::string> deblock;
    int deblock_size = 4;
    std::optional<std::string> denoise;
};

// The settings' own values for the graph (no source, scale, burn-in or OpenCL).
FilterOptions filter_options(const VideoSettings& settings);

// The filter graph as " -filter_complex "graph" -map "[v]" ", the bare graph
// with raw_filters, or empty when there is nothing to filter.
std::string generate_filters(const FilterOptions& o);

struct EndingOptions {
    std::string audio;
    std::string subtitles;
    std::string cover;
    std::optional<std::filesystem::path> output_video;
    bool copy_chapters = true;
    bool remove_metadata = true;
    bool null_ending = false;
    std::optional<std::string> output_fps;
    bool disable_rotate_metadata = false;
    tarvik::Platform platform = tarvik::current_platform;
};

struct Ending {
    std::string ending;      // the tail, ending in the output (or the null device)
    std::string output_fps;  // "-r <fps> " or a single blank
};

Ending generate_ending(const EndingOptions& o);

// "-color_primaries", "-color_trc" and "-colorspace" for the chosen colour
// overrides; empty while HDR is removed.
std::string generate_color_details(const VideoSettings& settings);
// The same for the current video (empty without one).
std::string generate_color_details(const Korvane& korvane);

// What the assembly needs of the application state besides the video.
struct FfmpegTool {
    std::filesystem::path ffmpeg;
    std::string ffmpeg_version;  // the version word, such as "n6.1"
    bool opencl_support = false;
};

struct GenerateAllOptions {
    std::string encoder;  // written after "-c:v"
    bool audio = true;
    bool subs = true;              // off also drops any burn-in
    bool disable_filters = false;  // no filter graph at all (stream copy)
    bool vaapi = false;            // the VAAPI form of the graph
    std::string start_extra;       // right after the tool: hardware-device options
    // Off where the output keeps a frame rate of its own (WebP) or no frame is
    // encoded (the stream copy): a variable-rate source is then not passed through.
    bool source_timing = true;
    // Replaces the OpenCL support for both the head and the graph.
    std::optional<bool> enable_opencl;
    // Changes the graph's values after they are taken from the settings.
    std::function<void(FilterOptions&)> filter_overrides;
};

struct FfmpegCommandParts {
    std::string beginning;
    std::string ending;
    std::string output_fps;
};

// Raises tarvik::AttributeError when the video holds no encoder settings record.
FfmpegCommandParts generate_all(const Video& video, const FfmpegTool& tool, const GenerateAllOptions& options,
                                tarvik::Platform p = tarvik::current_platform);

// The assembly for the application's current video, with the FFmpeg path of
// the configuration record. Raises tarvik::AttributeError without a current
// video.
FfmpegCommandParts generate_all(const Korvane& korvane, const GenerateAllOptions& options,
                                tarvik::Platform p = tarvik::current_platform);

}  // namespace korvane

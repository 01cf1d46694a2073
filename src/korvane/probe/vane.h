#pragma once
// Probing: everything learnt from FFmpeg and ffprobe before a command line is
// built. The tool runner, the start-up queries of the tools, probing and
// classifying a source's streams, cover extraction, the preview command, the
// concatenation-list reader, the bit-depth guess and the colour-name tables.
// The source analysis (interlacing, crop, HDR10, HDR10+) is in vane_analysis.h,
// and the task forms that read the tools from the configuration in
// vane_tasks.h; both build on this unit, never the other way round.
//
// Every tool runs as a child process with an argument list, never a shell.
// The tool paths are handed in as configured; the caller takes them from the
// configuration.

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/exceptions.h"
#include "korvane/models/korvane.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/models/video.h"
#include "tarvik/shared_variables.h"

namespace korvane {

// --- the tool runner ------------------------------------------------------------

// A tool that passed its time limit; it has been killed with its whole process group.
struct ToolTimeout : VaneError {
    using VaneError::VaneError;
};

// The finished child.
struct ExecuteResult {
    int returncode = 0;  // negative signal number when a signal ended it
    std::string out;     // standard output, UTF-8 (invalid bytes replaced)
    std::string err;     // error output, UTF-8 (invalid bytes replaced)
    bool valid_utf8 = true;  // false when either output held bytes that are not UTF-8
};

// Runs an argument list (never a shell) with its standard input closed, in
// `work_dir` when given. A tool that cannot be started raises VaneError; one
// that passes `timeout` is killed with its process group and raises ToolTimeout.
ExecuteResult execute(const std::vector<std::string>& command, const std::optional<std::filesystem::path>& work_dir = std::nullopt,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// --- start-up queries (results stored on the state record) -------------------------

// Sets ffmpeg_version and ffmpeg_config from "ffmpeg -version".
void ffmpeg_configuration(Korvane& app, const std::filesystem::path& ffmpeg);
// Sets ffprobe_version from "ffprobe -version".
void ffprobe_configuration(Korvane& app, const std::filesystem::path& ffprobe);
// Sets and returns audio_encoders, in FFmpeg's order.
std::vector<std::string> ffmpeg_audio_encoders(Korvane& app, const std::filesystem::path& ffmpeg);
// Sets and returns opencl_support: FFmpeg can open OpenCL device 0.0.
bool ffmpeg_opencl_support(Korvane& app, const std::filesystem::path& ffmpeg);

// The pieces those tasks read, for callers that already hold the output.
// Third piece of the output split at single blanks (VaneError naming `tool` when missing).
std::string parse_tool_version(std::string_view output, std::string_view tool);
// The "--enable-" features of the last "configuration: " line.
std::vector<std::string> parse_build_features(std::string_view output);
// Encoder names of the audio lines after the " ------" line of "-encoders".
std::vector<std::string> parse_audio_encoders(std::string_view output);

// --- probing a source ---------------------------------------------------------------

// ffprobe's JSON of the file's format and streams. Every failure (a tool that
// cannot start or passes `timeout`, a non-zero code, no output, output that is
// not JSON) raises VaneError. Probing has no time limit unless one is given.
Tessel probe(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Probes the video's source (for a concatenation list its first entry) and
// fills concat, streams (grouped lists, each video stream with bit_depth),
// the selected track, format and duration. Raises VaneError for a source
// without video streams.
void parse(Video& video, const std::filesystem::path& ffprobe, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Streams of one probe result grouped as `video`, `audio`, `subtitle`,
// `attachment` and `data` (what parse stores); VaneError without video streams.
Tessel group_streams(const Tessel& probe_result);

// Whether a probed stream is a picture to convert: of codec type "video" and
// not only an attached picture (the cover of a song or of a film), which
// group_streams files among the attachments.
bool makes_video(const ordered_json& stream);

// --- covers ---------------------------------------------------------------------------

// True for the attachment file names the cover tab shows: "cover",
// "small_cover", "cover_land" or "small_cover_land" with any last extension.
bool is_cover_name(std::string_view file_name);

// Writes each cover attachment of the video into its work folder (nothing
// when `disable_cover_extraction`). Never fails for a single cover: a time-out
// is logged, other failures are ignored.
void extract_attachments(const Video& video, const std::filesystem::path& ffmpeg, bool disable_cover_extraction = false);

// Copies one attachment stream to `file_name` in `work_dir` (5-second limit;
// raises ToolTimeout when it passes).
ExecuteResult extract_attachment(const std::filesystem::path& ffmpeg, const std::filesystem::path& source, int stream_index,
                                 const std::filesystem::path& work_dir, const std::string& file_name);

// --- preview command --------------------------------------------------------------------

// The argument list of one preview-image run. `filters` is split by the shared
// command-line splitter (split_command), so the preview reads a filter text as
// the conversion lines do; an unclosed quote raises tarvik::ValueError.
std::vector<std::string> generate_thumbnail_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& source,
                                                    const std::filesystem::path& output, std::string_view filters,
                                                    Number start_time = 0, int input_track = 0,
                                                    bool enable_opencl = false);

// --- concatenation lists --------------------------------------------------------------------

// The paths a list names, in order; VaneError for a named file that does not
// exist. Relative paths are taken from the list's folder, as FFmpeg does.
std::vector<std::filesystem::path> get_all_concat_items(const std::filesystem::path& concat_file);
// One path of the list: position 0 the first, position p (1 to 10 from the
// preview slider) spread over lists of ten or more entries.
std::filesystem::path get_concat_item(const std::filesystem::path& concat_file, int position = 0);
// A source is a concatenation list when its file name, lower-cased, ends in "txt".
bool is_concat_source(const std::filesystem::path& source);
// The name of one "file" line, read as FFmpeg's concat demuxer reads it:
// single quotes group, a backslash outside them escapes the next character,
// so '\'' inside a quoted name is a quote. Names in double quotes (lists
// written by hand) lose them.
std::string read_concat_name(std::string_view rest);
// A quoted name for a "file" line that FFmpeg and the reader both read back
// unchanged: each ' becomes '\''.
std::string quote_concat_name(std::string_view name);
// The list for these names of one folder: "file '" + folder + the platform's
// separator + name + "'" per line, the platform's line end between lines and
// none after the last.
std::string concat_list_text(std::string_view folder, const std::vector<std::string>& names,
                             tarvik::Platform platform = tarvik::current_platform);

// --- bit depth and colour names ---------------------------------------------------------------

// 8, 10 or 12 from the pixel format; else 10 for "bt2020..." primaries; else 8.
int guess_bit_depth(std::string_view pix_fmt, std::optional<std::string_view> color_primaries = std::nullopt);

inline constexpr std::array<std::string_view, 12> ffmpeg_valid_color_primaries{
    "bt709",    "bt470m",     "bt470bg", "smpte170m", "smpte240m", "film",
    "bt2020",   "smpte428",   "smpte428_1", "smpte431", "smpte432", "jedec-p22"};

inline constexpr std::array<std::string_view, 29> ffmpeg_valid_color_transfers{
    "bt709",        "gamma22",      "gamma28",      "smpte170m",    "smpte240m",    "linear",
    "log",          "log100",       "log_sqrt",     "log316",       "iec61966_2_4", "iec61966-2-4",
    "bt1361",       "bt1361e",      "iec61966_2_1", "iec61966-2-1", "bt2020_10",    "bt2020_10bit",
    "bt2020_12",    "bt2020_12bit", "bt2020-10",    "bt2020-10bit", "bt2020-12",    "bt2020-12bit",
    "smpte2084",    "smpte428",     "smpte428_1",   "smpte428-1",   "arib-std-b67"};

inline constexpr std::array<std::string_view, 15> ffmpeg_valid_color_space{
    "rgb",       "bt709",     "fcc",       "bt470bg",           "smpte170m",        "smpte240m", "ycocg", "bt2020nc",
    "bt2020_ncl", "bt2020c",  "bt2020_cl", "smpte2085",         "chroma-derived-nc", "chroma-derived-c", "ictcp"};

// --- paths in argument lists ------------------------------------------------------------------

namespace vane {
// The path's text with blanks removed at both ends; quotes are kept (unlike
// korvane::clean_file_string of the command builders, which also strips them).
std::string clean_file_string(const std::filesystem::path& path);
}  // namespace vane

}  // namespace korvane

#pragma once
// The two extractions the window runs in the background: one subtitle track
// written as an SRT file beside the output video, and the HDR10+ dynamic
// metadata of a video track, FFmpeg piped into the HDR10+ tool. Both report
// through callbacks only, so the GUI's threads turn them into queued signals;
// a stop flag ends the run and every process it started.
//
// Log lines carry a level word and a colon ("INFO:...") the way the main
// widget's thread log reads them; a line without one is logged as a warning.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/config.h"

namespace korvane {

using ExtractionLine = std::function<void(const std::string&)>;

// --- subtitles ---------------------------------------------------------------------

struct SubtitleExtraction {
    std::filesystem::path ffmpeg;
    std::filesystem::path source;
    std::string output_video;  // the output video's full path
    int index = 0;             // the source stream of the subtitle track
};

// The output video's path, ".", the stream index and ".srt", with every
// backslash turned into a forward slash.
std::string subtitle_file_name(std::string_view output_video, int index);

// FFmpeg's arguments: the track as SRT into subtitle_file_name.
std::vector<std::string> subtitle_extract_command(const SubtitleExtraction& job);

// Runs FFmpeg (error output merged into its output) and logs the outcome:
// "ERROR:" when it cannot start, "WARNING:" with its output when it returns
// anything but 0 or is stopped, "INFO:" when it worked.
void run_subtitle_extraction(const SubtitleExtraction& job, const ExtractionLine& log,
                             const std::atomic<bool>& stop);

// --- HDR10+ -----------------------------------------------------------------------------

// Names inside the video's work folder.
inline constexpr std::string_view hdr10plus_metadata_name = "metadata.json";
inline constexpr std::string_view hdr10plus_progress_name = "hdr10extract_out.txt";

struct Hdr10PlusExtraction {
    std::filesystem::path ffmpeg;
    std::optional<std::filesystem::path> tool;  // the configured HDR10+ tool
    std::filesystem::path source;
    std::optional<std::filesystem::path> work_path;  // the video's work folder
    int selected_track = 0;
    std::vector<int> hdr10_plus;  // the streams found to carry HDR10+ metadata
};

// The tool's arguments after its path: "-o", the output, "-"; from version
// 1.0.0 on with "extract" in front of them.
std::vector<std::string> hdr10plus_extract_arguments(const VersionNumber& version, const std::string& output);

// FFmpeg's arguments: the track's raw HEVC stream in Annex B form on standard output.
std::vector<std::string> hdr10plus_ffmpeg_command(const std::filesystem::path& ffmpeg,
                                                  const std::filesystem::path& source, int track);

// The tool's version: the last word of its "--version" output. Asked at every
// call, so a tool changed in the settings is read anew. Raises VaneError when
// the tool fails or gives no version.
std::pair<std::string, VersionNumber> read_hdr10plus_tool_version(const std::filesystem::path& tool);

// Runs the extraction into "metadata.json" of the work folder, sending every
// FFmpeg progress line (those beginning with "frame") to `progress`. Returns
// the metadata file's path as text once the pipe ran, whatever its outcome
// (the caller uses the file only when it exists), and an empty text when the
// run ended before: no HDR10+ stream, no work folder, no usable tool. Never
// raises; both processes have ended when it returns.
std::string run_hdr10plus_extraction(const Hdr10PlusExtraction& job, const ExtractionLine& log,
                                     const ExtractionLine& progress, const std::atomic<bool>& stop);

}  // namespace korvane

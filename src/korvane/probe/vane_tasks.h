#pragma once
// The probing operations as the progress window's tasks run them: the tools
// come from the configuration, results go to the state record and its current
// video. A tool the configuration does not name raises MissingFF with its
// name; a task on the current video without one raises VaneError.

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/models/config.h"
#include "korvane/models/korvane.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/probe/vane_analysis.h"

namespace korvane {

// Start-up tasks.
void ffmpeg_configuration(Korvane& app, const Config& config);
void ffprobe_configuration(Korvane& app, const Config& config);
std::vector<std::string> ffmpeg_audio_encoders(Korvane& app, const Config& config);
bool ffmpeg_opencl_support(Korvane& app, const Config& config);

// Probing tasks on the current video, in the order a source is loaded.
void parse(Korvane& app, const Config& config);
void extract_attachments(Korvane& app, const Config& config);
void detect_interlaced(Korvane& app, const Config& config, const std::filesystem::path& source);
void parse_hdr_details(Korvane& app, const Config& config);
void detect_hdr10_plus(Korvane& app, const Config& config);

// The crop sample task of the auto-crop.
void get_auto_crop(Korvane& app, const Config& config, const std::filesystem::path& source, int video_width,
                   int video_height, int input_track, Number start_time, std::vector<CropSample>& result_list);

// ffprobe of the state record's configuration; also how the concatenation and
// multiple-files windows test files.
Tessel probe(const Korvane& app, const std::filesystem::path& file);

VersionNumber get_hdr10_parser_version(const Config& config);

std::vector<std::string> generate_thumbnail_command(const Config& config, const std::filesystem::path& source,
                                                    const std::filesystem::path& output, std::string_view filters,
                                                    Number start_time = 0, int input_track = 0,
                                                    bool enable_opencl = false);

}  // namespace korvane

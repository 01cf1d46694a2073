#pragma once
// Finding the external tools: FFmpeg and ffprobe, the HDR10+ tool and the
// standalone hardware encoders. Every lookup reads its surroundings from a
// ToolEnvironment, so each platform's rules can be exercised on any machine.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tarvik/shared_variables.h"

namespace korvane {

// The per-user folder into which the FFmpeg download unpacks: the roaming
// application-data folder named "FFmpeg" (beside the "Korvane" one).
std::filesystem::path user_ffmpeg_dir(tarvik::Platform p = tarvik::current_platform);

// What a lookup may look at.
struct ToolEnvironment {
    std::map<std::string, std::string> environment;
    // The executable search path as one text (";"-separated on Windows, ":" elsewhere).
    std::string search_path;
    std::filesystem::path current_dir;
    // The per-user FFmpeg folder (see user_ffmpeg_dir).
    std::filesystem::path ffmpeg_dir;
    tarvik::Platform platform = tarvik::current_platform;

    // The running process's environment, PATH, current folder and FFmpeg folder.
    static ToolEnvironment from_process(tarvik::Platform p = tarvik::current_platform);

    // A variable's value when it is set and not empty (names ignore case on Windows).
    std::optional<std::string> get(std::string_view name) const;
};

// FFmpeg, ffprobe or "ffmpeg.ffprobe": the KV_<NAME> variable, the current
// folder, the search path, then the per-user FFmpeg folder and its "bin".
// Absent when not found, or MissingFF with the name when `raise_on_missing`.
std::optional<std::filesystem::path> find_ffmpeg_file(const std::string& name, bool raise_on_missing = false,
                                         const ToolEnvironment& env = ToolEnvironment::from_process());

// KV_HDR10PLUS as given, else "hdr10plus_tool", else "hdr10plus_parser" on the search path.
std::optional<std::filesystem::path> find_hdr10plus_tool(const ToolEnvironment& env = ToolEnvironment::from_process());

// A program on the search path; in portable mode also one in the current folder.
std::optional<std::filesystem::path> where(const std::string& file_name, bool portable_mode = false,
                              const ToolEnvironment& env = ToolEnvironment::from_process());

// A hardware encoder by its base name ("NVEncC", "QSVEncC", "VCEEncC"): the
// 64-bit name ("NVEncC64") first, then the plain one.
std::optional<std::filesystem::path> find_hw_encoder_tool(const std::string& base_name, bool portable_mode = false,
                                             const ToolEnvironment& env = ToolEnvironment::from_process());

}  // namespace korvane

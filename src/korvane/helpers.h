#pragma once
// Small Qt-free helpers shared by both processes and the command builders.

#include <filesystem>
#include <string>
#include <string_view>

#include "tarvik/shared_variables.h"

namespace korvane {

// Local date and time for file names: "2024-01-31T12.30.05" (always 19 characters).
std::string file_date();

// True when the variable's value, lower-cased, is "1", "on", "yes", "true" or "t".
bool get_bool_env(const char* name);

// The developer-mode switch, read once from DEVMODE.
bool devmode();

// A file name made valid for the platform: characters the platform forbids in
// a name (and control characters) are removed; on Windows trailing dots and
// blanks go and reserved device names get a "_" suffix.
std::string sanitize_filename(std::string_view name, tarvik::Platform p = tarvik::current_platform);

// A whole path made valid for the platform, component by component (separators
// and a Windows drive are kept).
std::string sanitize(const std::filesystem::path& path, tarvik::Platform p = tarvik::current_platform);

}  // namespace korvane

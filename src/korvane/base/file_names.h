#pragma once
// Names of the files the application writes: the time stamp they carry and
// the platform's rules for a valid name.

#include <filesystem>
#include <string>
#include <string_view>

#include "tarvik/shared_variables.h"

namespace korvane {

// Local date and time for file names: "2024-01-31T12.30.05" (always 19 characters).
std::string file_date();

// A file name made valid for the platform: characters the platform forbids in
// a name (and control characters) are removed; on Windows trailing dots and
// blanks go and reserved device names get a "_" suffix.
std::string sanitize_filename(std::string_view name, tarvik::Platform p = tarvik::current_platform);

// A whole path made valid for the platform, component by component (separators
// and a Windows drive are kept).
std::string sanitize(const std::filesystem::path& path, tarvik::Platform p = tarvik::current_platform);

}  // namespace korvane

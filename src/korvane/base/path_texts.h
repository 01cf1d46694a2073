#pragma once
// How a path is written and compared: whether two names reach one file, and
// a folder's text as the output-folder field shows it.

#include <filesystem>
#include <string>

#include "tarvik/shared_variables.h"

namespace korvane {

// The text that two names of one file share: absolute (from the current
// folder, under the running platform's own rules), lexically normal, with
// "/" between names, and on Windows, whose file systems fold case, with "\"
// read as "/" and in lower case (ASCII letters only).
std::string file_identity(const std::filesystem::path& file, tarvik::Platform p = tarvik::current_platform);

// Both names reach the same file by the rule above.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b,
               tarvik::Platform p = tarvik::current_platform);

// A folder's text without its trailing "/" and "\" (the root keeps one).
std::string without_trailing_separators(std::string folder);

}  // namespace korvane

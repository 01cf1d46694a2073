#pragma once
// Where Korvane keeps its files, resolved without Qt so both processes agree.

#include <filesystem>

#include "tarvik/shared_variables.h"

namespace korvane {

namespace fs = std::filesystem;

// The per-user roaming application-data folder named "Korvane":
// %APPDATA%\Korvane on Windows, ~/Library/Application Support/Korvane on macOS,
// $XDG_DATA_HOME/Korvane (default ~/.local/share/Korvane) elsewhere.
fs::path user_data_dir(tarvik::Platform p = tarvik::current_platform);
fs::path logs_dir();             // user_data_dir()/"logs"
fs::path after_done_logs_dir();  // user_data_dir()/"after_done_logs"
fs::path queue_file_path();      // user_data_dir()/"queue.yaml"

// Folder of the running executable.
fs::path executable_dir();
// The packaged data folder ("data" with the translation table, icons, styles):
// beside the executable when present, else the source tree's.
fs::path app_data_dir();
// A file inside the packaged data folder.
fs::path data_file(const fs::path& relative);

}  // namespace korvane

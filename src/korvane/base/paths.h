#pragma once
// Where Korvane keeps its files, resolved without Qt so both processes agree.

#include <filesystem>

#include "tarvik/shared_variables.h"

namespace korvane {

// The per-user roaming application-data folder named "Korvane":
// %APPDATA%\Korvane on Windows, ~/Library/Application Support/Korvane on macOS,
// $XDG_DATA_HOME/Korvane (default ~/.local/share/Korvane) elsewhere.
std::filesystem::path user_data_dir(tarvik::Platform p = tarvik::current_platform);
std::filesystem::path logs_dir();             // user_data_dir()/"logs"
std::filesystem::path after_done_logs_dir();  // user_data_dir()/"after_done_logs"
std::filesystem::path queue_file_path();      // user_data_dir()/"queue.yaml"

// Folder of the running executable.
std::filesystem::path executable_dir();
// The packaged data folder ("data" with the translation table, icons, styles):
// beside the executable when present, else the source tree's.
std::filesystem::path app_data_dir();
// A file inside the packaged data folder.
std::filesystem::path data_file(const std::filesystem::path& relative);

// --- packaged data files (resolved once, inside the data folder) ----------------

const std::filesystem::path& main_icon();            // data/icon.ico
const std::filesystem::path& changes_file();         // data/CHANGES
const std::filesystem::path& local_package_changes_file();  // CHANGES in the application's folder
const std::filesystem::path& local_changes_file();   // CHANGES in the folder above it
const std::filesystem::path& loading_movie();        // data/icons/loading.gif
const std::filesystem::path& rezu_convert_icon();    // data/icons/rezu-convert.svg
const std::filesystem::path& rezu_queue_add_icon();  // data/icons/rezu-add-queue.svg
const std::filesystem::path& breeze_styles_path();   // data/styles/breeze_styles

// True when the program runs from a packaged build: a data folder of its own
// (not a link into a source tree) beside the executable.
bool packaged();
// The packaged build's folder, else the current directory (taken once).
const std::filesystem::path& base_path();

}  // namespace korvane

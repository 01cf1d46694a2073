#pragma once
// Themed icons and opening a folder in the file manager.

#include <filesystem>
#include <string>
#include <string_view>

#include "tarvik/shared_variables.h"

namespace korvane {

// The path text of the icon `name` for `theme`: the "white" set for dark
// themes ("dark" and "rezu", any case), the "selected" set for the
// pseudo-theme "selected", else the "black" set; the SVG file, else the PNG.
// Raises tarvik::FileNotFoundError "Cannot find: " + the PNG path when neither
// exists. Results are cached per (name, theme) for the process.
std::string get_icon(std::string_view name, std::string_view theme);
// The same inside another icon folder (its own cache entries).
std::string get_icon(std::string_view name, std::string_view theme, const std::filesystem::path& icons_dir);

// The icon file an encoder's entry in the encoder list shows in `theme`: an
// icon of the themed sets' black one ("data/icons/black/<name>") comes from
// the theme's own set, which stays visible on the theme's fields (the copy
// encoder's black icon vanished on the dark themes' fields); any other icon
// is shown as it is.
std::string encoder_icon_for(const std::filesystem::path& icon, std::string_view theme);

// Opens the folder in the file manager ("explorer" on Windows, "open" on macOS,
// "xdg-open" elsewhere), with the path as one argument, and waits for the
// program. A missing program is logged as an error.
void open_folder(const std::filesystem::path& path, tarvik::Platform p = tarvik::current_platform);

}  // namespace korvane

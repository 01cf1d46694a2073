#pragma once
// The work folder's own files, and what a full close of the window removes
// from it. Only names this application gives are touched: a user who keeps a
// picture, a GIF output or any other file in the work folder keeps it.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace korvane {

// The preview images the application writes at the top of the work folder.
inline constexpr std::string_view thumbnail_preview_name = "thumbnail_preview.jpg";
inline constexpr std::array<std::string_view, 1> preview_image_names = {thumbnail_preview_name};

// "temp_" + 24 hexadecimal digits: the main widget's and each source's folder.
bool is_temp_folder_name(std::string_view name);
// "concat_" + 8 hexadecimal digits + ".txt": a concatenation list.
bool is_concat_list_name(std::string_view name);
// "large_preview_" + 32 hexadecimal digits + ".tiff": a full-size preview picture.
inline constexpr std::string_view large_preview_head = "large_preview_", large_preview_tail = ".tiff";
inline constexpr std::size_t large_preview_digits = 32;
bool is_large_preview_name(std::string_view name);

// Removes, directly inside `work_path`, the "temp_" folders with their
// contents, the concatenation lists and the preview images (the large ones
// too, which only their own window removes while it runs); links are removed
// as links, never followed. Entries that cannot be removed are logged and
// left. Returns what was removed.
std::vector<std::filesystem::path> clean_work_folder(const std::filesystem::path& work_path);

}  // namespace korvane

/*
 * Clears the application's leftovers from the top level of the work folder. Names are matched by
 * exact shape first, then the entry's type on disk must agree, and only then is it removed. The
 * folder is listed in full before the first removal. Failures do not throw from the removal calls:
 * they are logged, and the remaining entries still get their turn.
 */
#include "korvane/base/work_folder.h"

#include <algorithm>
#include <system_error>

#include "korvane/base/log.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

bool hex_digits(std::string_view text, std::size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// substr shortens to what is there, so a text shorter than `head` simply compares unequal.
bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

enum class Kind { None, Folder, File };

Kind kind_of(std::string_view name) {
    if (is_temp_folder_name(name)) return Kind::Folder;
    if (is_concat_list_name(name) || is_large_preview_name(name)) return Kind::File;
    if (std::find(preview_image_names.begin(), preview_image_names.end(), name) != preview_image_names.end())
        return Kind::File;
    return Kind::None;
}

}  // namespace

bool is_temp_folder_name(std::string_view name) {
    // The prefix test must come first: substr(5) throws on a name shorter than 5 characters.
    return starts_with(name, "temp_") && hex_digits(name.substr(5), 24);
}

bool is_concat_list_name(std::string_view name) {
    constexpr std::string_view head = "concat_", tail = ".txt";
    // The exact length, 7 + 8 + 4 = 19, keeps the later substr calls in range and rules out extra
    // characters.
    if (!starts_with(name, head) || name.size() != head.size() + 8 + tail.size()) return false;
    return name.substr(head.size() + 8) == tail && hex_digits(name.substr(head.size(), 8), 8);
}

bool is_large_preview_name(std::string_view name) {
    constexpr auto head = large_preview_head, tail = large_preview_tail;
    constexpr std::size_t digits = large_preview_digits;
    // Here the length must be 14 + 32 + 5 = 51.
    if (!starts_with(name, head) || name.size() != head.size() + digits + tail.size()) return false;
    return name.substr(head.size() + digits) == tail && hex_digits(name.substr(head.size(), digits), digits);
}

std::vector<fs::path> clean_work_folder(const fs::path& work_path) {
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::directory_iterator it(work_path, ec);
    if (ec) {
        log().warning("Could not clean the work folder " + work_path.string() + ": " + ec.message());
        return removed;
    }
    // Collected first: removing while iterating may skip entries.
    std::vector<fs::directory_entry> entries;
    // A failed step ends the listing, yet the entries gathered so far are still cleaned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(*it);
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        const Kind kind = kind_of(name);
        if (kind == Kind::None) continue;
        // Reads the entry itself, not a link's target, so a dangling link is still recognised.
        const fs::file_status status = entry.symlink_status(ec);
        if (ec) continue;
        const bool link = fs::is_symlink(status);
        // A folder named like a concatenation list, or a file named like a temp folder, stays; a
        // link needs only the name.
        if (!link && (kind == Kind::Folder ? !fs::is_directory(status) : !fs::is_regular_file(status))) continue;
        std::error_code failed;
        // Only a real folder is removed with its contents; a link goes through the plain remove,
        // which leaves its target alone.
        if (kind == Kind::Folder && !link) fs::remove_all(entry.path(), failed);
        else fs::remove(entry.path(), failed);
        if (failed) log().warning("Could not remove " + entry.path().string() + ": " + failed.message());
        else removed.push_back(entry.path());
    }
    return removed;
}

}  // namespace korvane

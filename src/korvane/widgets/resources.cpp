/*
 * Finds icon files by theme and opens folders through an external program. Icon lookups share one
 * process-wide cache behind a mutex, and the encoder variant uses the same lookup, falling back to
 * the icon it was given.
 */
#include "korvane/widgets/resources.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>

#include "korvane/base/paths.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string icon_set(std::string_view theme) {
    const std::string t = tarvik::text::lower_ascii(theme);
    if (t == "dark" || t == "rezu") return "white";
    if (theme == "selected") return "selected";
    return "black";
}

}  // namespace

std::string get_icon(std::string_view name, std::string_view theme) {
    return get_icon(name, theme, data_file("icons"));
}

std::string get_icon(std::string_view name, std::string_view theme, const fs::path& icons_dir) {
    using Key = std::tuple<std::string, std::string, std::string>;
    static std::mutex mutex;
    static std::map<Key, std::string> cache;

    // The theme is kept as written, so "dark" and "Dark" get separate entries for the same file.
    Key key{icons_dir.string(), std::string(name), std::string(theme)};
    // Held through the file checks as well, so threads asking for the same new icon search one
    // after another and the later one finds the entry.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    const fs::path folder = icons_dir / icon_set(theme);
    std::error_code ec;
    fs::path file = folder / (std::string(name) + ".svg");
    if (!fs::exists(file, ec)) {
        file = folder / (std::string(name) + ".png");
        // Thrown before anything is stored, so a failed lookup is not remembered and the next call
        // checks the disk again.
        if (!fs::exists(file, ec)) throw tarvik::FileNotFoundError("Cannot find: " + file.string(), ENOENT);
    }
    return cache.emplace(std::move(key), file.string()).first->second;
}

std::string encoder_icon_for(const fs::path& icon, std::string_view theme) {
    const fs::path icons = data_file("icons");
    // Compares path text only, without resolving links. With theme "dark", "black/copy.svg" in the
    // icons folder passes, its stem "copy" is looked up, and "white/copy.svg" comes back if it
    // exists.
    if (icon.parent_path().lexically_normal() != (icons / "black").lexically_normal()) return icon.string();
    try {
        return get_icon(icon.stem().string(), theme, icons);
    } catch (const tarvik::FileNotFoundError&) {
        return icon.string();
    }
}

void open_folder(const fs::path& path, tarvik::Platform p) {
    const char* program = p == tarvik::Platform::Windows ? "explorer"
                          : p == tarvik::Platform::MacOS ? "open"
                                                         : "xdg-open";
    // An absolute path can never be read as one of the program's options.
    std::error_code ec;
    fs::path target = fs::absolute(path, ec);
    if (ec) target = path;
    try {
        // No pipes: the file manager it starts may outlive it and would hold them open.
        auto child = tarvik::subprocess::Child::spawn({.argv = {program, target.string()},
                                                       .in = tarvik::subprocess::Redirect::devnull()});
        // Blocks the caller until the program exits; its exit status is not looked at. Exceptions
        // other than a missing file pass to the caller.
        child.wait();
    } catch (const tarvik::FileNotFoundError&) {
        tarvik::logging::get_logger("korvane").error("Do not know which command to use to open: " + path.string());
    }
}

}  // namespace korvane

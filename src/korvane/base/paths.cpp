/*
 * Works out where files live from two starting points: environment variables for the per-user
 * folders, and the executable's own folder for the packaged data. The per-user paths are built
 * anew at each call and so follow a changed environment. The data folder, the files in it and the
 * base path are kept in function statics, so their first use fixes them for the rest of the run.
 * None of these functions creates a folder.
 */
#include "korvane/base/paths.h"

#include <cstdlib>
#include <system_error>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace korvane {

namespace {

// A variable set to an empty text counts as unset, so callers need only test for an empty path.
fs::path env_path(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? fs::path(v) : fs::path();
}

// HOME wins on Windows too when it is set; the current folder is the last resort.
fs::path home_dir() {
    if (auto h = env_path("HOME"); !h.empty()) return h;
    if (auto h = env_path("USERPROFILE"); !h.empty()) return h;
    return fs::current_path();
}

// Links are resolved before the parent is taken: with "data" a link to /src/data this gives /src,
// not the executable's folder. If resolving fails, the unresolved path serves.
fs::path package_dir() {
    std::error_code ec;
    auto real = fs::weakly_canonical(app_data_dir(), ec);
    return (ec ? app_data_dir() : real).parent_path();
}

}  // namespace

fs::path user_data_dir(tarvik::Platform p) {
    switch (p) {
        case tarvik::Platform::Windows: {
            auto appdata = env_path("APPDATA");
            if (appdata.empty()) appdata = home_dir() / "AppData" / "Roaming";
            return appdata / "Korvane";
        }
        case tarvik::Platform::MacOS:
            return home_dir() / "Library" / "Application Support" / "Korvane";
        case tarvik::Platform::Linux:
        default: {
            auto xdg = env_path("XDG_DATA_HOME");
            // A relative value would make the folder depend on the current directory, so it is
            // ignored like an empty one.
            if (xdg.empty() || xdg.is_relative()) xdg = home_dir() / ".local" / "share";
            return xdg / "Korvane";
        }
    }
}

fs::path logs_dir() { return user_data_dir() / "logs"; }
fs::path after_done_logs_dir() { return user_data_dir() / "after_done_logs"; }
fs::path queue_file_path() { return user_data_dir() / "queue.yaml"; }

fs::path executable_dir() {
    std::error_code ec;
#if defined(__linux__)
    // The kernel's link names the running binary itself, however it was started.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
#endif
    return fs::current_path(ec);
}

fs::path app_data_dir() {
    static const fs::path dir = [] {
        std::error_code ec;
        auto beside = executable_dir() / "data";
        // This test follows links, so a linked "data" folder is accepted here although packaged()
        // turns it down.
        if (fs::is_directory(beside, ec)) return beside;
        return fs::path(KORVANE_SOURCE_DATA_DIR);
    }();
    return dir;
}

fs::path data_file(const fs::path& relative) { return app_data_dir() / relative; }

// --- packaged data files ------------------------------------------------------------

const fs::path& main_icon() {
    static const fs::path p = data_file("icon.ico");
    return p;
}
const fs::path& changes_file() {
    static const fs::path p = data_file("CHANGES");
    return p;
}
const fs::path& local_package_changes_file() {
    static const fs::path p = package_dir() / "CHANGES";
    return p;
}
const fs::path& local_changes_file() {
    static const fs::path p = package_dir().parent_path() / "CHANGES";
    return p;
}
const fs::path& loading_movie() {
    static const fs::path p = data_file("icons/loading.gif");
    return p;
}
const fs::path& rezu_convert_icon() {
    static const fs::path p = data_file("icons/rezu-convert.svg");
    return p;
}
const fs::path& rezu_queue_add_icon() {
    static const fs::path p = data_file("icons/rezu-add-queue.svg");
    return p;
}
const fs::path& breeze_styles_path() {
    static const fs::path p = data_file("styles/breeze_styles");
    return p;
}

bool packaged() {
    static const bool value = [] {
        std::error_code ec;
        const auto beside = executable_dir() / "data";
        // is_directory alone would also be true for a link to a folder, hence the second test.
        return fs::is_directory(beside, ec) && !fs::is_symlink(beside, ec);
    }();
    return value;
}

const fs::path& base_path() {
    static const fs::path p = [] {
        if (packaged()) return executable_dir();
        std::error_code ec;
        // Taken at the first call; a later change of directory does not move it.
        return fs::current_path(ec);
    }();
    return p;
}

}  // namespace korvane

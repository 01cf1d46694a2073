#pragma once
// Small Qt-free helpers shared by both processes and the command builders:
// packaged data locations, style texts, time conversions, path escaping for
// command lines, file names and the keep-awake control.

#include <any>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvane/platform/keep_awake.h"
#include "tarvik/shared_variables.h"

namespace korvane {

// --- packaged data locations (resolved once, inside the data folder) ----------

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

// --- style-sheet texts ----------------------------------------------------------

inline constexpr std::string_view reset_button_style =
    "QPushButton{border: none; margin-left: 0; padding-left: 0; margin-top: 0;}";
inline constexpr std::string_view no_border =
    "QPushButton, QPushButton:hover, QPushButton:pressed {border-width: 0;} "
    "QPushButton:hover {border-bottom: 1px solid #aaa}";

std::string group_box_style(std::string_view pt = "-10px", std::string_view pb = "5px",
                            std::string_view mt = "5px", std::string_view mb = "0",
                            std::string_view bb = "1px solid #bab9b8");

// "255, 255, 255" for the theme "dark" (any case), else "0, 0, 0".
std::string get_text_color(std::string_view theme);

// An HTML anchor in the theme's link colour.
std::string link(std::string_view url, std::string_view text, std::string_view theme);

// --- environment, dates, names ----------------------------------------------------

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

// --- time texts -------------------------------------------------------------------

// "90", "2:03", "1:01:01", "0:01.05" ... as seconds. Bad pieces are logged and
// read as described in the implementation; never throws.
double time_to_number(std::string_view text);

namespace detail {
std::string timedelta_text(std::chrono::microseconds d);
}

// "H:MM:SS" with the fraction of a second cut off, prefixed by "N day(s), "
// for a day or more (negative durations read as whole days back plus a
// positive rest, like a calendar difference).
template <class Rep, class Period>
std::string timedelta_to_str(std::chrono::duration<Rep, Period> d) {
    return detail::timedelta_text(std::chrono::floor<std::chrono::microseconds>(d));
}

// The same for a value of unknown kind: a held std::chrono duration is shown,
// anything else (empty included) logs a warning and gives "N/A".
std::string timedelta_to_str(const std::any& value);

// --- paths in command lines ---------------------------------------------------------

// The path as text without blanks, then single and double quotes, at either end.
std::string clean_file_string(const std::filesystem::path& path);

// The path escaped for an FFmpeg filter argument (backslashes doubled, ":" and
// "'" escaped, line breaks dropped).
std::string quoted_path(const std::filesystem::path& path);

// --- lists ----------------------------------------------------------------------------

namespace detail {
template <class T>
concept closable_object = requires(T& t) { t.close(); };
template <class T>
concept closable_pointer = requires(T& t) { t->close(); };
}  // namespace detail

// Empties the list from the last item to the first. With `close`, each item's
// close operation runs before it is removed (items without one are just removed).
template <class List>
void clear_list(List& list, bool close = false) {
    using Item = std::remove_cvref_t<decltype(list.back())>;
    while (!list.empty()) {
        if (close) {
            auto& item = list.back();
            if constexpr (detail::closable_pointer<Item>) {
                if (item) item->close();
            } else if constexpr (detail::closable_object<Item>) {
                item.close();
            }
        }
        list.pop_back();
    }
}

// --- keep-awake (Windows only; elsewhere both do nothing) ---------------------------

using ExecutionStateSetter = void (*)(std::uint32_t flags);

void prevent_sleep_mode(tarvik::Platform p = tarvik::current_platform,
                        ExecutionStateSetter set = platform::set_thread_execution_state);
void allow_sleep_mode(tarvik::Platform p = tarvik::current_platform,
                      ExecutionStateSetter set = platform::set_thread_execution_state);

}  // namespace korvane

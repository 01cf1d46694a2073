#pragma once
// Cleaning of the log folder: old GUI logs are deleted; conversion logs lose
// their noise lines, and old ones are zipped together and deleted.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvane {

// Progress (0 to 100) as the cleaning goes; the GUI hands its progress signal.
using CleanLogsProgress = std::function<void(int)>;
// Lets the GUI process pending events between files.
using ProcessEvents = std::function<void()>;

// How many days a log is kept before it counts as old.
inline constexpr int log_keep_days = 14;

// A conversion log modified this recently may still be written by the worker.
inline constexpr std::chrono::seconds log_busy_window{60};

// Cleans `log_path`. A conversion log that may still be written by the worker
// (the most recently modified one, and any modified within `log_busy_window`)
// is left alone. Failures to read, rewrite, archive or delete pass on; the
// working folder is restored first.
void clean_logs(const std::filesystem::path& log_path, const CleanLogsProgress& progress = {},
                const ProcessEvents& process_events = {});

namespace detail {
// The time at the end of a log's name ("vane_gui_2024-01-31T12.30.05.log"), or
// nothing when the last 19 characters before ".log" are no ISO date and time.
std::optional<std::chrono::system_clock::time_point> log_name_time(const std::string& file_name);
}  // namespace detail

}  // namespace korvane

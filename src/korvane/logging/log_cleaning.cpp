/*
 * Goes through a log folder once, deleting old GUI logs, thinning out conversion logs and
 * collecting the old ones for a zip. A file's name decides its kind and its age, while its
 * modification time only tells whether it may still be in use. Zipping waits until the loop is
 * over, and the originals are deleted after the archive call has returned.
 */
#include "korvane/logging/log_cleaning.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvane/base/file_names.h"
#include "korvane/base/log.h"
#include "korvane/storage/file_replacing.h"
#include "tarvik/errors.h"
#include "tarvik/file_operations_archive.h"
#include "tarvik/log.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Splits at every line boundary a text reader knows: \n, \r\n, \r, \v, \f,
// \x1c to \x1e, U+0085, U+2028 and U+2029 (so FFmpeg's \r progress lines part too).
std::vector<std::string_view> split_all_lines(std::string_view text) {
    // The pieces are views into the text, which must outlive them. A break at the very end adds no
    // empty last line: "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t sep = 0;
        // A \r\n pair is taken as one break of two bytes; taken singly it would put an empty line
        // between the two.
        if (c == '\r') sep = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        else if (c == '\n' || c == '\v' || c == '\f' || (c >= 0x1c && c <= 0x1e)) sep = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) sep = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            sep = 3;
        if (sep) {
            lines.push_back(text.substr(start, i - start));
            i += sep;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A failed open may leave errno at zero, so EIO stands in to keep the error code meaningful.
    if (!in) tarvik::raise_os_error(errno ? errno : EIO, fmt::format("Could not read {}", p.string()));
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) tarvik::raise_os_error(EIO, fmt::format("Could not read {}", p.string()));
    return s.str();
}

// The second prefix catches names where a year follows directly, such as
// "vane_2024-01-31T12.30.05.log"; names starting with "vane_gui" match neither.
bool is_conversion_log(const std::string& name) {
    return name.starts_with("vane_conversion") || name.starts_with("vane_2");
}

}  // namespace

namespace detail {

// Takes the last 19 characters before ".log", checks their shape, then the range of each number,
// and reads the result as local time.
std::optional<std::chrono::system_clock::time_point> log_name_time(const std::string& file_name) {
    std::string stem = file_name;
    if (stem.ends_with(".log")) stem.resize(stem.size() - 4);
    if (stem.size() < 19) return std::nullopt;
    std::string iso = stem.substr(stem.size() - 19);
    for (char& c : iso)
        if (c == '.') c = ':';
    // "YYYY-MM-DDTHH:MM:SS" (a blank may stand for the T)
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd";
    // Passing this check means each field below holds only digits, so std::stoi cannot throw on
    // it.
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char want = shape[i];
        const char c = iso[i];
        if (want == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : (want == 'T' ? (c != 'T' && c != ' ') : c != want))
            return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = std::stoi(iso.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(iso.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(iso.substr(8, 2));
    tm.tm_hour = std::stoi(iso.substr(11, 2));
    tm.tm_min = std::stoi(iso.substr(14, 2));
    tm.tm_sec = std::stoi(iso.substr(17, 2));
    // February has 29 here and the leap test below settles the rest: 2024-02-29 passes, 2023-02-29
    // does not. Without these checks mktime would quietly turn the latter into 1 March.
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = tm.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > days[tm.tm_mon] ||
        (tm.tm_mon == 1 && tm.tm_mday == 29 && !leap) || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return std::nullopt;
    // Lets mktime work out whether daylight saving applied on that date; a fixed 0 could shift
    // summer times by an hour.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

}  // namespace detail

void clean_logs(const fs::path& log_path, const CleanLogsProgress& progress, const ProcessEvents& process_events) {
    auto emit = [&](int value) {
        if (progress) progress(value);
    };
    // The listing is finished before any work starts, because the loop below deletes and replaces
    // files in this same folder.
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(log_path)) entries.push_back(e);

    // Only one conversion runs at a time and its log is the last one made, so the
    // most recently modified conversion log is the one the worker may be writing.
    std::optional<fs::file_time_type> newest;
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        // A file whose time cannot be read is just passed over in this search; the main loop
        // raises the error if it persists.
        std::error_code ec;
        if (!is_conversion_log(name) || !name.ends_with(".log")) continue;
        const auto t = e.last_write_time(ec);
        if (!ec && (!newest || t > *newest)) newest = t;
    }
    const auto now = std::chrono::system_clock::now();
    // File times are measured on their own clock, which may have another epoch than the system
    // clock, so each comparison needs its own "now".
    const auto busy_after = fs::file_time_type::clock::now() - log_busy_window;

    std::vector<std::string> to_archive;
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The loop covers the range from 0 to below 75: four entries report 0, 18, 37 and 56. An
        // empty folder never gets here, so there is no division by zero.
        emit(static_cast<int>(static_cast<double>(i) / static_cast<double>(count) * 75));
        if (process_events) process_events();
        const fs::path& path = entries[i].path();
        const std::string name = path.filename().string();
        if (!name.ends_with(".log")) continue;

        const auto when = detail::log_name_time(name);
        // A name without a readable time counts as old. With 14 days to keep, a log is old once it
        // is more than 336 hours past the time in its name.
        const bool old = !when || now - *when > std::chrono::hours(24 * log_keep_days);

        if (name.starts_with("vane_gui")) {
            if (old) {
                log().debug("Deleting " + name);
                std::error_code ec;
                // A file that has already gone is no failure, so only other errors are raised.
                if (!fs::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory)
                    tarvik::raise_os_error(ec.value(), fmt::format("Could not delete {}: {}", path.string(), ec.message()));
            }
            continue;
        }
        if (!is_conversion_log(name)) continue;

        std::error_code ec;
        const auto modified = fs::last_write_time(path, ec);
        if (ec) tarvik::raise_os_error(ec.value(), fmt::format("Could not read {}: {}", path.string(), ec.message()));
        // The test comes before the file is read, so a skipped log is neither rewritten nor
        // archived, however old its name is. Logs that share the newest time are all skipped.
        if ((newest && modified >= *newest) || modified > busy_after) continue;  // may still be written

        // Invalid bytes are dropped first, so the counts below and the rewritten file both rest on
        // valid UTF-8.
        const std::string text = tarvik::utf8::make_valid(read_bytes(path), tarvik::utf8::Invalid::drop);
        std::string kept;
        bool first = true;
        for (auto line : split_all_lines(text)) {
            if (line.find("Skipping NAL unit") != std::string_view::npos ||
                line.find("Last message repeated") != std::string_view::npos)
                continue;
            // The break goes before each kept line but the first, so the result has no break at
            // its end and every kind of break becomes \n.
            if (!first) kept += '\n';
            kept += line;
            first = false;
        }
        const std::size_t before = tarvik::utf8::count(text), after = tarvik::utf8::count(kept);
        // A rewrite must save more than 100 characters: from 5000, a result of 4899 is written and
        // one of 4900 is not.
        if (after + 100 < before) {
            log().debug(fmt::format("Compressed {} from {} characters to {}", name, before, after));
            // Replaced in one step, so a failure never leaves half a log.
            write_file_replacing(path, kept);
        }
        // This follows the rewrite, so the zip gets the shortened text.
        if (old) {
            log().debug("Adding " + name + " to be compress");
            to_archive.push_back(name);
        }
    }

    if (!to_archive.empty()) {
        const fs::path zip = fs::absolute(log_path) / ("vane_conversion_logs_" + file_date() + ".zip");
        const std::vector<fs::path> names(to_archive.begin(), to_archive.end());
        // Bare entry names, read from the log folder: the process's working
        // folder, which other threads rely on, is never changed.
        tarvik::archive(names, {.name = zip, .base = log_path});
        emit(95);
        // If archiving throws, this loop is never reached and the originals all stay in the
        // folder.
        for (const auto& n : to_archive) {
            std::error_code ec;
            if (!fs::remove(log_path / n, ec) && ec)
                tarvik::raise_os_error(ec.value(), fmt::format("Could not delete {}: {}", (log_path / n).string(), ec.message()));
        }
    }
    // Also reached when there was nothing to archive; an exception on the way skips it.
    emit(100);
}

}  // namespace korvane

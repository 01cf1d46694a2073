// Size- and time-rotating file handlers.

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <system_error>

#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik::logging {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

namespace {

FileHandlerOptions appending(FileHandlerOptions o, std::int64_t max_bytes) {
    // A size-rotating file is always appended to, so that opening never truncates it.
    if (max_bytes > 0) o.mode = "a";
    return o;
}

// Appends to the whole name instead of replacing the extension, so app.log with suffix 1 becomes
// app.log.1.
fs::path with_suffix(const fs::path& p, const std::string& suffix) {
    fs::path out = p;
    out += "." + suffix;
    return out;
}

// Uses localtime_r, which fills the caller's own struct, because localtime shares one static
// result between threads.
std::tm local_tm(TimePoint t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm out{};
    localtime_r(&s, &out);
    return out;
}

// mktime normalizes fields that are out of range, which the rollover arithmetic relies on: day 32
// of January becomes 1 February. It also writes to its argument, hence the copy.
TimePoint from_local(std::tm tm) {
    tm.tm_isdst = -1;  // let the calendar decide, so days stay days across summer time
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// "%Y-%m-%d_%H" -> "dddd-dd-dd_dd": digits where the fields are, the rest literal.
std::string suffix_shape(const std::string& format) {
    std::string shape;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only %Y stands for four digits; any other field counts as two. A % at the very end is
        // copied as it is.
        if (format[i] == '%' && i + 1 < format.size()) {
            shape += format[i + 1] == 'Y' ? "dddd" : "dd";
            ++i;
        } else {
            shape += format[i];
        }
    }
    return shape;
}

bool matches_shape(std::string_view s, std::string_view shape) {
    // Lengths must agree exactly, so a name with something after the stamp, such as an added .gz,
    // does not match.
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (shape[i] == 'd') {
            if (s[i] < '0' || s[i] > '9') return false;
        } else if (s[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

void append_file(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    out << in.rdbuf();
    if (!out) throw std::runtime_error("could not append " + from.string() + " to " + to.string());
}

}  // namespace

// ---------------------------------------------------------------- size rotation

RotatingFileHandler::RotatingFileHandler(const fs::path& path, std::int64_t max_bytes, int backup_count,
                                         FileHandlerOptions options)
    : FileHandler(path, appending(std::move(options), max_bytes)), max_bytes_(max_bytes), backup_count_(backup_count) {}

// Moves the file aside when the coming line would bring it to the limit. Both the limit and the
// backup count must be positive, otherwise the file just grows.
void RotatingFileHandler::before_write(const LogRecord&, const std::string& line) {
    if (max_bytes_ <= 0 || backup_count_ <= 0) return;
    if (!file_) open_stream();
    // A file opened for appending may report position 0 until the first write, so the position is
    // moved to the end to learn the real size. A stream that cannot seek is never rotated.
    if (std::fseek(file_, 0, SEEK_END) != 0) return;
    const long pos = std::ftell(file_);
    // An empty file is kept even when one record alone exceeds the limit.
    if (pos <= 0 || pos + static_cast<std::int64_t>(line.size()) + 1 < max_bytes_) return;
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec)) return;  // devices and pipes are never moved
    // The stream is closed before the renames, since an open one would keep writing to the moved
    // file. Clearing the pointer makes the next use open a new file even if a rename below throws.
    std::fclose(file_);
    file_ = nullptr;
    // Works from the oldest number down so that each move lands in a free slot. With three
    // backups, .2 replaces .3, then .1 becomes .2, and finally the live file becomes .1. Going
    // upward would overwrite .2 before it had been moved. With one backup the loop does not run.
    for (int i = backup_count_ - 1; i >= 1; --i) {
        const fs::path src = with_suffix(path_, std::to_string(i));
        const fs::path dst = with_suffix(path_, std::to_string(i + 1));
        if (fs::exists(src, ec)) {
            fs::remove(dst, ec);
            fs::rename(src, dst);
        }
    }
    const fs::path first = with_suffix(path_, "1");
    fs::remove(first, ec);
    fs::rename(path_, first);
    // emit() opens the new file.
}

// ---------------------------------------------------------------- time rotation

TimedRotatingFileHandler::TimedRotatingFileHandler(const fs::path& path, std::string when, int interval,
                                                   int backup_count, FileHandlerOptions options)
    : FileHandler(path, std::move(options)), interval_(interval), backup_count_(backup_count) {
    // The unit name is matched in any letter case. Each suffix runs from year down to the unit's
    // own precision with fixed-width fields, so sorting backup names as text also sorts them by
    // time; files_to_delete depends on this.
    const std::string w = text::lower_ascii(when);
    if (w == "s") {
        unit_ = Unit::Seconds;
        suffix_format_ = "%Y-%m-%d_%H-%M-%S";
    } else if (w == "m") {
        unit_ = Unit::Minutes;
        suffix_format_ = "%Y-%m-%d_%H-%M";
    } else if (w == "h") {
        unit_ = Unit::Hours;
        suffix_format_ = "%Y-%m-%d_%H";
    } else if (w == "d") {
        unit_ = Unit::Days;
        suffix_format_ = "%Y-%m-%d";
    } else if (w == "midnight") {
        unit_ = Unit::Midnight;
        suffix_format_ = "%Y-%m-%d";
    } else if (!w.empty() && w[0] == 'w') {
        if (w.size() != 2)
            throw ValueError(
                fmt::format("You must specify a day for weekly rollover from 0 to 6 (0 is Monday): {}", when));
        if (w[1] < '0' || w[1] > '6') throw ValueError(fmt::format("Invalid day specified for weekly rollover: {}", when));
        unit_ = Unit::Weekly;
        // The digit counts from Monday as 0, so w2 means Wednesday. compute_rollover converts the
        // C library's count, which starts on Sunday, to match.
        weekday_ = w[1] - '0';
        suffix_format_ = "%Y-%m-%d";
    } else {
        throw ValueError(fmt::format("Invalid rollover interval specified: {}", when));
    }
    // A zero or negative interval would never move past the present.
    if (interval_ < 1) throw ValueError(fmt::format("Invalid rollover interval count: {}", interval));

    // A file with content started when it was last written; a new one now.
    TimePoint base = now();
    std::error_code ec;
    // On failure file_size returns the largest possible value, which passes the test for content,
    // so the error code is checked after it.
    if (fs::exists(path_, ec) && fs::file_size(path_, ec) > 0 && !ec) {
        auto written = fs::last_write_time(path_, ec);
        if (!ec)
            base = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(written));
    }
    // The result may already lie in the past: with an hourly interval and a file last written at
    // 10:20, the rollover was due at 11:20, and a program started at 12:00 rotates on its first
    // record.
    rollover_at_ = compute_rollover(base);
}

TimePoint TimedRotatingFileHandler::rollover_at() const {
    // Takes the lock because the value changes at each rollover.
    std::lock_guard lock(mutex_);
    return rollover_at_;
}

// Seconds to Days add a fixed length to the given moment, so Days means 24 hours from then, not a
// calendar day. Midnight and Weekly step through the local calendar and land on the start of a
// day, even where summer time makes a day 23 or 25 hours long.
TimePoint TimedRotatingFileHandler::compute_rollover(TimePoint from) const {
    using std::chrono::seconds;
    switch (unit_) {
        case Unit::Seconds: return from + seconds(interval_);
        // The LL factor makes the product 64 bits wide, so a large interval does not overflow an
        // int.
        case Unit::Minutes: return from + seconds(60LL * interval_);
        case Unit::Hours: return from + seconds(3600LL * interval_);
        case Unit::Days: return from + seconds(86400LL * interval_);
        case Unit::Midnight: {
            std::tm tm = local_tm(from);
            tm.tm_mday += interval_;
            tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
            return from_local(tm);
        }
        case Unit::Weekly: {
            std::tm tm = local_tm(from);
            const int today = (tm.tm_wday + 6) % 7;  // 0 is Monday
            // Days until the wanted weekday, kept from going negative by the added 7. From Friday
            // (4) to Wednesday (2) it is (2 - 4 + 7) % 7 = 5.
            int days = (weekday_ - today + 7) % 7;
            if (days == 0) days = 7;  // today's start has passed already
            // A longer interval adds whole weeks to the first matching day: with an interval of 2,
            // those 5 days become 12.
            tm.tm_mday += days + 7 * (interval_ - 1);
            tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
            return from_local(tm);
        }
    }
    return from;
}

// Steps back one full interval from a rollover to find the start of the period it closes, which
// names the backup. A midnight rollover on Tuesday with interval 1 gives Monday.
TimePoint TimedRotatingFileHandler::period_start(TimePoint rollover) const {
    using std::chrono::seconds;
    switch (unit_) {
        case Unit::Seconds: return rollover - seconds(interval_);
        case Unit::Minutes: return rollover - seconds(60LL * interval_);
        case Unit::Hours: return rollover - seconds(3600LL * interval_);
        case Unit::Days: return rollover - seconds(86400LL * interval_);
        case Unit::Midnight:
        case Unit::Weekly: {
            std::tm tm = local_tm(rollover);
            tm.tm_mday -= unit_ == Unit::Weekly ? 7 * interval_ : interval_;
            return from_local(tm);
        }
    }
    return rollover;
}

void TimedRotatingFileHandler::before_write(const LogRecord&, const std::string&) {
    const TimePoint t = now();
    // The clock is looked at only when a record arrives, so a quiet log keeps its file past the
    // due time.
    if (t >= rollover_at_) do_rollover(t);
}

void TimedRotatingFileHandler::do_rollover(TimePoint t) {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // Whatever happens below, the next period starts now, so a failing move is not retried per record.
    const TimePoint start = period_start(rollover_at_);
    // The old due time had to be read first, as it names the backup. The new one counts from the
    // present and skips idle periods: with an hourly interval, a rollover due at 11:00 but reached
    // at 14:20 labels the backup with hour 10 and sets the next one for 15:20.
    rollover_at_ = compute_rollover(t);

    const std::tm tm = local_tm(start);
    // The longest suffix format yields 19 characters, well within this buffer.
    char buf[64];
    std::strftime(buf, sizeof buf, suffix_format_.c_str(), &tm);
    // Names use local time, so when clocks go back two hourly periods can share one name; the
    // merge below covers that.
    const fs::path dest = with_suffix(path_, buf);
    std::error_code ec;
    if (fs::exists(path_, ec)) {
        // A backup of the same period is added to, never replaced.
        if (fs::exists(dest, ec)) {
            // Appending comes before removing, so an exception from the append leaves the live
            // file in place.
            append_file(path_, dest);
            fs::remove(path_);
        } else {
            fs::rename(path_, dest);
        }
    }
    // A count of 0 keeps all backups. The test is needed because files_to_delete would list every
    // one of them for 0.
    if (backup_count_ > 0)
        for (const auto& old : files_to_delete()) fs::remove(old, ec);
    // emit() opens the new file.
}

// Lists the backups beyond the count to keep, oldest first. A name must be the log's own name, a
// dot and a stamp of the right shape, so neighbours such as app.log.1 or app.log.old are left
// alone.
std::vector<fs::path> TimedRotatingFileHandler::files_to_delete() const {
    const std::string prefix = path_.filename().string() + ".";
    const std::string shape = suffix_shape(suffix_format_);
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(path_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            matches_shape(std::string_view(name).substr(prefix.size()), shape))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    if (found.size() <= static_cast<std::size_t>(backup_count_)) return {};
    // Sorting put the oldest first, so cutting the tail spares the newest. With 5 found and 3 to
    // keep, the first 2 remain in the list and are deleted by the caller.
    found.resize(found.size() - static_cast<std::size_t>(backup_count_));
    return found;
}

}  // namespace tarvik::logging

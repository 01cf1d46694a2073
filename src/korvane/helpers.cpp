/*
 * Gathers small helpers used across the program: locations of packaged files, style and link
 * texts, environment switches, file name cleaning, time conversion, path escaping for FFmpeg
 * filters and the Windows sleep control. Most are independent of each other. Locations and the
 * environment-based mode are worked out on first use and then kept, so later changes to the
 * working folder or the environment do not reach them. Functions that depend on the system take
 * the platform as an argument, and bad time input is logged and given a fallback value instead of
 * an exception.
 */
#include "korvane/helpers.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <typeinfo>

#include "korvane/language.h"
#include "korvane/models/record.h"
#include "korvane/paths.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

tarvik::logging::Logger& log() { return tarvik::logging::get_logger("korvane"); }

// The search goes on behind the inserted text, so a replacement may contain the searched text, as
// when one backslash becomes two. The searched text must not be empty, or the loop would never
// end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

// Links are resolved first, so the parent is that of the real data folder. If resolving fails, the
// unresolved path is used.
fs::path package_dir() {
    std::error_code ec;
    auto real = fs::weakly_canonical(app_data_dir(), ec);
    return (ec ? app_data_dir() : real).parent_path();
}

}  // namespace

// --- packaged data locations ------------------------------------------------------

const fs::path& main_icon() {
    // Looked up on the first call and kept, so callers may hold the reference. The other locations
    // below work the same way.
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
// One folder above the package, where the previous function looks in the package folder itself.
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

// True when a real data folder lies beside the executable. A symbolic link of that name does not
// count, and neither does a failed lookup.
bool packaged() {
    static const bool value = [] {
        std::error_code ec;
        const auto beside = executable_dir() / "data";
        return fs::is_directory(beside, ec) && !fs::is_symlink(beside, ec);
    }();
    return value;
}

// The working folder is read once, at the first call. If it can't be read, the path is empty.
const fs::path& base_path() {
    static const fs::path p = [] {
        if (packaged()) return executable_dir();
        std::error_code ec;
        return fs::current_path(ec);
    }();
    return p;
}

// --- style texts --------------------------------------------------------------------

std::string group_box_style(std::string_view pt, std::string_view pb, std::string_view mt, std::string_view mb,
                            std::string_view bb) {
    // Doubled braces stand for single ones in the format text. The bottom margin comes before the
    // top one there, so the arguments are passed in that order and not in the order of the
    // parameters.
    return fmt::format(
        "QGroupBox{{padding-top: {}; padding-bottom: {}; margin-bottom: {}; margin-top: {}; border: none; "
        "border-bottom: {}; border-radius: 0; }}",
        pt, pb, mb, mt, bb);
}

// Gives the bare red, green and blue numbers, for the caller to put into a colour expression.
std::string get_text_color(std::string_view theme) {
    return tarvik::text::lower_ascii(theme) == "dark" ? "255, 255, 255" : "0, 0, 0";
}

std::string link(std::string_view url, std::string_view text, std::string_view theme) {
    const auto t = tarvik::text::lower_ascii(theme);
    const std::string_view color = (t == "dark" || t == "rezu") ? "#afccd5" : "black";
    // The address goes into an attribute: keep a quote or bracket in it from ending the tag.
    std::string href;
    // The ampersand is replaced as well, so "?a=1&b=2" is written as "?a=1&amp;b=2" and reads back
    // unchanged.
    for (char c : url) {
        switch (c) {
            case '&': href += "&amp;"; break;
            case '"': href += "&quot;"; break;
            case '<': href += "&lt;"; break;
            case '>': href += "&gt;"; break;
            default: href += c;
        }
    }
    return fmt::format("<a href=\"{}\" style=\"color: {}\" >{}</a>", href, color, text);
}

// --- environment, dates, names --------------------------------------------------------

std::string file_date() {
    // Local time, with points between hours, minutes and seconds because Windows forbids colons in
    // file names: 14:07:09 is written as 14.07.09.
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#if defined(_WIN32)
    // The Windows function takes its arguments in the opposite order to the POSIX one.
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H.%M.%S", &tm);
    return buf;
}

// An unset variable is false, and so is any text outside the list, such as "0" or an empty value.
// Case does not matter.
bool get_bool_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return false;
    const std::string s = tarvik::text::lower_ascii(v);
    return s == "1" || s == "on" || s == "yes" || s == "true" || s == "t";
}

bool devmode() {
    static const bool value = get_bool_env("DEVMODE");
    return value;
}

namespace {

// Takes an unsigned char so that bytes from 0x80 up are not seen as negative and dropped as
// control characters; the parts of a UTF-8 letter pass through.
bool forbidden_in_name(unsigned char c, tarvik::Platform p) {
    if (c < 0x20 || c == 0x7f) return true;
    if (c == '/') return true;
    if (tarvik::is_windows(p)) {
        static constexpr std::string_view bad = "<>:\"|?*\\";
        return bad.find(static_cast<char>(c)) != std::string_view::npos;
    }
    return false;
}

// Windows reserves device names with an extension too, so only the text before the first point is
// compared: "nul.txt" is tested as "NUL". Without a point the whole name is taken.
bool reserved_windows_name(std::string_view name) {
    auto dot = name.find('.');
    const std::string stem = tarvik::text::upper_ascii(name.substr(0, dot));
    static const std::array<std::string_view, 22> reserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return std::find(reserved.begin(), reserved.end(), stem) != reserved.end();
}

}  // namespace

// Drops forbidden characters instead of replacing them, so the result can be empty. On Windows,
// trailing points and blanks go before the test for reserved names: "con. " becomes "con" and then
// "con_".
std::string sanitize_filename(std::string_view name, tarvik::Platform p) {
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name)
        if (!forbidden_in_name(c, p)) out += static_cast<char>(c);
    if (tarvik::is_windows(p)) {
        while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
        if (!out.empty() && reserved_windows_name(out)) out += '_';
    }
    return out;
}

// Cleans a path piece by piece and leaves the separators as they are. On Windows "C:\a?\b" becomes
// "C:\a\b". Elsewhere a backslash is an ordinary character of a name.
std::string sanitize(const fs::path& path, tarvik::Platform p) {
    const std::string text = path.string();
    const bool win = tarvik::is_windows(p);
    std::string out;
    size_t i = 0;
    // The drive prefix is copied first, because the cleaning would remove its colon.
    if (win && text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        out = text.substr(0, 2);
        i = 2;
    }
    std::string component;
    auto flush = [&] {
        // These two are steps in the path and not names; the Windows rule against trailing points
        // would erase them.
        if (component == "." || component == "..") out += component;
        else out += sanitize_filename(component, p);
        component.clear();
    };
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '/' || (win && c == '\\')) {
            flush();
            out += c;
        } else {
            component += c;
        }
    }
    // The last piece has no separator behind it to trigger the flush.
    flush();
    return out;
}

// --- time texts ---------------------------------------------------------------------------

namespace {

// A decimal number as a whole text ("90", "-1.5", "1e3"), blanks around allowed.
std::optional<double> plain_number(std::string_view s) {
    s = tarvik::text::strip(s);
    // from_chars does not accept a leading plus, so it is removed here. A second sign is refused,
    // or "+-5" would be read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to be used up, so "1:30" is refused although it starts with a number. The
    // finite test keeps out "inf" and "nan", which from_chars accepts.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Reads plain seconds or a clock text. "90." loses its point and gives 90 directly. "1:02:03.5" is
// split at the point: 0.5, then 3, 2 times 60 and 1 times 3600, together 3723.5. With more than
// one point, the text after the first is ignored, so "1:02.5.2" gives 62.
double time_to_number(std::string_view text) {
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (auto v = plain_number(text)) return *v;

    const auto first_point = text.find('.');
    const std::string_view base = text.substr(0, first_point);
    double total = 0;
    if (first_point != std::string_view::npos) {
        const std::string_view rest = text.substr(first_point + 1);
        if (rest.find('.') == std::string_view::npos) {
            // One point: the digits after it are the decimal fraction ("05" = 0.05).
            const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
                return std::isdigit(c);
            });
            // A bad fraction rejects the whole text, so "1:02.x" gives 0, unlike a bad piece
            // before the point, which keeps what was already added.
            if (!digits) {
                log().info(t("bad micro value"));
                return 0;
            }
            total = *plain_number("0." + std::string(rest));
        }
    }

    // Seconds, minutes, hours... from the right. A bad piece ends the reading:
    // what stands left of it has lost its place and counts nothing either.
    double weight = 1;
    std::string_view remaining = base;
    while (true) {
        const auto colon = remaining.rfind(':');
        const std::string_view piece =
            colon == std::string_view::npos ? remaining : remaining.substr(colon + 1);
        const auto value = records::parse_whole(piece);
        // For "1:x:03" the 3 seconds are already counted when "x" stops the loop, so the result is
        // 3.
        if (!value) {
            log().info(fmt::format("{}: {}", t("Not a valid int for time conversion"), piece));
            break;
        }
        total += static_cast<double>(*value) * weight;
        weight *= 60;
        if (colon == std::string_view::npos) break;
        remaining = remaining.substr(0, colon);
    }
    return total;
}

namespace detail {

// Writes days only when there are some, and cuts off fractions of a second. Minus one second is
// floored to day -1, with 86399 seconds left, and reads "-1 day, 23:59:59".
std::string timedelta_text(std::chrono::microseconds d) {
    constexpr long long us_per_day = 86'400'000'000LL;
    const long long us = d.count();
    long long days = us / us_per_day;
    if (us % us_per_day < 0) --days;  // floor, so the rest is never negative
    const long long seconds = (us - days * us_per_day) / 1'000'000;
    std::string text = fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (days != 0) text = fmt::format("{} {}, {}", days, (days == 1 || days == -1) ? "day" : "days", text);
    return text;
}

}  // namespace detail

namespace {

std::string type_name(const std::any& value) {
    if (!value.has_value()) return "nothing";
    const char* mangled = value.type().name();
    int status = 0;
    // The demangled name is allocated with malloc, so it is released with free and not delete. If
    // demangling fails, the raw name is returned.
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

template <class D>
bool held(const std::any& value, std::string& out) {
    // The pointer form of any_cast gives null for another type, where the reference form would
    // throw.
    if (const auto* d = std::any_cast<D>(&value)) {
        out = timedelta_to_str(*d);
        return true;
    }
    return false;
}

}  // namespace

// any_cast matches exact types and does not convert between durations, so each accepted type is
// listed. The clock durations can be the same type as an earlier entry, which only repeats a test.
// An empty or foreign value is logged and gives "N/A".
std::string timedelta_to_str(const std::any& value) {
    using namespace std::chrono;
    std::string out;
    if (held<nanoseconds>(value, out) || held<microseconds>(value, out) || held<milliseconds>(value, out) ||
        held<seconds>(value, out) || held<minutes>(value, out) || held<hours>(value, out) ||
        held<days>(value, out) || held<duration<double>>(value, out) ||
        held<system_clock::duration>(value, out) || held<steady_clock::duration>(value, out))
        return out;
    log().warning("Wanted timedelta found but found " + type_name(value));
    return "N/A";
}

// --- paths in command lines -------------------------------------------------------------

std::string clean_file_string(const fs::path& path) {
    // Blanks around the text go first, so that quotes behind them can be reached. Blanks within
    // the quotes stay.
    return std::string(tarvik::text::strip(tarvik::text::strip(path.string()), "'\""));
}

std::string quoted_path(const fs::path& path) {
    // A blank inside the text (even among its first characters, as in "/a b/x.srt")
    // belongs to a folder or file name and stays; blanks at the ends are trimmed here.
    std::string s(tarvik::text::strip(path.string()));
    // Backslashes are doubled before the other steps add their own, which must not be doubled
    // again. "C:\a" becomes "C:\\a" here and "C\:\\a" after the colon step.
    replace_all(s, "\\", "\\\\");
    replace_all(s, ":", "\\:");
    // Ends the quoted stretch, adds a quote behind three backslashes and opens a new stretch, so
    // the text is meant to stand between single quotes.
    replace_all(s, "'", "'\\\\\\''");
    std::erase(s, '\r');
    std::erase(s, '\n');
    return s;
}

// --- keep-awake ---------------------------------------------------------------------------

void prevent_sleep_mode(tarvik::Platform p, ExecutionStateSetter set) {
    // Other systems are left alone and the setter is not called. An exception from it is logged,
    // so that a conversion goes on without the request.
    if (!tarvik::is_windows(p)) return;
    try {
        set(platform::es_continuous | platform::es_system_required);
        log().debug("System has been asked to not sleep");
    } catch (...) {
        log().exception("Could not prevent system from possibly going to sleep during conversion");
    }
}

// The continuous flag alone clears the system request made above. Windows keeps this state per
// thread, so both calls belong on the same one.
void allow_sleep_mode(tarvik::Platform p, ExecutionStateSetter set) {
    if (!tarvik::is_windows(p)) return;
    try {
        set(platform::es_continuous);
        log().debug("System has been allowed to enter sleep mode again");
    } catch (...) {
        log().exception("Could not allow system to resume sleep mode");
    }
}

}  // namespace korvane

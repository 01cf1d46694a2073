/*
 * Builds time stamps for file names and removes what a platform does not allow in a name. The path
 * version cuts its text at separators, passes each component through the single-name version and
 * puts the separators back. The platform is a parameter, so the Windows rules can be applied on
 * another system.
 */
#include "korvane/base/file_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>

#include "tarvik/string_manipulation_text.h"

namespace korvane {

std::string file_date() {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[32];
    // Dots stand between the time fields because Windows forbids colons in names.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H.%M.%S", &tm);
    return buf;
}

namespace {

bool forbidden_in_name(unsigned char c, tarvik::Platform p) {
    if (c < 0x20 || c == 0x7f) return true;
    if (c == '/') return true;
    if (tarvik::is_windows(p)) {
        static constexpr std::string_view bad = "<>:\"|?*\\";
        return bad.find(static_cast<char>(c)) != std::string_view::npos;
    }
    return false;
}

bool reserved_windows_name(std::string_view name) {
    // Cuts at the first dot, so con.tar.gz gives CON; without a dot, npos keeps the whole name.
    auto dot = name.find('.');
    const std::string stem = tarvik::text::upper_ascii(name.substr(0, dot));
    static const std::array<std::string_view, 22> reserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return std::find(reserved.begin(), reserved.end(), stem) != reserved.end();
}

}  // namespace

std::string sanitize_filename(std::string_view name, tarvik::Platform p) {
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name)
        if (!forbidden_in_name(c, p)) out += static_cast<char>(c);
    if (tarvik::is_windows(p)) {
        while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
        // Runs after the trim, so "NUL. " is first cut to NUL and then becomes NUL_.
        if (!out.empty() && reserved_windows_name(out)) out += '_';
    }
    return out;
}

std::string sanitize(const std::filesystem::path& path, tarvik::Platform p) {
    const std::string text = path.string();
    const bool win = tarvik::is_windows(p);
    std::string out;
    size_t i = 0;
    // The drive is copied ahead of the loop because its colon would be removed as forbidden.
    if (win && text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        out = text.substr(0, 2);
        i = 2;
    }
    std::string component;
    auto flush = [&] {
        // On Windows the trailing-dot trim would erase these two.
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
    // The last component has no separator after it to trigger the flush.
    flush();
    return out;
}

}  // namespace korvane

#include "korvane/base/path_texts.h"

#include <algorithm>
#include <system_error>

#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

std::string file_identity(const fs::path& file, tarvik::Platform p) {
    const bool windows = tarvik::is_windows(p);
    std::string text = file.generic_string();
    if (windows) std::replace(text.begin(), text.end(), '\\', '/');
    fs::path whole(text);
    // Another platform's names (a test's) cannot be made absolute here; they are compared as written.
    if (p == tarvik::current_platform) {
        std::error_code ec;
        fs::path absolute = fs::absolute(whole, ec);
        if (!ec) whole = std::move(absolute);
    }
    text = whole.lexically_normal().generic_string();
    return windows ? tarvik::text::lower_ascii(text) : text;
}

bool same_file(const fs::path& a, const fs::path& b, tarvik::Platform p) {
    return file_identity(a, p) == file_identity(b, p);
}

std::string without_trailing_separators(std::string folder) {
    const bool had = !folder.empty();
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // The root folder keeps its one separator, else the output would land in the current folder.
    if (folder.empty() && had) folder = std::string(1, static_cast<char>(fs::path::preferred_separator));
    return folder;
}

}  // namespace korvane

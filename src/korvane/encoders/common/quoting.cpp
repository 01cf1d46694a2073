#include "korvane/encoders/common/quoting.h"

#include <algorithm>

#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += "\"'\"'\"";
        else
            out += c;
    }
    out += '"';
}

std::string quote_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

std::string quote_word(std::string_view text) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_.,:+-/=@%").find(c) != std::string_view::npos;
    };
    if (text.empty() || !std::all_of(text.begin(), text.end(), plain)) return quote_text(text);
    return std::string(text);
}

std::string clean_file_string(const std::filesystem::path& path) {
    return std::string(tarvik::text::strip(tarvik::text::strip(path.string()), "'\""));
}

std::string quoted_path(const std::filesystem::path& path) {
    // A blank inside the text (even among its first characters, as in "/a b/x.srt")
    // belongs to a folder or file name and stays; blanks at the ends are trimmed here.
    std::string s(tarvik::text::strip(path.string()));
    replace_all(s, "\\", "\\\\");
    replace_all(s, ":", "\\:");
    replace_all(s, "'", "'\\\\\\''");
    std::erase(s, '\r');
    std::erase(s, '\n');
    return s;
}

}  // namespace korvane

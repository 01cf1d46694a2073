#include "korvane/encoders/common/quoting.h"

#include <algorithm>

namespace korvane {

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

}  // namespace korvane

#include "korvane/encoders/common/quoting.h"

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

}  // namespace korvane

#include "korvane/widgets/common/style_texts.h"

#include <fmt/format.h>

#include "tarvik/string_manipulation_text.h"

namespace korvane {

std::string group_box_style(std::string_view pt, std::string_view pb, std::string_view mt, std::string_view mb,
                            std::string_view bb) {
    return fmt::format(
        "QGroupBox{{padding-top: {}; padding-bottom: {}; margin-bottom: {}; margin-top: {}; border: none; "
        "border-bottom: {}; border-radius: 0; }}",
        pt, pb, mb, mt, bb);
}

std::string_view disabled_field_color(std::string_view theme) {
    const auto t = tarvik::text::lower_ascii(theme);
    if (t == "rezu") return "#5a5e64";
    if (t == "dark") return "#76797c";
    if (t == "light") return "#a0a3a6";
    return {};
}

// A disabled field lies flat on what is behind it, where an enabled one is a
// filled #707070 (3.3:1 on the window), and its grey text reads at 2.5:1.
std::string rezu_disabled_field() {
    return fmt::format(
        "QLineEdit:disabled{{ background-color: transparent; color: {0}; }}"
        "QTextEdit:disabled{{ background-color: transparent; color: {0}; }}",
        disabled_field_color("rezu"));
}

std::string get_text_color(std::string_view theme) {
    return tarvik::text::lower_ascii(theme) == "dark" ? "255, 255, 255" : "0, 0, 0";
}

namespace {

// Keeps a quote or bracket from ending the tag or the attribute it stands in.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string link(std::string_view url, std::string_view text, std::string_view theme) {
    const auto t = tarvik::text::lower_ascii(theme);
    const std::string_view color = (t == "dark" || t == "rezu") ? "#afccd5" : "black";
    return fmt::format("<a href=\"{}\" style=\"color: {}\" >{}</a>", escaped(url), color, text);
}

std::string linked(std::string_view url, std::string_view text, std::string_view theme) {
    return url.empty() ? escaped(text) : link(url, text, theme);
}

}  // namespace korvane

#include "korvane/base/stored_files.h"

#include <fmt/format.h>

namespace korvane {

namespace {

bool forbidden(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

}  // namespace

std::optional<std::string> forbidden_control_byte(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && !forbidden(static_cast<unsigned char>(text[at]))) ++at;
    if (at == text.size()) return std::nullopt;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return fmt::format("a control character (byte 0x{:02X}) at line {}, column {}", static_cast<unsigned char>(text[at]),
                       line, at - line_start + 1);
}

}  // namespace korvane

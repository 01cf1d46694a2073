#pragma once
// Pieces the probing module reads tool outputs and probe maps with. Internal to vane.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::vane_detail {

using tarvik::text::split_lines;
using tarvik::text::strip;

// Pieces between single blanks (two blanks give an empty piece); at most
// `max_splits` splits when it is not negative, the rest staying in the last piece.
inline std::vector<std::string_view> split_at_blank(std::string_view text, int max_splits = -1) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (max_splits < 0 || static_cast<int>(pieces.size()) < max_splits) {
        const auto blank = text.find(' ', start);
        if (blank == std::string_view::npos) break;
        pieces.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The last piece after a blank, when there is a blank.
inline std::optional<std::string_view> after_last_blank(std::string_view text) {
    const auto blank = text.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return text.substr(blank + 1);
}

// --- probe maps ----------------------------------------------------------------

inline const ordered_json* member(const ordered_json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// A whole number stored as a number or as a text of digits ("8", "-90").
inline std::optional<long long> whole_value(const ordered_json* v) {
    return v ? records::whole_value(*v) : std::nullopt;
}

// A text value as it stands, any other value as JSON; empty when missing.
inline std::string text_value(const ordered_json* v) {
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get<std::string>();
    return v->dump();
}

}  // namespace korvane::vane_detail

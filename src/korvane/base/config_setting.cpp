#include "korvane/base/config_setting.h"

#include <optional>

namespace korvane {

namespace {

using Outcome = TopLevelSetting::Outcome;

struct Unsure {};

bool is_space(char c) { return c == ' '; }

// `s` without its blanks around and a trailing comment ("  # ...").
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || is_space(s[i - 1]))) {
            s = s.substr(0, i);
            break;
        }
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A quoted scalar that starts the view and closes on its line, with nothing
// but a comment after it; escapes are left to the YAML reader.
std::string quoted_scalar(std::string_view s, std::size_t& end) {
    const char quote = s.front();
    const auto close = s.find(quote, 1);
    if (close == std::string_view::npos) throw Unsure{};
    const std::string_view inner = s.substr(1, close - 1);
    if (quote == '"' && inner.find('\\') != std::string_view::npos) throw Unsure{};
    if (quote == '\'' && close + 1 < s.size() && s[close + 1] == '\'') throw Unsure{};
    end = close + 1;
    return std::string(inner);
}

// The key of a top-level key line, and where its ':' stands.
std::string key_of(std::string_view line, std::size_t& colon) {
    const char c = line.front();
    if (c == '"' || c == '\'') {
        std::size_t end = 0;
        std::string key = quoted_scalar(line, end);
        if (end >= line.size() || line[end] != ':') throw Unsure{};
        colon = end;
        return key;
    }
    // Indicators, directives and document markers that a plain key cannot start with.
    if (std::string_view("-?:,[]{}#&*!|>%@`").find(c) != std::string_view::npos) throw Unsure{};
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && i > 0 && is_space(line[i - 1])) throw Unsure{};
        if (line[i] == ':' && (i + 1 == line.size() || is_space(line[i + 1]))) {
            std::string_view key = line.substr(0, i);
            if (key.empty() || is_space(key.back())) throw Unsure{};
            colon = i;
            return std::string(key);
        }
    }
    throw Unsure{};  // a line of the top level that is no key
}

bool null_word(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// The value after a key's ": " on its line; `continued` tells whether the
// next line is indented (a nested value, or a plain scalar going on there).
std::optional<std::string> scalar_value(std::string_view rest, bool continued, bool& quoted) {
    const std::string_view value = trimmed(rest);
    if (value.empty()) {
        if (continued) throw Unsure{};
        return std::nullopt;  // null
    }
    if (continued) throw Unsure{};
    const char c = value.front();
    if (c == '"' || c == '\'') {
        std::size_t end = 0;
        std::string text = quoted_scalar(value, end);
        if (end != value.size()) throw Unsure{};
        quoted = true;
        return text;
    }
    if (std::string_view("[]{}&*!|>%@`,?-").find(c) != std::string_view::npos) throw Unsure{};
    if (value.find(": ") != std::string_view::npos || value.back() == ':') throw Unsure{};
    if (null_word(value)) return std::nullopt;
    return std::string(value);
}

// Checks a value that is skipped: one that starts a quoted text or a flow
// collection must end on its line, or the lines after it are not its own.
void skipped_value(std::string_view rest) {
    const std::string_view value = trimmed(rest);
    if (value.empty()) return;
    const char c = value.front();
    if (c == '"' || c == '\'') {
        if (c == '"' && value.find('\\') != std::string_view::npos) throw Unsure{};
        std::size_t end = 0;
        quoted_scalar(value, end);
        if (end != value.size()) throw Unsure{};
    } else if (c == '[' || c == '{') {
        if (value != "[]" && value != "{}") throw Unsure{};
    }
}

TopLevelSetting read(std::string_view text, std::string_view wanted) {
    std::optional<std::string> found;
    bool seen = false;
    bool any_key = false;
    bool quoted = false;
    std::size_t pos = 0;
    auto line_at = [&](std::size_t from) {
        const auto end = text.find('\n', from);
        return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    };
    while (pos < text.size()) {
        const std::string_view line = line_at(pos);
        const std::size_t next = pos + line.size() + 1;
        pos = next;
        if (line.find('\r') != std::string_view::npos || line.find('\t') != std::string_view::npos) throw Unsure{};
        if (line.empty() || line.front() == ' ' || line.front() == '#') continue;  // inside a value, or no content
        if (line.starts_with("---") || line.starts_with("...")) throw Unsure{};
        std::size_t colon = 0;
        const std::string key = key_of(line, colon);
        any_key = true;
        const std::string_view rest = line.substr(colon + 1);
        // A merge key may bring the wanted key of its own.
        if (key == "<<") throw Unsure{};
        if (key != wanted) {
            skipped_value(rest);
            continue;
        }
        // A key given twice is read differently by different readers.
        if (seen) throw Unsure{};
        seen = true;
        bool continued = false;
        for (std::size_t p = next; p < text.size();) {
            const std::string_view after = line_at(p);
            const std::string_view content = trimmed(after);
            if (!content.empty()) {
                continued = after.front() == ' ';
                break;
            }
            if (!after.empty() && after.front() != ' ' && after.front() != '#') break;
            p += after.size() + 1;
        }
        found = scalar_value(rest, continued, quoted);
    }
    if (!any_key) throw Unsure{};  // empty, a scalar, or a comment only: the YAML reader tells
    if (!found) return {Outcome::Missing, {}};
    return {Outcome::Found, std::move(*found), quoted};
}

}  // namespace

TopLevelSetting read_top_level_setting(std::string_view text, std::string_view key) {
    try {
        return read(text, key);
    } catch (const Unsure&) {
        return {};
    }
}

}  // namespace korvane

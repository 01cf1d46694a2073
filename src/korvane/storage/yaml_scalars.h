#pragma once
// How the bridge types a scalar: what a plain text reads as, and the forms a
// text can be written in and read back as that text. Both readers and the
// writer go through these, so a scalar is typed one way everywhere.

#include <optional>
#include <string>
#include <string_view>

#include "korvane/storage/yaml_bridge.h"

namespace korvane::yaml_detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "", "~" and the null words.
bool is_null_word(std::string_view s);
// The flag words in lower, capitalised or upper case; nothing for any other text.
std::optional<bool> bool_word(std::string_view s);
// Decimal, 0x hex or 0o octal whole numbers; fractional numbers (.inf and
// .nan included). Nothing for a text of another form; a number too large for
// a double is refused (YamlError).
std::optional<ordered_json> whole_number(std::string_view s);
std::optional<ordered_json> fractional_number(std::string_view s);
// What a plain scalar reads as: null, a flag, a number, or the text itself.
ordered_json resolve_plain(std::string_view s);

// True when `s` can stand unquoted as a block-context plain scalar on one
// line and read back as exactly these characters.
bool plain_form_ok(std::string_view s);
// Characters written as escapes in a quoted text.
bool escaped_char(char32_t cp);
// A fractional number as written: it reads back as the same double.
std::string number_text(double d);

}  // namespace korvane::yaml_detail

#pragma once
// Small text helpers shared by the library and the application: ASCII case,
// blank stripping, joining, and the shortest round-trip text of a decimal
// number. Code points are in tarvik/utf8.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::text {

// The blanks a C-locale isspace() knows.
inline constexpr std::string_view blanks = " \t\n\r\v\f";

std::string_view strip(std::string_view s, std::string_view chars = blanks);
std::string_view rstrip(std::string_view s, std::string_view chars = blanks);

// Lines ended by "\n", "\r\n" or "\r" (tools rewrite a progress line with "\r");
// a last line without an end counts, an empty text has none.
std::vector<std::string_view> split_lines(std::string_view s);

// Only A-Z and a-z change, whatever the locale; other bytes stay.
std::string lower_ascii(std::string_view s);
std::string upper_ascii(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

// A text that is there and not empty.
inline bool has_text(const std::optional<std::string>& v) { return v && !v->empty(); }

// The parts with `sep` between each two (an empty part still gets its separators).
std::string join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace tarvik::text

namespace tarvik::detail {

// The shortest decimal text that reads back as the same value: fixed form with
// at least one digit after the point for exponents -4 to 15 ("1.0", "0.0001"),
// exponent form otherwise ("1e+16", "1.5e-05"); "inf", "-inf", "nan".
std::string float_repr(double v);

// A text in its display form: in single quotes (double ones when it holds a
// single quote and no double quote), with backslashes, that quote, line ends,
// tabs and other control bytes escaped ('it\'s' is shown "it's").
std::string text_repr(std::string_view s);

}  // namespace tarvik::detail

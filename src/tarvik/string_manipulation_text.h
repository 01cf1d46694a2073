#pragma once
// Small text helpers shared inside the library: UTF-8 code points, case folding
// and the shortest round-trip text of a decimal number.

#include <string>
#include <string_view>

namespace tarvik::detail {

// Decodes UTF-8; a byte that does not start a valid sequence stands for itself
// (as U+FFFD would lose it), so every input decodes.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
std::size_t utf8_length(std::string_view s);

// Lower case of one code point for ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic; others are returned unchanged.
char32_t lower_code_point(char32_t c);
std::string utf8_lower(std::string_view s);

// The shortest decimal text that reads back as the same value: fixed form with
// at least one digit after the point for exponents -4 to 15 ("1.0", "0.0001"),
// exponent form otherwise ("1e+16", "1.5e-05"); "inf", "-inf", "nan".
std::string float_repr(double v);

}  // namespace tarvik::detail

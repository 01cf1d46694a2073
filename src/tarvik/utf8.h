#pragma once
// UTF-8 code points: the one decoder and encoder every unit uses. Decoding is
// strict: overlong forms, surrogates, values past U+10FFFF and sequences cut
// short are invalid, and each byte of one is a unit of its own.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::utf8 {

// The value of a unit that is not a valid sequence.
inline constexpr char32_t invalid = 0xFFFFFFFF;
// U+FFFD, written where an invalid unit is replaced.
inline constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct Decoded {
    char32_t code_point = invalid;
    std::size_t length = 1;  // bytes taken: 1 to 4, always 1 for an invalid unit
    bool valid() const { return code_point != invalid; }
};

// The unit that starts at s[i]; i must be inside s.
Decoded decode(std::string_view s, std::size_t i = 0);

// Appends one code point; a surrogate or a value past U+10FFFF writes U+FFFD,
// so the result is always valid.
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// Units in s (a code point, or one byte that is not part of one).
std::size_t count(std::string_view s);

// The first `n` units of s; never ends inside a sequence.
std::string_view cut(std::string_view s, std::size_t n);

bool is_valid(std::string_view s);

enum class Invalid { replace, drop };
// Every invalid unit replaced by U+FFFD, or dropped.
std::string make_valid(std::string_view s, Invalid mode = Invalid::replace);

// Whole-text forms for code that works on code points. An invalid byte
// stands for the code point of the same number (as U+FFFD would lose it).
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);

// Lower case for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic; other
// code points are returned unchanged. Invalid bytes are kept as they are.
char32_t lower(char32_t c);
std::string lower(std::string_view s);

}  // namespace tarvik::utf8

#pragma once
// Text helpers: cutting a text into pieces, Roman numerals, numbers in words.

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/errors.h"

namespace tarvik {

// Pieces of `characters` code points; the short last piece is kept ("normal"),
// dropped ("remove"), joined to the one before ("combine") or refused with
// IndexError ("error").
std::vector<std::string> cut(std::string_view string, int characters = 2, std::string_view trailing = "normal");

std::string int_to_roman(long long integer);
template <std::integral T>
std::string int_to_roman(T integer) {
    return int_to_roman(static_cast<long long>(integer));
}
template <std::floating_point T>
std::string int_to_roman(T) {
    throw ValueError("Input integer must be of type int");
}

// Upper-cased and stripped first; IIII, unknown letters and values that grow
// fail with ValueError "Malformed roman string".
long long roman_to_int(std::string_view roman_string);

// English words for a number given as text ("1,234.5") or as a number;
// with `european` the group and decimal marks swap.
std::string int_to_words(std::string_view number, bool european = false);
template <std::integral T>
std::string int_to_words(T number, bool european = false) {
    return int_to_words(std::string_view(std::to_string(number)), european);
}
namespace detail {
std::string float_to_words(double number, bool european);
}
template <std::floating_point T>
std::string int_to_words(T number, bool european = false) {
    return detail::float_to_words(static_cast<double>(number), european);
}

}  // namespace tarvik

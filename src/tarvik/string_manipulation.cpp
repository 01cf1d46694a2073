/*
 * Cuts text into fixed-size pieces and converts numbers to and from Roman numerals and into
 * English words. Both Roman directions share one table of symbols ordered by falling value. The
 * word conversion splits the number into whole and fractional digits, names each group of three
 * digits, and joins the phrases at the end. Malformed input is reported by throwing.
 */
#include "tarvik/string_manipulation.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace tarvik {

// Cutting "abcde" by 2 gives ab, cd, e. With "remove" the result is ab, cd; with "combine" it is
// ab, cde; "error" throws. The mode ignores case, and an unknown mode behaves like "normal".
std::vector<std::string> cut(std::string_view string, int characters, std::string_view trailing) {
    if (characters < 1) throw ValueError("characters must be at least 1");
    const auto step = static_cast<std::size_t>(characters);
    const std::size_t length = utf8::count(string);
    std::vector<std::string> pieces;
    // Cut on the bytes themselves, so a byte that is not UTF-8 comes out as it went in.
    for (std::string_view rest = string; !rest.empty();) {
        const std::string_view piece = utf8::cut(rest, step);
        pieces.emplace_back(piece);
        rest.remove_prefix(piece.size());
    }
    // An empty text yields no pieces in any mode, and an even division has no short piece to
    // treat.
    if (pieces.empty() || trailing == "normal" || length % step == 0) return pieces;
    const std::string mode = utf8::lower(trailing);
    if (mode == "remove") {
        // With a single short piece this leaves an empty result, whereas "combine" keeps it
        // because there is no earlier piece to join.
        pieces.pop_back();
    } else if (mode == "combine" && pieces.size() > 1) {
        pieces[pieces.size() - 2] += pieces.back();
        pieces.pop_back();
    } else if (mode == "error") {
        throw IndexError(fmt::format("String of length {0} not divisible by {1} to cut", length, characters));
    }
    return pieces;
}

namespace {

// The falling order is essential to int_to_roman, which takes the first symbol that fits. The
// subtractive pairs sit between the single letters so that 900 becomes CM and not DCCCC.
constexpr std::array<std::pair<std::string_view, long long>, 13> kRoman = {{{"M", 1000},
                                                                           {"CM", 900},
                                                                           {"D", 500},
                                                                           {"CD", 400},
                                                                           {"C", 100},
                                                                           {"XC", 90},
                                                                           {"L", 50},
                                                                           {"XL", 40},
                                                                           {"X", 10},
                                                                           {"IX", 9},
                                                                           {"V", 5},
                                                                           {"IV", 4},
                                                                           {"I", 1}}};

// Returns 0 for an unknown symbol, which roman_to_int uses to test whether two letters form a
// subtractive pair.
long long roman_value(std::string_view symbol) {
    for (const auto& [s, v] : kRoman)
        if (s == symbol) return v;
    return 0;
}

}  // namespace

// Subtracts greedily: 1994 gives M, CM, XC, IV. Zero and negative numbers give an empty text, and
// there is no upper limit, so 4000 becomes MMMM.
std::string int_to_roman(long long integer) {
    std::string out;
    for (const auto& [symbol, value] : kRoman) {
        while (integer >= value) {
            out += symbol;
            integer -= value;
        }
    }
    return out;
}

// MCMXCIV is read as 1000 + 900 + 90 + 4 = 1994. A text that is empty after stripping returns 0.
long long roman_to_int(std::string_view roman_string) {
    const std::string s = text::upper_ascii(text::strip(roman_string));
    if (s.find("IIII") != std::string::npos) throw ValueError("Malformed roman string");
    long long total = 0;
    long long last = -1;  // none yet
    for (std::size_t i = 0; i < s.size();) {
        const std::string_view one(&s[i], 1);
        if (one.find_first_of("IVXLCDM") == std::string_view::npos) throw ValueError("Malformed roman string");
        long long value;
        // Pairs are tried before single letters; read singly, IV would be 1 followed by 5 and fail
        // the check for rising values.
        if (i + 1 < s.size() && roman_value(std::string_view(&s[i], 2)) != 0) {
            value = roman_value(std::string_view(&s[i], 2));
            i += 2;
        } else {
            value = roman_value(one);
            i += 1;
        }
        // Equal values may repeat, as in XX. IM fails because it is no known pair, so 1000 follows
        // 1.
        if (last >= 0 && value > last) throw ValueError("Malformed roman string");
        total += value;
        last = value;
    }
    return total;
}

namespace {

constexpr std::array<std::string_view, 21> kSmall = {
    "zero",    "one",     "two",       "three",    "four",     "five",    "six",
    "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen", "twenty"};
constexpr std::array<std::string_view, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                                    "fifty", "sixty", "seventy", "eighty", "ninety"};
// The index is the group's position counted from 1 at the right, so slots 0 and 1 are blank.
// Twelve groups, or 36 digits, can be named; a non-zero group beyond that makes place_name throw
// KeyError.
constexpr std::array<std::string_view, 13> kPlaces = {"",           "",           "thousand",   "million",  "billion",
                                                      "trillion",   "quadrillion", "quintillion", "sextillion",
                                                      "septillion", "octillion",  "nonillion",  "decillion"};

std::string_view place_name(std::size_t place) {
    if (place >= kPlaces.size()) throw KeyError(std::to_string(place));
    return kPlaces[place];
}

// Both arguments must be digit characters. "00" gives an empty text, "07" gives seven, "15" comes
// straight from kSmall and "45" gives forty-five.
std::string two_digit_words(char a, char b) {
    const int tens = a - '0', units = b - '0';
    if (tens == 0) return units == 0 ? std::string() : std::string(kSmall[units]);
    const int n = tens * 10 + units;
    if (n <= 20) return std::string(kSmall[n]);
    if (units == 0) return std::string(kTens[tens]);
    return fmt::format("{}-{}", kTens[tens], kSmall[units]);
}

// Needs exactly three digits. "305" gives three hundred five, and "000" gives an empty text that
// group_phrases skips.
std::string group_words(std::string_view g) {
    if (g[0] == '0') return two_digit_words(g[1], g[2]);
    std::string out = fmt::format("{} hundred", kSmall[g[0] - '0']);
    const std::string rest = two_digit_words(g[1], g[2]);
    if (!rest.empty()) out += " " + rest;
    return out;
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Also true for an empty text, so int_to_words checks for emptiness before relying on it.
bool all_zero(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

// One phrase per non-empty group of three digits, with its place name.
std::vector<std::string> group_phrases(std::string_view digits) {
    std::string padded(digits);
    // Pads to a multiple of three, so 1234 becomes 001234. The outer remainder keeps a length that
    // already fits from gaining three zeros.
    padded.insert(0, (3 - padded.size() % 3) % 3, '0');
    const std::size_t groups = padded.size() / 3;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < groups; ++i) {
        const std::string words = group_words(std::string_view(padded).substr(3 * i, 3));
        // Skipping before the place lookup drops silent groups: 1000005 gives "one million" and
        // "five", and long runs of leading zeros need no place name.
        if (words.empty()) continue;
        const std::size_t place = groups - i;
        out.push_back(place == 1 ? words : fmt::format("{} {}", words, place_name(place)));
    }
    return out;
}

std::string join_phrases(const std::vector<std::string>& phrases) {
    std::string out;
    // Commas appear only from three phrases up: 2.5 gives "two and five tenths", while 1,234.5
    // gives "one thousand, two hundred thirty-four, and five tenths".
    const std::string sep = phrases.size() > 2 ? ", " : " ";
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i) out += sep;
        out += phrases[i];
    }
    return out;
}

}  // namespace

std::string int_to_words(std::string_view number, bool european) {
    const char group_mark = european ? '.' : ',';
    const char decimal_mark = european ? ',' : '.';
    std::string whole;
    std::string fraction;
    const auto dot = number.find(decimal_mark);
    if (dot != std::string_view::npos) {
        whole = std::string(number.substr(0, dot));
        const auto next = number.find(decimal_mark, dot + 1);
        fraction = std::string(number.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1));
    } else {
        whole = std::string(number);
    }
    // Group marks are removed wherever they stand in the whole part, without checking their
    // spacing. In the fraction they are kept and fail the digit check.
    std::erase(whole, group_mark);
    // A sign or a missing whole part, as in ".5", also ends here.
    if (!all_digits(whole)) throw ValueError("Number is not numeric");
    if (!fraction.empty() && !all_digits(fraction)) throw ValueError("Decimal is not numeric");

    std::vector<std::string> phrases;
    // group_phrases returns nothing for zeros, so the word is added here.
    if (all_zero(whole)) phrases.emplace_back("zero");
    for (auto& p : group_phrases(whole)) phrases.push_back(std::move(p));

    if (!fraction.empty() && !all_zero(fraction)) {
        const auto fraction_phrases = group_phrases(fraction);
        const std::size_t len = fraction.size();
        // The digit count fixes the denominator: one digit gives tenths, two hundredths, three
        // thousandths, and four "ten" plus "thousand", hence ten-thousandths. Leading zeros count,
        // so 0.05 is five hundredths.
        const std::string_view unit = len % 3 == 1 ? "ten" : len % 3 == 2 ? "hundred" : "";
        const std::string_view place = place_name(len / 3 + 1);
        std::string name(unit);
        if (!unit.empty() && !place.empty()) name += "-";
        name += place;
        name += "ths";
        phrases.push_back(fmt::format("and {} {}", join_phrases(fraction_phrases), name));
    }
    return join_phrases(phrases);
}

std::string detail::float_to_words(double number, bool european) { return int_to_words(detail::float_repr(number), european); }

}  // namespace tarvik

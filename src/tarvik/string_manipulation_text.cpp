/*
 * Trims, splits, case-folds and joins text byte by byte, and renders numbers and strings in a
 * display form. The functions keep no shared state and can be called in any order. Trimming and
 * splitting return views into the caller's text, which must outlive them; the others that produce
 * text build new strings.
 */
#include "tarvik/string_manipulation_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace tarvik::text {

std::string_view strip(std::string_view s, std::string_view chars) {
    const auto first = s.find_first_not_of(chars);
    // Text made up wholly of chars ends here, so the last-position search below is sure to find
    // something.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::string_view rstrip(std::string_view s, std::string_view chars) {
    const auto last = s.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n' && s[i] != '\r') continue;
        lines.push_back(s.substr(start, i - start));
        // Steps over the second half of a "\r\n" pair, which would otherwise add an empty line:
        // "a\r\nb" gives "a" and "b".
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Tests the index, not whether out is empty, so a leading empty part keeps its separator:
        // "" and "a" with "," give ",a".
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace tarvik::text

namespace tarvik::detail {

std::string float_repr(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back exactly, which fit
    // well within buf.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci is "[-]d[.ddd]e[+-]xx": take the digits and the decimal exponent.
    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    const int exp = std::atoi(sci.c_str() + epos + 1);
    std::string digits;
    for (std::size_t i = 0; i < epos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    if (exp >= -4 && exp < 16) {
        std::string out;
        if (exp < 0) {
            // 0.00015 has digits "15" and exponent -4, so three zeros go between the point and the
            // digits.
            out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        } else if (static_cast<std::size_t>(exp) + 1 >= digits.size()) {
            // 1200 has digits "12" and exponent 3: two zeros pad it to "1200", then ".0" follows.
            out = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
        } else {
            // 12.5 has digits "125" and exponent 1, so the point goes after two digits.
            out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
        }
        return sign + out;
    }
    std::string mant = digits.substr(0, 1);
    if (digits.size() > 1) mant += "." + digits.substr(1);
    // The sign is written separately, and the exponent padded to two digits: -5 becomes "e-05".
    const int a = std::abs(exp);
    return sign + mant + (exp < 0 ? "e-" : "e+") + (a < 10 ? "0" : "") + std::to_string(a);
}

std::string text_repr(std::string_view s) {
    const char q = (s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos) ? '"' : '\'';
    std::string out(1, q);
    // Unsigned, so UTF-8 bytes from 0x80 up don't compare as negative and get escaped as control
    // bytes.
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c == static_cast<unsigned char>(q)) {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\x{:02x}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += q;
    return out;
}

}  // namespace tarvik::detail

#include "korvane/storage/yaml_scalars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace yaml_detail {

namespace {

bool all_of(std::string_view s, bool (*pred)(char)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool is_oct(char c) { return c >= '0' && c <= '7'; }

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s == w) return true;
    return false;
}

// Takes a leading sign off `body`; true when it was a minus.
bool take_sign(std::string_view& body) {
    if (body.empty() || (body.front() != '+' && body.front() != '-')) return false;
    const bool negative = body.front() == '-';
    body.remove_prefix(1);
    return negative;
}

}  // namespace

bool is_null_word(std::string_view s) { return one_of(s, {"", "~", "null", "Null", "NULL"}); }

std::optional<bool> bool_word(std::string_view s) {
    if (one_of(s, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return true;
    if (one_of(s, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return false;
    return std::nullopt;
}


namespace {

// A number past the largest double has no value to read it as: the file is
// refused rather than read with a value it does not hold.
[[noreturn]] void out_of_range(std::string_view s) {
    const std::string shown = s.size() > 40 ? std::string(s.substr(0, 40)) + "..." : std::string(s);
    throw YamlError("A number too large to read: " + shown);
}

// Whether the decimal `body` (digits, an optional fraction and exponent, no
// sign) that a double cannot hold is too large rather than too small: the
// power of ten of its first significant digit is then positive.
bool overflows(std::string_view body) {
    const auto e = body.find_first_of("eE");
    const std::string_view mantissa = body.substr(0, e);
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;  // zero
    long long power = first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
    if (e != std::string_view::npos) {
        std::string_view exponent = body.substr(e + 1);
        const bool minus = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
        // Far past what any digit string here can make up for.
        long long value = 0;
        for (char c : exponent) value = std::min(value * 10 + (c - '0'), 1'000'000'000'000LL);
        power += minus ? -value : value;
    }
    return power >= 0;
}


}  // namespace

// Decimal, 0x hex or 0o octal whole numbers.
std::optional<ordered_json> whole_number(std::string_view s) {
    std::string_view body = s;
    const bool negative = take_sign(body);
    int base = 10;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o') && body.size() == s.size()) {
        base = body[1] == 'x' ? 16 : 8;
        body.remove_prefix(2);
        if (!all_of(body, base == 16 ? is_hex : is_oct)) return std::nullopt;
    } else if (!all_of(body, is_digit)) {
        return std::nullopt;
    }
    unsigned long long u = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), u, base);
    if (res.ec == std::errc() && res.ptr == body.data() + body.size()) {
        constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
        if (!negative && u > max) return ordered_json(u);
        if (u <= max) {
            const auto v = static_cast<long long>(u);
            return ordered_json(negative ? -v : v);
        }
        if (u == max + 1) return ordered_json(std::numeric_limits<long long>::min());
    }
    // Too large for 64 bits: keep its value as a fraction-capable number.
    double d = 0;
    if (base == 10) {
        if (std::from_chars(body.data(), body.data() + body.size(), d).ec != std::errc()) out_of_range(s);
    } else {
        for (char c : body) d = d * base + (is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        if (std::isinf(d)) out_of_range(s);
    }
    return ordered_json(negative ? -d : d);
}

std::optional<ordered_json> fractional_number(std::string_view s) {
    std::string_view body = s;
    const bool negative = take_sign(body);
    if (one_of(body, {".inf", ".Inf", ".INF"}))
        return ordered_json(negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity());
    if (body.size() == s.size() && one_of(body, {".nan", ".NaN", ".NAN"}))
        return ordered_json(std::numeric_limits<double>::quiet_NaN());
    // [0-9]+(.[0-9]*)? | .[0-9]+, then an optional exponent.
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double d = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), d);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to tell from nothing reads as nothing; too large is refused.
        if (!overflows(body)) return ordered_json(negative ? -0.0 : 0.0);
        out_of_range(s);
    }
    if (res.ec != std::errc()) return std::nullopt;
    return ordered_json(negative ? -d : d);
}


namespace {

bool starts_like_number(std::string_view s) {
    return !s.empty() && (is_digit(s.front()) || s.front() == '+' || s.front() == '-' || s.front() == '.');
}

// resolve_plain(s).is_string(), without building the value. A number too
// large to read is no text either: written plain it would not read back.
bool plain_reads_as_text(std::string_view s) {
    if (is_null_word(s) || bool_word(s)) return false;
    if (!starts_like_number(s)) return true;
    try {
        return !whole_number(s) && !fractional_number(s);
    } catch (const YamlError&) {
        return false;
    }
}


// Matching of YAML 1.1's number, date and time forms, left to right without
// going back: each form's runs end where a character of another kind starts.
class Form {
public:
    explicit Form(std::string_view s) : s_(s) {}

    bool done() const { return i_ == s_.size(); }
    bool eat(char c) {
        if (i_ == s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool eat_any(std::string_view chars) {
        if (i_ == s_.size() || chars.find(s_[i_]) == std::string_view::npos) return false;
        ++i_;
        return true;
    }
    template <class Pred>
    std::size_t run(Pred pred) {
        const std::size_t from = i_;
        while (i_ < s_.size() && pred(s_[i_])) ++i_;
        return i_ - from;
    }
    std::size_t digits() { return run(is_digit); }
    bool eat_word(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    // ":" and a base 60 digit pair ([0-5]?[0-9]), as often as they come; at least once.
    bool sexagesimal_parts() {
        std::size_t parts = 0;
        while (eat(':')) {
            const std::size_t from = i_;
            const std::size_t n = digits();
            if (n == 0 || n > 2 || (n == 2 && s_[from] > '5')) return false;
            ++parts;
        }
        return parts > 0;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool digit_or_underscore(char c) { return is_digit(c) || c == '_'; }

// [-+]?0b[0-1_]+ | [-+]?0[0-7_]+ | [-+]?(0|[1-9][0-9_]*) | [-+]?0x[0-9a-fA-F_]+ | [-+]?[1-9][0-9_]*(:[0-5]?[0-9])+
bool old_whole_number(std::string_view s) {
    Form f(s);
    f.eat_any("-+");
    if (f.eat('0')) {
        if (f.done()) return true;
        if (f.eat('b')) return f.run([](char c) { return c == '0' || c == '1' || c == '_'; }) > 0 && f.done();
        if (f.eat('x')) return f.run([](char c) { return is_hex(c) || c == '_'; }) > 0 && f.done();
        return f.run([](char c) { return (c >= '0' && c <= '7') || c == '_'; }) > 0 && f.done();
    }
    if (!f.eat_any("123456789")) return false;
    f.run(digit_or_underscore);
    return f.done() || (f.sexagesimal_parts() && f.done());
}

// [-+]?([0-9][0-9_]*)?\.[0-9_.]*([eE][-+]?[0-9]+)? | [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
// | [-+]?\.(inf|Inf|INF) | \.(nan|NaN|NAN)
bool old_fractional_number(std::string_view s) {
    {
        Form f(s);
        if (f.eat('.') && (f.eat_word("nan") || f.eat_word("NaN") || f.eat_word("NAN")) && f.done()) return true;
    }
    {
        Form f(s);
        f.eat_any("-+");
        if (f.eat('.') && (f.eat_word("inf") || f.eat_word("Inf") || f.eat_word("INF")) && f.done()) return true;
    }
    Form f(s);
    f.eat_any("-+");
    const bool whole = f.eat_any("0123456789");
    if (whole) f.run(digit_or_underscore);
    if (f.eat('.')) {
        f.run([](char c) { return digit_or_underscore(c) || c == '.'; });
        if (f.eat_any("eE")) {
            f.eat_any("-+");
            if (f.digits() == 0) return false;
        }
        return f.done();
    }
    if (!whole || !f.sexagesimal_parts() || !f.eat('.')) return false;
    f.run(digit_or_underscore);
    return f.done();
}

// [0-9]{4}-[0-9]{2}-[0-9]{2}
// | [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\.[0-9]*)?(([ \t]*)Z|[-+][0-9]{1,2}(:[0-9]{2})?)?
bool old_date_or_time(std::string_view s) {
    Form f(s);
    if (f.digits() != 4 || !f.eat('-')) return false;
    const std::size_t month = f.digits();
    if (month < 1 || month > 2 || !f.eat('-')) return false;
    const std::size_t day = f.digits();
    if (day < 1 || day > 2) return false;
    if (f.done()) return month == 2 && day == 2;
    if (!f.eat_any("Tt") && f.run([](char c) { return c == ' ' || c == '\t'; }) == 0) return false;
    const std::size_t hour = f.digits();
    if (hour < 1 || hour > 2 || !f.eat(':') || f.digits() != 2 || !f.eat(':') || f.digits() != 2) return false;
    if (f.eat('.')) f.digits();
    if (f.done()) return true;
    // Blanks may come before "Z" only.
    const std::size_t blanks = f.run([](char c) { return c == ' ' || c == '\t'; });
    if (f.eat('Z')) return f.done();
    if (blanks > 0 || !f.eat_any("-+")) return false;
    const std::size_t zone = f.digits();
    if (zone < 1 || zone > 2) return false;
    if (f.eat(':') && f.digits() != 2) return false;
    return f.done();
}

}  // namespace

ordered_json resolve_plain(std::string_view s) {
    if (is_null_word(s)) return nullptr;
    if (auto b = bool_word(s)) return *b;
    if (starts_like_number(s)) {
        if (auto n = whole_number(s)) return *n;
        if (auto f = fractional_number(s)) return *f;
    }
    return std::string(s);
}

// The older rules (YAML 1.1) read more plain texts as non-texts; quoting those
// too keeps the files readable by any YAML reader.
bool old_rules_non_text(std::string_view s) {
    if (one_of(s, {"y", "Y", "n", "N", "=", "<<"})) return true;
    if (s.empty()) return false;
    const char c = s.front();
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
    return old_whole_number(s) || old_fractional_number(s) || old_date_or_time(s);
}

std::string number_text(double d) {
    if (std::isnan(d)) return ".nan";
    if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
    std::string text = tarvik::detail::float_repr(d);
    // A fraction part keeps the value fractional for every reader.
    if (text.find('.') == std::string::npos) {
        auto e = text.find('e');
        if (e != std::string::npos) text.insert(e, ".0");
        else text += ".0";
    }
    return text;
}

// Characters written as escapes: controls, and what some readers take as a
// line break (U+0085, U+2028, U+2029) or a byte-order mark.
bool escaped_char(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

// True when `s` can stand unquoted as a block-context plain scalar on one
// line and read back as exactly these characters. Deliberately narrower than
// YAML allows; the block reader accepts the same set.
bool plain_form_ok(std::string_view s) {
    if (s.empty()) return false;
    switch (s.front()) {
        case '-':  // only numbers may start with a dash
            if (s.size() < 2 || !(is_digit(s[1]) || s[1] == '.')) return false;
            break;
        case '.':
            if (s.starts_with("...")) return false;
            break;
        case '?': case ':': case ',': case '[': case ']': case '{': case '}': case '#': case '&': case '*':
        case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`': case ' ':
            return false;
        default:
            break;
    }
    if (s.back() == ' ' || s.back() == ':') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            if (c == ':' && s[i + 1] == ' ') return false;  // s.back() is no ':', so i + 1 is inside
            if (c == '#' && s[i - 1] == ' ') return false;  // s.front() is no '#', so i >= 1
            continue;
        }
        const tarvik::utf8::Decoded d = tarvik::utf8::decode(s, i);
        if (!d.valid() || escaped_char(d.code_point)) return false;
        i += d.length - 1;
    }
    return true;
}

}  // namespace yaml_detail

bool yaml_needs_quotes(std::string_view text) {
    if (!yaml_detail::plain_reads_as_text(text)) return true;
    return yaml_detail::old_rules_non_text(text);
}

}  // namespace korvane

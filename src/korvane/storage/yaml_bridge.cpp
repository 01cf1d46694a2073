#include "korvane/storage/yaml_bridge.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane/base/stored_files.h"
#include "korvane/models/record.h"
#include "korvane/storage/file_replacing.h"
#include "korvane/storage/parallel_entries.h"
#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace {

constexpr int max_depth = 512;

// Lists this near the top of a document with at least this many entries (the
// queue's videos) are read and written an entry per task, on several threads.
constexpr int parallel_depth = 1;
constexpr std::size_t parallel_entries = 32;

bool all_of(std::string_view s, bool (*pred)(char)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_oct(char c) { return c >= '0' && c <= '7'; }

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s == w) return true;
    return false;
}

bool is_null_word(std::string_view s) { return one_of(s, {"", "~", "null", "Null", "NULL"}); }

std::optional<bool> bool_word(std::string_view s) {
    if (one_of(s, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return true;
    if (one_of(s, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return false;
    return std::nullopt;
}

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

// Decimal, 0x hex or 0o octal whole numbers.
std::optional<ordered_json> whole_number(std::string_view s) {
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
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
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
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

ordered_json resolve_plain(std::string_view s) {
    if (is_null_word(s)) return nullptr;
    if (auto b = bool_word(s)) return *b;
    if (starts_like_number(s)) {
        if (auto n = whole_number(s)) return *n;
        if (auto f = fractional_number(s)) return *f;
    }
    return std::string(s);
}

// Gathers a map's entries in the order they come. A key met again keeps its
// first place and takes the later value, as ordered_json's operator[] does;
// that operator searches every key before, which makes a large map quadratic,
// so past a few keys a repeat is found through an index instead.
class MapBuilder {
public:
    void set(std::string key, ordered_json value) {
        auto& items = entries();
        if (items.size() < indexed_from) {
            for (auto& item : items) {
                if (item.first == key) {
                    item.second = std::move(value);
                    return;
                }
            }
            items.emplace_back(std::move(key), std::move(value));
            if (items.size() == indexed_from)
                for (std::size_t i = 0; i < items.size(); ++i) index_.emplace(items[i].first, i);
            return;
        }
        const auto [at, added] = index_.try_emplace(key, items.size());
        if (added) items.emplace_back(std::move(key), std::move(value));
        else items[at->second].second = std::move(value);
    }

    ordered_json take() {
        index_.clear();
        return std::move(map_);
    }

private:
    // A short search costs less than hashing: records are maps of a few dozen keys at most.
    static constexpr std::size_t indexed_from = 32;

    ordered_json::object_t::Container& entries() { return map_.get_ref<ordered_json::object_t&>(); }

    ordered_json map_ = ordered_json::object();
    std::unordered_map<std::string, std::size_t> index_;
};

// An alias is a reference, so a few hundred bytes of chained aliases stand for
// billions of values. Each value costs one, a text its length besides.
struct Expansion {
    std::size_t budget;
    std::size_t left;
    void take(std::size_t n) {
        if (n > left)
            throw YamlError("Refusing YAML whose aliases expand it past " + std::to_string(budget) + " values");
        left -= n;
    }
};

// What aliases may add to a text, whatever its size: far more than a file
// written by hand shares through them (the program's own files use none),
// and still little to build (some tens of megabytes at most).
constexpr std::size_t alias_budget = 1'000'000;

// Counts, from the parser's events and before any node is built, what the
// text's aliases add to it (each alias what its anchored value holds, its
// own aliases included); past `alias_budget` the text is refused at once.
// `total` is then what the whole document costs, counted as Expansion does
// (map keys included, which the conversion does not take).
class AliasCount : public YAML::EventHandler {
public:
    std::size_t total = 0;

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { value(1, anchor); }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, const std::string& text) override {
        value(1 + text.size(), anchor);
    }
    void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
        // An anchor still open is being defined: the alias would hold itself.
        if (anchor >= sizes_.size() || sizes_[anchor] == 0)
            throw YamlError("YAML nesting too deep (or a recursive alias)");
        const std::size_t size = sizes_[anchor];
        if (size > alias_budget - added_)
            throw YamlError("Refusing YAML whose aliases expand it past " + std::to_string(alias_budget) +
                            " values beyond its own");
        added_ += size;
        add(size);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open_.push_back({anchor, 1});
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open_.push_back({anchor, 1});
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        YAML::anchor_t anchor;
        std::size_t size;
    };

    void add(std::size_t n) { (open_.empty() ? total : open_.back().size) += n; }
    void value(std::size_t n, YAML::anchor_t anchor) {
        if (anchor != YAML::NullAnchor) anchored(anchor, n);
        add(n);
    }
    void close() {
        const Open done = open_.back();
        open_.pop_back();
        if (done.anchor != YAML::NullAnchor) anchored(done.anchor, done.size);
        add(done.size);
    }
    void anchored(YAML::anchor_t anchor, std::size_t size) {
        if (anchor >= sizes_.size()) sizes_.resize(anchor + 1, 0);
        sizes_[anchor] = size;
    }

    std::vector<Open> open_;
    std::vector<std::size_t> sizes_;  // by anchor; 0 while not yet complete
    std::size_t added_ = 0;
};

[[noreturn]] void too_deep() {
    throw YamlError(fmt::format("The text is nested more than {} levels deep", max_depth));
}

ordered_json convert(const YAML::Node& node, int depth, Expansion& expansion, std::size_t most_entries) {
    if (depth > max_depth) too_deep();
    expansion.take(1 + (node.IsScalar() ? node.Scalar().size() : 0));
    switch (node.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
            return nullptr;
        case YAML::NodeType::Scalar: {
            const std::string& tag = node.Tag();
            const std::string& text = node.Scalar();
            if (tag == "!" || tag == "tag:yaml.org,2002:str") return text;
            if (tag == "tag:yaml.org,2002:null") return nullptr;
            if (tag == "tag:yaml.org,2002:bool") {
                if (auto b = bool_word(text)) return *b;
                throw YamlError("not a flag: \"" + text + "\"");
            }
            if (tag == "tag:yaml.org,2002:int") {
                if (auto n = whole_number(text)) return *n;
                throw YamlError("not a whole number: \"" + text + "\"");
            }
            if (tag == "tag:yaml.org,2002:float") {
                if (auto n = whole_number(text)) return n->get<double>();
                if (auto f = fractional_number(text)) return *f;
                throw YamlError("not a number: \"" + text + "\"");
            }
            return resolve_plain(text);
        }
        case YAML::NodeType::Sequence: {
            ordered_json arr = ordered_json::array();
            auto& items = arr.get_ref<ordered_json::array_t&>();
            if (depth <= parallel_depth && node.size() > most_entries) throw TooManyEntries(node.size(), most_entries);
            items.reserve(node.size());
            for (const auto& child : node) items.push_back(convert(child, depth + 1, expansion, most_entries));
            return arr;
        }
        case YAML::NodeType::Map: {
            MapBuilder obj;
            for (const auto& kv : node) {
                if (!kv.first.IsScalar() && !kv.first.IsNull()) throw YamlError("a map key that is not a scalar");
                ordered_json value = convert(kv.second, depth + 1, expansion, most_entries);
                obj.set(kv.first.IsNull() ? std::string("null") : kv.first.Scalar(), std::move(value));
            }
            return obj.take();
        }
    }
    return nullptr;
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

namespace yaml_detail {

// The older rules (YAML 1.1) read more plain texts as non-texts; quoting those
// too keeps the files readable by any YAML reader.
bool old_rules_non_text(std::string_view s) {
    if (one_of(s, {"y", "Y", "n", "N", "=", "<<"})) return true;
    if (s.empty()) return false;
    const char c = s.front();
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
    return old_whole_number(s) || old_fractional_number(s) || old_date_or_time(s);
}

}  // namespace yaml_detail

namespace {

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
// YAML allows; the block reader below accepts the same set.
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

void put_hex(std::string& out, char tag, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '\\';
    out += tag;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

void put_quoted(std::string& out, std::string_view s) {
    out += '"';
    std::size_t run = 0;  // start of the characters not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
        std::size_t len = 1;
        char32_t cp = c;
        if (c >= 0x80) {
            const tarvik::utf8::Decoded d = tarvik::utf8::decode(s, i);
            // Bytes that are not UTF-8 are kept as they are.
            if (!d.valid() || !escaped_char(d.code_point)) {
                i += d.length - 1;
                continue;
            }
            cp = d.code_point;
            len = d.length;
        }
        out.append(s.substr(run, i - run));
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x80) put_hex(out, 'x', cp, 2);
                else put_hex(out, 'u', cp, 4);
        }
        i += len - 1;
        run = i + 1;
    }
    out.append(s.substr(run));
    out += '"';
}

// Keys longer than this are written in the explicit "? key" form, as readers
// refuse implicit keys past 1024 characters.
constexpr std::size_t longest_implicit_key = 1000;

// Writes block style: maps and lists one entry per line, indented by two,
// a list's map entries starting on the dash line; empty ones as [] and {}.
class BlockWriter {
public:
    std::string out;

    // The cursor is at column `col`, where the node starts.
    void node(const ordered_json& v, int col, int depth) {
        if (depth > max_depth) throw YamlError("value nested too deep for YAML");
        if (v.is_array() && depth <= parallel_depth && v.size() >= parallel_entries) {
            // Each entry's text depends on the entry and its column alone.
            std::vector<std::string> texts(v.size());
            for_each_entry(v.size(), [&](std::size_t i) {
                BlockWriter entry;
                entry.node(v[i], col + 2, depth + 1);
                texts[i] = std::move(entry.out);
            });
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (i > 0) out.append(col, ' ');
                out += "- ";
                out += texts[i];
                std::string().swap(texts[i]);
            }
        } else if (v.is_array() && !v.empty()) {
            bool first = true;
            for (const auto& item : v) {
                if (!first) out.append(col, ' ');
                first = false;
                out += "- ";
                node(item, col + 2, depth + 1);
            }
        } else if (v.is_object() && !v.empty()) {
            bool first = true;
            for (auto it = v.cbegin(); it != v.cend(); ++it) {
                if (!first) out.append(col, ' ');
                first = false;
                const std::size_t key_start = out.size();
                text(it.key());
                if (out.size() - key_start > longest_implicit_key) {
                    out.insert(key_start, "? ");
                    out += '\n';
                    out.append(col, ' ');
                }
                out += ':';
                const ordered_json& value = *it;
                if (value.is_structured() && !value.empty()) {
                    out += '\n';
                    out.append(col + 2, ' ');
                    node(value, col + 2, depth + 1);
                } else {
                    out += ' ';
                    scalar(value);
                    out += '\n';
                }
            }
        } else {
            scalar(v);
            out += '\n';
        }
    }

private:
    void scalar(const ordered_json& v) {
        char buf[32];
        switch (v.type()) {
            case ordered_json::value_t::null:
                out += '~';
                break;
            case ordered_json::value_t::boolean:
                out += v.get<bool>() ? "true" : "false";
                break;
            case ordered_json::value_t::number_integer: {
                auto res = std::to_chars(buf, buf + sizeof buf, v.get<long long>());
                out.append(buf, res.ptr);
                break;
            }
            case ordered_json::value_t::number_unsigned: {
                auto res = std::to_chars(buf, buf + sizeof buf, v.get<unsigned long long>());
                out.append(buf, res.ptr);
                break;
            }
            case ordered_json::value_t::number_float:
                out += number_text(v.get<double>());
                break;
            case ordered_json::value_t::string:
                text(v.get_ref<const std::string&>());
                break;
            case ordered_json::value_t::array:
                out += "[]";
                break;
            case ordered_json::value_t::object:
                out += "{}";
                break;
            default:
                throw YamlError("a value that YAML cannot hold");
        }
    }

    void text(std::string_view s) {
        if (plain_form_ok(s) && !yaml_needs_quotes(s)) out.append(s);
        else put_quoted(out, s);
    }
};

// Reads the block form BlockWriter writes (and hand-written text of the same
// shape) without building a YAML node tree. Anything outside that form makes
// it give up, and the full reader takes the text instead; so every text it
// does accept reads exactly as the full reader would read it.
class BlockReader {
public:
    BlockReader(std::string_view text, std::size_t most_entries, const ListTaker* taker = nullptr,
                std::string_view taken_key = {})
        : s_(text), most_entries_(most_entries), taker_(taker), taken_key_(taken_key) {}

    std::optional<ordered_json> read() {
        try {
            if (s_.empty() || peek_indent() != 0) return std::nullopt;
            ordered_json v = node(0, 0);
            if (pos_ != s_.size()) return std::nullopt;
            return v;
        } catch (const GiveUp&) {
            return std::nullopt;
        }
    }

private:
    struct GiveUp {};
    [[noreturn]] static void give_up() { throw GiveUp{}; }

    char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\n'; }
    bool dash_entry() const { return at(pos_) == '-' && pos_ + 1 < s_.size() && s_[pos_ + 1] == ' '; }
    std::size_t line_end() const {
        const auto e = s_.find('\n', pos_);
        return e == std::string_view::npos ? s_.size() : e;
    }

    // Indentation of the line at the cursor; -1 at the end of the text.
    int peek_indent() const {
        if (pos_ >= s_.size()) return -1;
        std::size_t p = pos_;
        while (p < s_.size() && s_[p] == ' ') ++p;
        // Blank lines, comments, tabs and CR line ends are left to the full reader.
        if (p == s_.size() || s_[p] == '\n' || s_[p] == '#' || s_[p] == '\t' || s_[p] == '\r') give_up();
        return static_cast<int>(p - pos_);
    }

    void end_line() {
        if (pos_ == s_.size()) return;
        if (s_[pos_] != '\n') give_up();
        ++pos_;
    }

    // The cursor is at column `col`, where the node starts.
    ordered_json node(int col, int depth) {
        const bool take = std::exchange(taking_, false);
        if (depth > max_depth) give_up();
        if (dash_entry()) return list(col, depth, take);
        if (explicit_key_entry()) return map(col, depth, explicit_key(col));
        const std::size_t end = line_end();
        if (at(pos_) == '"') {
            const std::size_t start = pos_;
            std::string text = quoted(end);
            if (pos_ == end) {
                end_line();
                return text;
            }
            if (s_[pos_] == ':' && pos_ - start <= longest_implicit_key) return map(col, depth, std::move(text));
            give_up();
        }
        if (auto key = plain_key(end)) return map(col, depth, std::move(*key));
        ordered_json v = inline_value(end);
        end_line();
        return v;
    }

    // `take`: the entries go to the taker.
    ordered_json list(int col, int depth, bool take = false) {
        if (depth <= parallel_depth)
            if (auto entries = entry_bounds(col); entries.size() >= parallel_entries) {
                if (entries.size() - 1 > most_entries_) throw TooManyEntries(entries.size() - 1, most_entries_);
                return list_apart(col, depth, entries, take);
            }
        ordered_json arr = ordered_json::array();
        auto& items = arr.get_ref<ordered_json::array_t&>();
        while (true) {
            pos_ += 2;
            if (at(pos_) == ' ') give_up();
            items.push_back(node(col + 2, depth + 1));
            const int next = peek_indent();
            if (next < col) break;
            if (next > col) give_up();
            pos_ += static_cast<std::size_t>(next);
            if (!dash_entry()) give_up();
        }
        // A short list: read whole, then handed over.
        if (take) {
            taker_->begin(items.size());
            for (std::size_t k = 0; k < items.size(); ++k) {
                taker_->take(k, items[k]);
                items[k] = nullptr;
            }
        }
        return arr;
    }

    // The cursor is at the ':' after the first key.
    ordered_json map(int col, int depth, std::string key) {
        MapBuilder obj;
        while (true) {
            ++pos_;
            ordered_json value;
            if (pos_ >= s_.size() || s_[pos_] == '\n') {
                end_line();
                const int next = peek_indent();
                if (next <= col) give_up();  // an empty value, or a list level with its key
                pos_ += static_cast<std::size_t>(next);
                taking_ = taker_ && depth == 0 && key == taken_key_;
                value = node(next, depth + 1);
            } else {
                if (s_[pos_] != ' ') give_up();
                ++pos_;
                value = inline_value(line_end());
                end_line();
            }
            obj.set(std::move(key), std::move(value));

            const int next = peek_indent();
            if (next < col) return obj.take();
            if (next > col) give_up();
            pos_ += static_cast<std::size_t>(next);
            const std::size_t end = line_end();
            if (explicit_key_entry()) {
                key = explicit_key(col);
            } else if (at(pos_) == '"') {
                const std::size_t start = pos_;
                key = quoted(end);
                if (at(pos_) != ':' || pos_ - start > longest_implicit_key) give_up();
            } else if (auto plain = plain_key(end)) {
                key = std::move(*plain);
            } else {
                give_up();
            }
        }
    }

    // Where each entry of the list whose first dash is at the cursor (column
    // `col`, at the start of its line) begins and ends, by its lines alone:
    // every line of this form is a node line, so an entry runs up to the next
    // dash at `col` and the list up to the first line left of it. The end of
    // the list is the last bound. Nothing for a short list or one that does
    // not start its line.
    std::vector<std::size_t> entry_bounds(int col) const {
        const auto c = static_cast<std::size_t>(col);
        if (pos_ < c || (pos_ > c && s_[pos_ - c - 1] != '\n')) return {};
        for (std::size_t i = pos_ - c; i < pos_; ++i)
            if (s_[i] != ' ') return {};
        std::vector<std::size_t> bounds{pos_};
        std::size_t line = s_.find('\n', pos_);
        while (line != std::string_view::npos && ++line < s_.size()) {
            std::size_t p = line;
            while (p < s_.size() && s_[p] == ' ') ++p;
            if (p == s_.size() || s_[p] == '\n' || s_[p] == '#' || s_[p] == '\t' || s_[p] == '\r') give_up();
            const std::size_t indent = p - line;
            if (indent < c) break;
            if (indent == c) {
                if (s_[p] != '-' || p + 1 >= s_.size() || s_[p + 1] != ' ') give_up();
                bounds.push_back(p);
            }
            line = s_.find('\n', p);
        }
        if (bounds.size() < parallel_entries) return {};
        // An entry ends where the next one's line starts, the last one where the list does.
        const std::size_t end = line == std::string_view::npos ? s_.size() : std::min(line, s_.size());
        for (std::size_t k = 1; k < bounds.size(); ++k) bounds[k] -= c;
        bounds.push_back(end);
        return bounds;
    }

    // The list read an entry per task; bounds[k] is where entry k's dash is
    // (k = 0) or where its line starts, the last bound where the list ends.
    ordered_json list_apart(int col, int depth, const std::vector<std::size_t>& bounds, bool take) {
        const auto c = static_cast<std::size_t>(col);
        const std::size_t n = bounds.size() - 1;
        std::vector<ordered_json> items(n);
        if (take) taker_->begin(n);
        for_each_entry(n, [&](std::size_t k) {
            const std::size_t dash = k == 0 ? bounds[0] : bounds[k] + c;
            const std::size_t end = bounds[k + 1];
            BlockReader entry(s_.substr(0, end), most_entries_);
            entry.pos_ = dash + 2;
            if (entry.at(entry.pos_) == ' ') give_up();
            items[k] = entry.node(col + 2, depth + 1);
            if (entry.pos_ != end) give_up();
            if (take) {
                taker_->take(k, items[k]);
                items[k] = nullptr;
            }
        });
        pos_ = bounds.back();
        ordered_json arr = ordered_json::array();
        arr.get_ref<ordered_json::array_t&>() = std::move(items);
        return arr;
    }

    bool explicit_key_entry() const { return at(pos_) == '?' && pos_ + 1 < s_.size() && s_[pos_ + 1] == ' '; }

    // A long key in the explicit form the writer uses: "? key" on a line of
    // its own, then ':' at the same column. The cursor is left at that ':'.
    std::string explicit_key(int col) {
        pos_ += 2;
        const std::size_t end = line_end();
        std::string key;
        if (at(pos_) == '"') {
            key = quoted(end);
            if (pos_ != end) give_up();
        } else {
            const std::string_view token = s_.substr(pos_, end - pos_);
            if (!plain_form_ok(token) || is_null_word(token) || token == "<<") give_up();
            key = std::string(token);
            pos_ = end;
        }
        end_line();
        if (peek_indent() != col) give_up();
        pos_ += static_cast<std::size_t>(col);
        if (at(pos_) != ':') give_up();
        return key;
    }

    // A plain key ending at the first ": " (or a final ':') of the line; the
    // cursor is left at that ':'. Nothing when the line holds no such key.
    std::optional<std::string> plain_key(std::size_t end) {
        const std::string_view line = s_.substr(pos_, end - pos_);
        std::size_t sep = 0;
        while (true) {
            sep = line.find(':', sep);
            if (sep == std::string_view::npos) return std::nullopt;
            if (sep + 1 == line.size() || line[sep + 1] == ' ') break;
            ++sep;
        }
        const std::string_view key = line.substr(0, sep);
        // A null word reads as the key "null"; "<<" may be a merge key.
        if (key.size() > longest_implicit_key || !plain_form_ok(key) || is_null_word(key) || key == "<<") give_up();
        pos_ += sep;
        return std::string(key);
    }

    // The rest of the line as one scalar, a quoted text, [] or {}.
    ordered_json inline_value(std::size_t end) {
        const char c = at(pos_);
        if (c == '"') {
            std::string text = quoted(end);
            if (pos_ != end) give_up();
            return text;
        }
        const std::string_view token = s_.substr(pos_, end - pos_);
        pos_ = end;
        if (token == "[]") return ordered_json::array();
        if (token == "{}") return ordered_json::object();
        if (!plain_form_ok(token)) give_up();
        return resolve_plain(token);
    }

    char32_t hex_value(std::size_t digits, std::size_t end) {
        if (pos_ + digits > end) give_up();
        char32_t v = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char h = s_[pos_++];
            if (!is_hex(h)) give_up();
            v = v * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        return v;
    }

    // A double-quoted text that closes on this line; the cursor is left after it.
    std::string quoted(std::size_t end) {
        std::string out;
        ++pos_;
        std::size_t run = pos_;
        while (true) {
            if (pos_ >= end) give_up();
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') break;
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                ++pos_;
                continue;
            }
            if (c >= 0x80) {
                // Bytes that are not UTF-8 (path names may hold them) stand as they are, as written.
                const tarvik::utf8::Decoded d = tarvik::utf8::decode(s_, pos_);
                if (d.valid() && escaped_char(d.code_point)) give_up();
                pos_ += d.length;
                continue;
            }
            if (c != '\\') give_up();  // a raw control character
            out.append(s_.substr(run, pos_ - run));
            ++pos_;
            if (pos_ >= end) give_up();
            const char e = s_[pos_++];
            char32_t cp;
            switch (e) {
                case '0': cp = 0; break;
                case 'a': cp = 0x07; break;
                case 'b': cp = 0x08; break;
                case 't': cp = 0x09; break;
                case 'n': cp = 0x0A; break;
                case 'v': cp = 0x0B; break;
                case 'f': cp = 0x0C; break;
                case 'r': cp = 0x0D; break;
                case 'e': cp = 0x1B; break;
                case ' ': cp = ' '; break;
                case '"': cp = '"'; break;
                case '/': cp = '/'; break;
                case '\\': cp = '\\'; break;
                case 'L': cp = 0x2028; break;
                case 'P': cp = 0x2029; break;
                case 'x': cp = hex_value(2, end); break;
                case 'u': cp = hex_value(4, end); break;
                case 'U': cp = hex_value(8, end); break;
                default: give_up();  // \N and \_ too: the full reader writes them as single bytes
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) give_up();
            tarvik::utf8::append(out, cp);
            run = pos_;
        }
        out.append(s_.substr(run, pos_ - run));
        ++pos_;
        return out;
    }

    std::string_view s_;
    std::size_t most_entries_;
    const ListTaker* taker_;
    std::string_view taken_key_;
    bool taking_ = false;  // the node about to be read is the taker's list
    std::size_t pos_ = 0;
};

// Where the complete reader stopped, counted from 1 as editors count.
std::string where(const YAML::Mark& mark) {
    if (mark.is_null()) return "at an unknown place";
    return fmt::format("line {}, column {}", mark.line + 1, mark.column + 1);
}

std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

}  // namespace

bool yaml_needs_quotes(std::string_view text) {
    if (!plain_reads_as_text(text)) return true;
    return yaml_detail::old_rules_non_text(text);
}

ordered_json yaml_to_json(const YAML::Node& node, std::size_t max_values) {
    Expansion expansion{max_values, max_values};
    return convert(node, 0, expansion, static_cast<std::size_t>(-1));
}

TooManyEntries::TooManyEntries(std::size_t n, std::size_t limit)
    : YamlError(fmt::format("A list of {} entries, more than the {} that are read", n, limit)), entries(n), most(limit) {}

namespace yaml_detail {

std::optional<ordered_json> read_block_form(std::string_view text, std::size_t most_entries) {
    return BlockReader(text, most_entries).read();
}

ordered_json read_full(std::string_view text, std::size_t most_entries) {
    const std::string copy(text);
    // Without an alias indicator nothing is shared, and the nodes are the text's own.
    std::size_t budget = std::numeric_limits<std::size_t>::max();
    YAML::Node node;
    try {
        if (text.find('*') != std::string_view::npos) {
            std::istringstream in(copy);
            YAML::Parser parser(in);
            AliasCount count;
            parser.HandleNextDocument(count);
            budget = count.total + 1;  // a text of no document still reads as null
        }
        node = YAML::Load(copy);
    } catch (const YAML::DeepRecursion& e) {
        throw YamlError(fmt::format("The text is nested more than {} levels deep ({})", max_depth, where(e.mark)));
    } catch (const YAML::Exception& e) {
        throw YamlError(fmt::format("Invalid YAML: {} ({})", e.msg, where(e.mark)));
    }
    Expansion expansion{budget, budget};
    return convert(node, 0, expansion, most_entries);
}

}  // namespace yaml_detail

ordered_json parse_yaml(std::string_view text, std::size_t most_entries) {
    text = without_bom(text);
    if (auto control = forbidden_control_byte(text))
        throw YamlError("The text holds " + *control + ", which YAML does not allow");
    if (auto fast = yaml_detail::read_block_form(text, most_entries)) return std::move(*fast);
    return yaml_detail::read_full(text, most_entries);
}

ordered_json parse_yaml_taking(std::string_view text, std::string_view key, std::size_t most_entries,
                               const ListTaker& taker) {
    text = without_bom(text);
    if (auto control = forbidden_control_byte(text))
        throw YamlError("The text holds " + *control + ", which YAML does not allow");
    if (auto fast = BlockReader(text, most_entries, &taker, key).read()) return std::move(*fast);
    // The complete reader holds the whole text's nodes anyway; the list is handed over after it.
    ordered_json value = yaml_detail::read_full(text, most_entries);
    if (value.is_object())
        if (auto list = value.find(key); list != value.end() && list->is_array()) {
            auto& items = list->get_ref<ordered_json::array_t&>();
            taker.begin(items.size());
            for_each_entry(items.size(), [&](std::size_t k) {
                taker.take(k, items[k]);
                items[k] = nullptr;
            });
        }
    return value;
}

ordered_json load_yaml_file(const std::filesystem::path& path, std::uintmax_t most_bytes) {
    std::string text;
    try {
        text = read_stored_file(path, most_bytes);
    } catch (const StoredFileTooLarge& e) {
        throw YamlError(e.what());
    }
    return parse_yaml(text);
}

std::string dump_yaml(const ordered_json& value) {
    BlockWriter w;
    w.node(value, 0, 0);
    return std::move(w.out);
}

std::string dump_yaml_entry(std::string key, ordered_json value, int col) {
    ordered_json entry = ordered_json::object();
    entry.get_ref<ordered_json::object_t&>().emplace(std::move(key), std::move(value));
    BlockWriter w;
    w.node(entry, col, 1);
    return std::move(w.out);
}

std::string dump_yaml_list_entry(const ordered_json& value, int col) {
    BlockWriter w;
    // Nested as deep as dump_yaml reaches an entry at that column, two columns a level.
    w.node(value, col + 2, col / 2 + 1);
    return std::move(w.out);
}

static void refuse_past(std::size_t size, std::uintmax_t most_bytes) {
    if (size > most_bytes)
        throw YamlError(fmt::format("The text would hold {:.1f} MiB, more than is read back (at most {:.1f} MiB)",
                                    static_cast<double>(size) / 1048576.0, static_cast<double>(most_bytes) / 1048576.0));
}

void save_yaml_file(const std::filesystem::path& path, const ordered_json& value, std::uintmax_t most_bytes) {
    save_yaml_text(path, dump_yaml(value), most_bytes);
}

void save_yaml_text(const std::filesystem::path& path, const std::string& text, std::uintmax_t most_bytes) {
    refuse_past(text.size(), most_bytes);
    write_file_replacing(path, text);
}

}  // namespace korvane

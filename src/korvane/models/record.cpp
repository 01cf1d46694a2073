/*
 * Turns loosely typed stored values into the exact types that records hold, and back. Each codec's
 * load checks the JSON kind, converts the value or throws Invalid with a detail text, and the
 * helpers near the end wrap that detail in a ValidationError naming the record and field.
 * Enclosing loaders then extend the error's location as it passes outwards. Whole numbers go
 * through parse_whole and whole_value, so text and numeric forms share the same range rules.
 */
#include "korvane/models/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace korvane {

std::string Number::str() const {
    return whole_ ? std::to_string(int_) : tarvik::detail::float_repr(float_);
}

namespace records {

// The location and outer record are copied from the members, not from the parameters, which have
// been moved from by then. This relies on record_ and field_ being declared before them in the
// class.
ValidationError::ValidationError(std::string record, std::string field, std::string detail)
    : VaneError(""), record_(std::move(record)), field_(std::move(field)), detail_(std::move(detail)),
      location_(field_), outer_record_(record_) {
    compose();
}

// Called from the innermost parent outwards, so each name goes in front. A location "top" becomes
// "[2].top" for a list index and then "crops[2].top" for the field holding the list: no dot is put
// before a bracket. An empty record name, as the list reader passes, keeps the outer record
// already known.
void ValidationError::add_parent(std::string_view record, std::string_view field) {
    if (!field.empty()) {
        if (location_.empty()) location_ = std::string(field);
        else if (location_.front() == '[') location_ = std::string(field) + location_;
        else location_ = std::string(field) + "." + location_;
    }
    if (!record.empty()) outer_record_ = std::string(record);
    compose();
}

// Rebuilds the whole message each time, so repeated calls don't pile up suffixes. The "(at ...)"
// part appears only once a parent has changed the record or the location.
void ValidationError::compose() {
    message_ = "Invalid " + record_;
    if (!field_.empty()) message_ += " field \"" + field_ + "\"";
    message_ += ": " + detail_;
    if (outer_record_ != record_ || location_ != field_) message_ += " (at " + outer_record_ + "." + location_ + ")";
}

std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "none";
        case json::value_t::boolean:
            return std::string("flag ") + (v.get<bool>() ? "true" : "false");
        case json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            // Cut by code points, so a long non-ASCII text is never split inside a character.
            if (tarvik::utf8::count(s) <= 60) return "text \"" + s + "\"";
            return "text \"" + std::string(tarvik::utf8::cut(s, 60)) + "...\"";
        }
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "number " + v.dump();
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "a map";
        default:
            return "an unknown value";
    }
}

// Accepts one sign followed by digits alone: " -90 " gives -90, while "", "-", "+-5" and "8.0"
// give nothing.
std::optional<long long> parse_whole(std::string_view text) {
    text = tarvik::text::strip(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned long long value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // The magnitude must fit a positive long long, which also keeps the negation below from
    // overflowing.
    if (res.ec != std::errc() || value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    const auto v = static_cast<long long>(value);
    return negative ? -v : v;
}

// Text counts by length, not meaning, so "0" and "false" are both true. Lists and maps reach the
// default case and are true when they have entries.
bool truthy(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return false;
        case json::value_t::boolean: return v.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return v.get<double>() != 0;
        case json::value_t::string: return !v.get_ref<const std::string&>().empty();
        default: return !v.empty();
    }
}

std::string path_text(const std::filesystem::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// Building from char8_t text tells the path that the bytes are UTF-8; plain char text would be
// read in the platform's native narrow encoding.
std::filesystem::path text_path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

void Codec<std::string>::load(std::string& out, const json& v) {
    if (!v.is_string()) throw Invalid{"expected text, got " + describe(v)};
    out = v.get_ref<const std::string&>();
}

void Codec<bool>::load(bool& out, const json& v) {
    if (!v.is_boolean()) throw Invalid{"expected a flag, got " + describe(v)};
    out = v.get<bool>();
}

std::optional<long long> whole_value(const json& v) {
    // Before the signed test, which an unsigned value passes as well.
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound lies just under 2^63 (about 9.22e18), so the cast can't overflow. 8.0 gives 8;
        // 8.5, infinity and NaN give nothing.
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.2e18) return static_cast<long long>(d);
        return std::nullopt;
    }
    if (v.is_string()) return parse_whole(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Wider than load: any text is accepted here, even "abc", which load then refuses. In a variant,
// an int listed before a text alternative therefore claims every text.
bool Codec<int>::accepts(const json& v) { return v.is_number() || v.is_string(); }

void Codec<int>::load(int& out, const json& v) {
    const auto n = whole_value(v);
    if (!n) throw Invalid{"expected a whole number, got " + describe(v)};
    // Checked while still a long long, because narrowing first would hide an overflow.
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw Invalid{"whole number out of range: " + std::to_string(*n)};
    out = static_cast<int>(*n);
}

bool Codec<Number>::accepts(const json& v) { return v.is_number() || v.is_string(); }

void Codec<Number>::load(Number& out, const json& v) {
    // A stored 2.0 stays fractional and prints as "2.0", unlike in whole_value, where it would
    // become 2.
    if (v.is_number_float()) {
        out = Number(v.get<double>());
        return;
    }
    // Too large for the whole form, so it is kept as a double, which may round it.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(
                                                                  std::numeric_limits<long long>::max())) {
        out = Number(v.get<double>());
        return;
    }
    if (v.is_number()) {
        out = Number(v.get<long long>());
        return;
    }
    if (v.is_string()) {
        // Only whole-number text is read: "22" works, but "22.5" as text falls through to the
        // error.
        if (auto n = parse_whole(v.get_ref<const std::string&>())) {
            out = Number(*n);
            return;
        }
    }
    throw Invalid{"expected a number, got " + describe(v)};
}

void Codec<Number>::dump(const Number& v, json& out) {
    if (v.is_whole()) out = v.to_int();
    else out = v.to_double();
}

void Codec<std::filesystem::path>::load(std::filesystem::path& out, const json& v) {
    if (!v.is_string()) throw Invalid{"expected a path as text, got " + describe(v)};
    out = text_path(v.get_ref<const std::string&>());
}

void Codec<Tessel>::load(Tessel& out, const json& v) {
    if (!v.is_object()) throw Invalid{"expected a map, got " + describe(v)};
    out = Tessel(v);
}

void Codec<FlagMap>::load(FlagMap& out, const json& v) {
    if (!v.is_object()) throw Invalid{"expected a map of flags, got " + describe(v)};
    // The stored map replaces the old flags instead of merging with them. Starting empty is also
    // what lets append_new skip its search for an existing name.
    out.clear();
    out.reserve(v.size());
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        if (!it->is_boolean()) throw Invalid{"\"" + it.key() + "\": expected a flag, got " + describe(*it)};
        out.append_new(it.key(), it->get<bool>());
    }
}

void Codec<FlagMap>::dump(const FlagMap& v, json& out) {
    // The value must already be an object here, since get_ref throws on any other kind.
    out = json::object();
    // The flags' names are all different: appended without the search operator[] makes.
    auto& entries = static_cast<json::object_t::Container&>(out.get_ref<json::object_t&>());
    entries.reserve(v.size());
    for (const auto& [k, flag] : v) entries.emplace_back(k, flag);
}

// Indexes count from zero. A failure in a list within a list collects both, outermost first, as in
// "item 1: item 0: ...".
void load_list_element_failed(std::size_t index, const Invalid& e) {
    throw Invalid{"item " + std::to_string(index) + ": " + e.detail};
}

namespace detail {

// No single field is at fault, so the field name stays empty and a parent's field name later
// becomes the whole location.
void not_a_map(std::string_view record, const json& v) {
    throw ValidationError(std::string(record), "", "expected a map, got " + describe(v));
}

void missing_field(std::string_view record, std::string_view field) {
    throw ValidationError(std::string(record), std::string(field), "field required");
}

void invalid_field(std::string_view record, std::string_view field, const Invalid& e) {
    throw ValidationError(std::string(record), std::string(field), e.detail);
}

}  // namespace detail

// Text that isn't a whole number, the empty text included, throws here instead of passing on to
// the field's type check.
std::optional<json> text_to_whole(const json& v) {
    if (!v.is_string()) return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    if (auto n = parse_whole(s)) return json(*n);
    throw Invalid{"could not read \"" + s + "\" as a whole number"};
}

// 3 becomes "3" and 0.5 becomes "0.5". Integers go through the Number codec so that unsigned
// values beyond long long get its fallback to double.
std::optional<json> number_to_text(const json& v) {
    if (v.is_number_float()) return json(Number(v.get<double>()).str());
    if (v.is_number()) {
        Number n;
        Codec<Number>::load(n, v);
        return json(n.str());
    }
    return std::nullopt;
}

}  // namespace records
}  // namespace korvane

#pragma once
// The record machinery: every stored record is a plain struct with a static
// field table, and one generic loader and one generic dumper work over that
// table. A record declares its table with KV_RECORD (or KV_RECORD_EXTENDS for
// a record that carries a base record's fields first):
//
//     struct Crop {
//         int top = 0;
//         int left = 0;
//         KV_RECORD(Crop, KV_FIELD(top), KV_FIELD(left))
//     };
//     KV_RECORD_CODE_ELSEWHERE(Crop)
//
// and the unit beside it (crop.cpp, say) compiles that record's code once:
//
//     #include "korvane/models/record_code.h"
//     KV_RECORD_CODE(Crop)
//
// The defaults are the member initialisers; a field option marks a field as
// required or names a converter that rewrites the stored value before its
// type check. records::load<T>(json) builds a record from stored data
// (validating every value, applying the converters, ignoring unknown keys);
// records::dump(record) writes every field in table order.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "korvane/models/exceptions.h"
#include "korvane/models/ordered_json.h"
#include "korvane/models/tessel.h"

namespace korvane {

// A number that may be whole or fractional and remembers which: 22 stays 22
// and 22.5 stays 22.5 in command lines and stored files alike.
class Number {
public:
    constexpr Number() = default;
    constexpr Number(int v) : int_(v) {}
    constexpr Number(long v) : int_(v) {}
    constexpr Number(long long v) : int_(v) {}
    constexpr Number(double v) : float_(v), whole_(false) {}

    constexpr bool is_whole() const { return whole_; }
    constexpr double to_double() const { return whole_ ? static_cast<double>(int_) : float_; }
    // The whole value; a fractional value is cut towards zero.
    constexpr long long to_int() const { return whole_ ? int_ : static_cast<long long>(float_); }

    // Decimal text: "22" for a whole number, the shortest exact form with a
    // fraction part for the rest ("22.5", "2.0", "1e+16").
    std::string str() const;

    friend constexpr bool operator==(const Number& a, const Number& b) {
        if (a.whole_ && b.whole_) return a.int_ == b.int_;
        return a.to_double() == b.to_double();
    }
    friend constexpr auto operator<=>(const Number& a, const Number& b) {
        return a.to_double() <=> b.to_double();
    }

private:
    long long int_ = 0;
    double float_ = 0;
    bool whole_ = true;
};

// Output dispositions and other maps of names to flags, in insertion order.
// A plain vector of pairs underneath, so records holding one stay assignable.
class FlagMap {
public:
    using value_type = std::pair<std::string, bool>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = std::vector<value_type>::iterator;

    FlagMap() = default;
    FlagMap(std::initializer_list<value_type> items) {
        for (const auto& [k, v] : items) (*this)[k] = v;
    }

    bool& operator[](const std::string& key) {
        for (auto& item : items_)
            if (item.first == key) return item.second;
        return items_.emplace_back(key, false).second;
    }
    // The stored flag, or nullptr.
    const bool* find(std::string_view key) const {
        for (const auto& item : items_)
            if (item.first == key) return &item.second;
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool at(std::string_view key) const {
        if (const bool* v = find(key)) return *v;
        throw std::out_of_range("no flag named " + std::string(key));
    }
    void emplace(std::string key, bool value) { (*this)[key] = value; }
    // Adds a flag under a name that is not there yet (one of a stored map's
    // keys, which are all different), without the search emplace makes.
    void append_new(std::string key, bool value) { items_.emplace_back(std::move(key), value); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    void reserve(std::size_t n) { items_.reserve(n); }
    bool operator==(const FlagMap&) const = default;

private:
    std::vector<value_type> items_;
};

namespace records {

using json = ordered_json;

// A stored record did not fit: names the record and the field, plus where the
// record sat inside its parents ("video_settings.crop").
class ValidationError : public VaneError {
public:
    ValidationError(std::string record, std::string field, std::string detail);
    const std::string& record() const { return record_; }
    const std::string& field() const { return field_; }
    const std::string& detail() const { return detail_; }
    // Path from the outermost record loaded down to the failing field.
    const std::string& location() const { return location_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // Called by the loader of an enclosing record while the error passes.
    void add_parent(std::string_view record, std::string_view field);

private:
    void compose();
    std::string record_, field_, detail_, location_, outer_record_, message_;
};

// Thrown by value readers and converters; the loader turns it into a
// ValidationError that names the record and the field.
struct Invalid {
    std::string detail;
};

// Short description of a stored value for error texts: text "abc", number 5, a list...
std::string describe(const json& v);

// Text of digits with an optional sign (blanks around it allowed), as a whole number.
std::optional<long long> parse_whole(std::string_view text);
// A stored or probed value as a whole number: a whole number, a float without
// a fraction, or a text of digits ("8", "-90"); nothing for anything else,
// a value beyond the range of long long included.
std::optional<long long> whole_value(const json& v);

// A stored value read as a flag the way a loosely typed file means it: none,
// false, zero, the empty text and empty lists or maps are false.
bool truthy(const json& v);

// Paths travel as UTF-8 text.
std::string path_text(const std::filesystem::path& p);
std::filesystem::path text_path(const std::string& s);

// Rewrites a stored value before its type check; returns nothing to keep it.
using Converter = std::optional<json> (*)(const json&);

struct Required {};
inline constexpr Required required{};

template <class M, class = void>
struct Codec;

template <class C, class M>
struct Field {
    using Member = M;
    std::string_view name;
    M C::*member;
    bool required = false;
    Converter convert = nullptr;

    // The kind of value the field holds, as error texts name it ("text",
    // "whole number", "flag", "list"...).
    constexpr std::string_view kind() const { return Codec<M>::kind; }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
    return {name, member, false, nullptr};
}
template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member, Required) {
    return {name, member, true, nullptr};
}
template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member, Converter convert) {
    return {name, member, false, convert};
}
template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member, Required, Converter convert) {
    return {name, member, true, convert};
}

template <class... F>
struct Table {
    std::string_view name;
    std::tuple<F...> fields;
    static constexpr std::size_t size = sizeof...(F);
};

template <class... F>
constexpr Table<F...> table(std::string_view name, F... fields) {
    return {name, std::tuple<F...>{fields...}};
}

// A table that starts with every field of `base`, in the base's order.
template <class... B, class... F>
constexpr Table<B..., F...> extend(const Table<B...>& base, std::string_view name, F... fields) {
    return {name, std::tuple_cat(base.fields, std::tuple<F...>{fields...})};
}

// A record is marked by the KV_RECORD macros, so the check needs no table.
template <class T>
concept Record = requires { typename T::kv_record; };

// ---------------------------------------------------------------------------
// Value readers and writers, one per field type. `accepts` tells the variant
// reader which alternative a stored value belongs to; `load` validates and
// reads (throwing Invalid); `dump` writes into a null value.

template <class T>
struct EnumRange;  // specialise with `static constexpr int min, max;` for a stored enum

template <>
struct Codec<std::string> {
    static constexpr std::string_view kind = "text";
    static bool accepts(const json& v) { return v.is_string(); }
    static void load(std::string& out, const json& v);
    static void dump(const std::string& v, json& out) { out = v; }
};

template <>
struct Codec<bool> {
    static constexpr std::string_view kind = "flag";
    static bool accepts(const json& v) { return v.is_boolean(); }
    static void load(bool& out, const json& v);
    static void dump(bool v, json& out) { out = v; }
};

template <>
struct Codec<int> {
    static constexpr std::string_view kind = "whole number";
    static bool accepts(const json& v);
    static void load(int& out, const json& v);
    static void dump(int v, json& out) { out = v; }
};

template <>
struct Codec<Number> {
    static constexpr std::string_view kind = "number";
    static bool accepts(const json& v);
    static void load(Number& out, const json& v);
    static void dump(const Number& v, json& out);
};

template <>
struct Codec<std::filesystem::path> {
    static constexpr std::string_view kind = "path";
    static bool accepts(const json& v) { return v.is_string(); }
    static void load(std::filesystem::path& out, const json& v);
    static void dump(const std::filesystem::path& v, json& out) { out = path_text(v); }
};

template <>
struct Codec<Tessel> {
    static constexpr std::string_view kind = "map";
    static bool accepts(const json& v) { return v.is_object(); }
    static void load(Tessel& out, const json& v);
    static void dump(const Tessel& v, json& out) { out = v.json(); }
};

template <>
struct Codec<FlagMap> {
    static constexpr std::string_view kind = "map of flags";
    static bool accepts(const json& v) { return v.is_object(); }
    static void load(FlagMap& out, const json& v);
    static void dump(const FlagMap& v, json& out);
};

template <>
struct Codec<std::monostate> {
    static constexpr std::string_view kind = "none";
    static bool accepts(const json& v) { return v.is_null(); }
    static void load(std::monostate&, const json& v) {
        if (!v.is_null()) throw Invalid{"expected none, got " + describe(v)};
    }
    static void dump(std::monostate, json& out) { out = nullptr; }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr std::string_view kind = "enumeration number";
    static bool accepts(const json& v) { return v.is_number_integer(); }
    static void load(E& out, const json& v) {
        if (!v.is_number_integer()) throw Invalid{"expected an enumeration number, got " + describe(v)};
        const auto n = v.get<long long>();
        if (n < EnumRange<E>::min || n > EnumRange<E>::max)
            throw Invalid{"no member is numbered " + std::to_string(n)};
        out = static_cast<E>(n);
    }
    static void dump(E v, json& out) { out = static_cast<int>(v); }
};

template <class T>
struct Codec<std::optional<T>> {
    static constexpr std::string_view kind = Codec<T>::kind;
    static bool accepts(const json& v) { return v.is_null() || Codec<T>::accepts(v); }
    static void load(std::optional<T>& out, const json& v) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        if (!out) out.emplace();
        Codec<T>::load(*out, v);
    }
    static void dump(const std::optional<T>& v, json& out) {
        if (v) Codec<T>::dump(*v, out);
        else out = nullptr;
    }
};

// An optional value kept on the heap, with the value semantics of
// std::optional: copies copy the value. A profile names every encoder's
// settings record and holds one or two, so kept in place their room made
// each saved profile fifteen kilobytes.
template <class T>
class Boxed {
public:
    using value_type = T;

    Boxed() = default;
    Boxed(std::nullopt_t) {}
    Boxed(const T& v) : p_(std::make_unique<T>(v)) {}
    Boxed(T&& v) : p_(std::make_unique<T>(std::move(v))) {}
    Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t) {
        p_.reset();
        return *this;
    }
    Boxed& operator=(const T& v) {
        p_ = std::make_unique<T>(v);
        return *this;
    }
    Boxed& operator=(T&& v) {
        p_ = std::make_unique<T>(std::move(v));
        return *this;
    }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    T& value() {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    const T& value() const {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    template <class... A>
    T& emplace(A&&... args) {
        p_ = std::make_unique<T>(std::forward<A>(args)...);
        return *p_;
    }
    void reset() { p_.reset(); }

    friend bool operator==(const Boxed& a, std::nullopt_t) { return !a; }

private:
    std::unique_ptr<T> p_;
};

template <class T>
struct Codec<Boxed<T>> {
    static constexpr std::string_view kind = Codec<T>::kind;
    static bool accepts(const json& v) { return v.is_null() || Codec<T>::accepts(v); }
    static void load(Boxed<T>& out, const json& v) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        if (!out) out.emplace();
        Codec<T>::load(*out, v);
    }
    static void dump(const Boxed<T>& v, json& out) {
        if (v) Codec<T>::dump(*v, out);
        else out = nullptr;
    }
};

void load_list_element_failed(std::size_t index, const Invalid& e);

template <class T>
struct Codec<std::vector<T>> {
    static constexpr std::string_view kind = "list";
    static bool accepts(const json& v) { return v.is_array(); }
    static void load(std::vector<T>& out, const json& v) {
        if (!v.is_array()) throw Invalid{"expected a list, got " + describe(v)};
        out.clear();
        out.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            try {
                Codec<T>::load(out[i], v[i]);
            } catch (const Invalid& e) {
                load_list_element_failed(i, e);
            } catch (ValidationError& e) {
                e.add_parent({}, "[" + std::to_string(i) + "]");
                throw;
            }
        }
    }
    static void dump(const std::vector<T>& v, json& out) {
        out = json::array();
        auto& arr = out.get_ref<json::array_t&>();
        arr.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) Codec<T>::dump(v[i], arr[i]);
    }
};

template <class... A>
struct Codec<std::variant<A...>> {
    using V = std::variant<A...>;
    static constexpr std::string_view kind = "value";
    static bool accepts(const json& v) { return (Codec<A>::accepts(v) || ...); }
    static void load(V& out, const json& v) {
        // The first alternative whose kind matches the stored value takes it.
        bool done = false;
        (try_one<A>(out, v, done), ...);
        if (!done) {
            std::string kinds;
            ((kinds += (kinds.empty() ? "" : " or ") + std::string(Codec<A>::kind)), ...);
            throw Invalid{"expected " + kinds + ", got " + describe(v)};
        }
    }
    static void dump(const V& v, json& out) {
        std::visit([&](const auto& alt) { Codec<std::decay_t<decltype(alt)>>::dump(alt, out); }, v);
    }

private:
    template <class X>
    static void try_one(V& out, const json& v, bool& done) {
        if (done || !Codec<X>::accepts(v)) return;
        X value{};
        Codec<X>::load(value, v);
        out = std::move(value);
        done = true;
    }
};

// ---------------------------------------------------------------------------
// The loader and the dumper. Each record's code is compiled once, in the unit
// of the core beside the record (record_code.h, KV_RECORD_CODE there); its
// header names it with KV_RECORD_CODE_ELSEWHERE, so the units that use a
// record call that code instead of compiling their own copy.

namespace detail {

[[noreturn]] void not_a_map(std::string_view record, const json& v);
[[noreturn]] void missing_field(std::string_view record, std::string_view field);
[[noreturn]] void invalid_field(std::string_view record, std::string_view field, const Invalid& e);

}  // namespace detail

// Fills `obj` from stored data: fields present are validated and set, fields
// missing keep what `obj` holds, keys the record does not define are ignored.
template <Record T>
void load_into(T& obj, const json& j);

// Builds a record from stored data; fields not given take their defaults.
template <Record T>
T load(const json& j) {
    T obj{};
    load_into(obj, j);
    return obj;
}

// Writes every field into `out`, in table order (base fields first).
template <Record T>
void dump_into(const T& obj, json& out);

template <Record T>
json dump(const T& obj) {
    json out;
    dump_into(obj, out);
    return out;
}

// ---------------------------------------------------------------------------
// One field at a time, for editors that read and set a record field by field.

// Calls fn(field) for each field of T in table order (base fields first). A
// field has `name`, `kind()` and `member`, a pointer to the member.
template <Record T, class Fn>
constexpr void visit_fields(Fn&& fn) {
    std::apply([&](const auto&... f) { (fn(f), ...); }, T::record_table().fields);
}

// A field's name and kind, for callers that hold a record only by its base.
struct FieldInfo {
    std::string_view name;
    std::string_view kind;
    bool operator==(const FieldInfo&) const = default;
};

// Field names of a record, in dump order.
template <Record T>
std::vector<std::string_view> field_names();

template <Record T>
std::vector<FieldInfo> field_infos();

// The field's value as the dumper writes it; nothing for a name the record lacks.
template <Record T>
std::optional<json> read_field(const T& obj, std::string_view name);

// Sets one field from a stored value with the loader's conversions,
// validation and error texts: a value that does not fit raises the loader's
// ValidationError and leaves the field as it was. The value is read into the
// field's current value, so a map given for a nested record sets the fields
// it names. False when the record has no field of that name.
template <Record T>
bool assign_field(T& obj, std::string_view name, const json& value);

template <Record T>
struct Codec<T> {
    static constexpr std::string_view kind = "map";
    static bool accepts(const json& v) { return v.is_object(); }
    static void load(T& out, const json& v) {
        if (!v.is_object()) throw Invalid{"expected a map, got " + describe(v)};
        load_into(out, v);
    }
    static void dump(const T& v, json& out) { dump_into(v, out); }
};

// ---------------------------------------------------------------------------
// Converters shared by several records.

// A text read as a whole number (quantisers stored as text); other values pass.
std::optional<json> text_to_whole(const json& v);
// A number turned into its decimal text (adjustments stored as numbers); other values pass.
std::optional<json> number_to_text(const json& v);

}  // namespace records
}  // namespace korvane

// One field of the record being declared: the stored key is the member's name.
#define KV_FIELD(member, ...) ::korvane::records::field(#member, &Self::member __VA_OPT__(, ) __VA_ARGS__)

// The field table of a record, in dump order. A template, so a unit builds
// the table only when it calls it: most units name records without ever
// touching their fields.
#define KV_RECORD(Type, ...)                                                \
    using kv_record = Type;                                                 \
    template <class Self = Type>                                            \
    static constexpr auto record_table() {                                  \
        return ::korvane::records::table(#Type __VA_OPT__(, ) __VA_ARGS__); \
    }

// Names, inside namespace korvane after the record, the code that
// KV_RECORD_CODE compiles for it in one unit.
#define KV_RECORD_CODE_ELSEWHERE(Type)                                                        \
    extern template void records::load_into<Type>(Type&, const records::json&);              \
    extern template void records::dump_into<Type>(const Type&, records::json&);              \
    extern template std::vector<std::string_view> records::field_names<Type>();              \
    extern template std::vector<records::FieldInfo> records::field_infos<Type>();            \
    extern template std::optional<records::json> records::read_field<Type>(const Type&,      \
                                                                           std::string_view); \
    extern template bool records::assign_field<Type>(Type&, std::string_view, const records::json&);

// The field table of a record that starts with its base record's fields.
#define KV_RECORD_EXTENDS(Type, Base, ...)                                                       \
    using kv_record = Type;                                                                      \
    template <class Self = Type>                                                                 \
    static constexpr auto record_table() {                                                       \
        return ::korvane::records::extend(Base::record_table(), #Type __VA_OPT__(, ) __VA_ARGS__); \
    }

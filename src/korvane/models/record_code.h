#pragma once
// The code of the generic loader, dumper and field accessors. Only the unit
// that compiles a record's code includes this: it names each record there
// with KV_RECORD_CODE, inside namespace korvane, and the record's header
// declares that code with KV_RECORD_CODE_ELSEWHERE for every other unit.

#include <iterator>

#include "korvane/models/record.h"

namespace korvane::records {

namespace detail {

// Reads a stored value into `member` the way the loader does: the field's
// converter first, then the value reader; a value that does not fit is a
// ValidationError naming the record and the field.
template <class C, class M>
void load_member(M& member, const Field<C, M>& f, std::string_view record, const json& v) {
    try {
        if (f.convert) {
            if (auto converted = f.convert(v)) {
                Codec<M>::load(member, *converted);
                return;
            }
        }
        Codec<M>::load(member, v);
    } catch (const Invalid& e) {
        invalid_field(record, f.name, e);
    } catch (ValidationError& e) {
        e.add_parent(record, f.name);
        throw;
    }
}

template <class T, class C, class M>
void load_field(T& obj, const Field<C, M>& f, std::string_view record, const json& j,
                json::const_iterator& cursor) {
    // Stored records usually list their keys in field order, so the key after
    // the last one found is tried before a search.
    const json* v = nullptr;
    if (cursor != j.cend() && cursor.key() == f.name) {
        v = &*cursor;
        ++cursor;
    } else {
        auto found = j.find(f.name);
        if (found != j.cend()) {
            v = &*found;
            cursor = std::next(found);
        }
    }
    if (!v) {
        if (f.required) missing_field(record, f.name);
        return;
    }
    load_member(obj.*f.member, f, record, *v);
}

template <class T, class C, class M>
void dump_field(const T& obj, const Field<C, M>& f, json::object_t& out) {
    auto& items = static_cast<json::object_t::Container&>(out);
    items.emplace_back(std::string(f.name), json());
    Codec<M>::dump(obj.*f.member, items.back().second);
}

}  // namespace detail

template <Record T>
void load_into(T& obj, const json& j) {
    constexpr auto tbl = T::record_table();
    if (!j.is_object()) detail::not_a_map(tbl.name, j);
    auto cursor = j.cbegin();
    std::apply([&](const auto&... f) { (detail::load_field(obj, f, tbl.name, j, cursor), ...); }, tbl.fields);
}

template <Record T>
void dump_into(const T& obj, json& out) {
    constexpr auto tbl = T::record_table();
    out = json::object();
    auto& o = out.get_ref<json::object_t&>();
    o.reserve(tbl.size);
    std::apply([&](const auto&... f) { (detail::dump_field(obj, f, o), ...); }, tbl.fields);
}

template <Record T>
std::vector<std::string_view> field_names() {
    std::vector<std::string_view> out;
    std::apply([&](const auto&... f) { (out.push_back(f.name), ...); }, T::record_table().fields);
    return out;
}

template <Record T>
std::vector<FieldInfo> field_infos() {
    std::vector<FieldInfo> out;
    visit_fields<T>([&](const auto& f) { out.push_back({f.name, f.kind()}); });
    return out;
}

template <Record T>
std::optional<json> read_field(const T& obj, std::string_view name) {
    std::optional<json> out;
    visit_fields<T>([&](const auto& f) {
        if (out || f.name != name) return;
        using M = typename std::decay_t<decltype(f)>::Member;
        out.emplace();
        Codec<M>::dump(obj.*f.member, *out);
    });
    return out;
}

template <Record T>
bool assign_field(T& obj, std::string_view name, const json& value) {
    bool found = false;
    visit_fields<T>([&](const auto& f) {
        if (found || f.name != name) return;
        found = true;
        using M = typename std::decay_t<decltype(f)>::Member;
        M staged = obj.*f.member;
        detail::load_member(staged, f, T::record_table().name, value);
        obj.*f.member = std::move(staged);
    });
    return found;
}

}  // namespace korvane::records

// Compiles a record's loader, dumper and field accessors in this unit.
#define KV_RECORD_CODE(Type)                                                                               \
    template void records::load_into<Type>(Type&, const records::json&);                                   \
    template void records::dump_into<Type>(const Type&, records::json&);                                   \
    template std::vector<std::string_view> records::field_names<Type>();                                   \
    template std::vector<records::FieldInfo> records::field_infos<Type>();                                 \
    template std::optional<records::json> records::read_field<Type>(const Type&, std::string_view);        \
    template bool records::assign_field<Type>(Type&, std::string_view, const records::json&);

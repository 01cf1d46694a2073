#include "korvane/models/iso639.h"

#include <algorithm>
#include <string>

#include "tarvik/errors.h"

namespace korvane::iso639 {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::span<const Language> languages() { return {detail::table, detail::table_size}; }

const Language* find(std::string_view code_or_name) noexcept {
    auto trim = [](char c) { return c == ' ' || c == '\t'; };
    while (!code_or_name.empty() && trim(code_or_name.front())) code_or_name.remove_prefix(1);
    while (!code_or_name.empty() && trim(code_or_name.back())) code_or_name.remove_suffix(1);
    if (code_or_name.empty()) return nullptr;
    try {
        const std::string key = ascii_lower(code_or_name);
        const auto* first = detail::keys;
        const auto* last = detail::keys + detail::keys_size;
        auto it = std::lower_bound(first, last, key, [](const detail::Key& k, const std::string& v) { return k.key < v; });
        if (it == last || it->key != key) return nullptr;
        return &detail::table[it->index];
    } catch (...) {
        return nullptr;
    }
}

const Language& lookup(std::string_view code_or_name) {
    if (const auto* lang = find(code_or_name)) return *lang;
    throw tarvik::KeyError("Unknown language: \"" + std::string(code_or_name) + "\"");
}

bool same_language(std::string_view a, std::string_view b) noexcept {
    const auto* la = find(a);
    return la && la == find(b);
}

}  // namespace korvane::iso639

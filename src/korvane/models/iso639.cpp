/*
 * Finds languages by binary search over a sorted list of lower-case keys, each of which points to
 * its entry in the language table.
 */
#include "korvane/models/iso639.h"

#include <algorithm>
#include <string>

#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::iso639 {

std::span<const Language> languages() { return {detail::table, detail::table_size}; }

const Language* find(std::string_view code_or_name) noexcept {
    code_or_name = tarvik::text::strip(code_or_name);
    if (code_or_name.empty()) return nullptr;
    // Building the lower-case key may allocate and throw; this function is noexcept, so a failure
    // counts as not found.
    try {
        const std::string key = tarvik::text::lower_ascii(code_or_name);
        const auto* first = detail::keys;
        const auto* last = detail::keys + detail::keys_size;
        auto it = std::lower_bound(first, last, key, [](const detail::Key& k, const std::string& v) { return k.key() < v; });
        if (it == last || it->key() != key) return nullptr;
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
    // Comparing addresses is enough, since find returns table entries; the first test keeps two
    // unknown values from being equal.
    return la && la == find(b);
}

}  // namespace korvane::iso639

#pragma once
// The ISO 639 language table (generated at build time from the iso-codes data):
// every language with its English name and its codes, found by any code or name.

#include <span>
#include <string_view>

namespace korvane::iso639 {

struct Language {
    std::string_view name;    // English name, such as "French"
    std::string_view part1;   // two-letter code ("fr"), or empty
    std::string_view part2b;  // bibliographic three-letter code ("fre"), or empty
    std::string_view part2t;  // terminology three-letter code ("fra"), or empty
    std::string_view part3;   // ISO 639-3 code ("fra"), or empty for language groups
};

// Every language of the table, ordered by code.
std::span<const Language> languages();

// The language named by a two- or three-letter code or by an English name
// (letter case ignored); nullptr when the table does not know it (or it is empty).
const Language* find(std::string_view code_or_name) noexcept;
// Like find, but fails with tarvik::KeyError for a value the table does not know.
const Language& lookup(std::string_view code_or_name);
// True when both values name the same language (and the table knows it).
bool same_language(std::string_view a, std::string_view b) noexcept;

namespace detail {
struct Key {
    std::string_view key;  // lower-case code or name
    unsigned index;        // into the language table
};
extern const Language table[];
extern const unsigned table_size;
extern const Key keys[];  // sorted by key
extern const unsigned keys_size;
}  // namespace detail

}  // namespace korvane::iso639

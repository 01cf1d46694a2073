#pragma once
// The ISO 639 language table (generated at build time from the iso-codes data):
// every language with its English name and its codes, found by any code or name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::iso639 {

namespace detail {
// Every text of the table in one block: the table holds offsets into it, not
// pointers, so it is constant data that needs no relocation when the program
// is loaded (a table of pointers would cost a relocation per text at every
// start of both processes).
extern const char text[];
}  // namespace detail

// One language: its English name and its codes. The codes are stored in
// place; an empty code is a zero first letter.
struct Language {
    std::uint32_t name_offset;  // into detail::text
    std::uint16_t name_size;
    char part1_code[2];
    char part2b_code[3];
    char part2t_code[3];
    char part3_code[3];

    std::string_view name() const noexcept { return {detail::text + name_offset, name_size}; }  // "French"
    std::string_view part1() const noexcept { return code(part1_code); }    // two-letter code ("fr"), or empty
    std::string_view part2b() const noexcept { return code(part2b_code); }  // bibliographic code ("fre"), or empty
    std::string_view part2t() const noexcept { return code(part2t_code); }  // terminology code ("fra"), or empty
    std::string_view part3() const noexcept { return code(part3_code); }    // ISO 639-3 code ("fra"), or empty for groups

private:
    template <std::size_t N>
    static std::string_view code(const char (&letters)[N]) noexcept {
        return {letters, letters[0] ? N : 0};
    }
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
    std::uint32_t offset;  // of the lower-case code or name, in text
    std::uint32_t size;
    std::uint32_t index;   // into the language table

    std::string_view key() const noexcept { return {text + offset, size}; }
};
extern const Language table[];
extern const unsigned table_size;
extern const Key keys[];  // sorted by key
extern const unsigned keys_size;
}  // namespace detail

}  // namespace korvane::iso639

#pragma once
// The language choices of the track rows and the profile editor: the English
// names of the ISO 639 languages that have both a two-letter and a
// bibliographic three-letter code, sorted without regard to case. A chosen
// name is stored as its bibliographic code.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

const std::vector<std::string>& language_list();

// The listed name of the language a code (or name) stands for; none when the
// table does not know it or the language is not listed.
std::optional<std::string> language_list_name(std::string_view code);

// The bibliographic code of a listed language ("en" and "eng" give "eng",
// "deu" gives "ger"); empty for one the table does not know or does not list.
std::string language_list_code(std::string_view code_or_name);

}  // namespace korvane

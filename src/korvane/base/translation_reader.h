#pragma once
// A reader of the translation table's own form, taking one language out of it
// without building a YAML tree: a generic parse of the whole table costs both
// processes tens of milliseconds and megabytes of heap at every start.
//
// The form: at the top level, double-quoted keys, each alone on its line and
// followed by nothing or by a block of "code: "text"" lines at one indentation;
// blank lines and comment lines anywhere. Anything outside that form (other
// quoting, flow collections, anchors, continued lines, rare escapes, ...) is
// not guessed at: the reader gives up and the caller reads the file as YAML.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane {

// English text -> its translation in one language, when the entry has one.
using TranslationMap = std::unordered_map<std::string, std::optional<std::string>>;

// The table's entries with their `language` texts, as a YAML reader would give
// them (a later duplicate entry replaces an earlier one, the first text of a
// code named twice in one entry counts); nullopt when `text`
// leaves the form above.
std::optional<TranslationMap> read_translations(std::string_view text, std::string_view language);

}  // namespace korvane

#pragma once
// One top-level setting of a configuration file (its `language`, its
// `ui_scale`), read from its text without building a YAML tree: both
// processes choose their language, and the window its scale, before anything
// else, and reading a whole large configuration through a generic YAML reader
// for one key cost them most of their start.
//
// Only the top-level key lines of a block map are looked at; the values of
// other keys are skipped by their indentation. A text whose top level leaves
// the plain forms (flow collections, anchors, aliases, escapes, directives,
// tabs, carriage returns, a list, a value continued on the next line, the
// key given twice, ...) is not guessed at: the caller reads it as YAML.

#include <string>
#include <string_view>

namespace korvane {

struct TopLevelSetting {
    enum class Outcome {
        Found,    // `text` holds the value, as a YAML reader gives its text
        Missing,  // no such key with a scalar value (or no map at the top)
        Unsure,   // outside the forms read here
    };
    Outcome outcome = Outcome::Unsure;
    std::string text;
    // A quoted value is a text; a plain one is typed as YAML types it ("1.5", "true").
    bool quoted = false;
};
using LanguageSetting = TopLevelSetting;

// `text` is the file's content without its byte-order mark; `key` a plain key.
TopLevelSetting read_top_level_setting(std::string_view text, std::string_view key);
inline LanguageSetting read_language_setting(std::string_view text) { return read_top_level_setting(text, "language"); }

}  // namespace korvane

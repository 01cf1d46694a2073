#pragma once
// The `language` of a configuration file, read from its text without building
// a YAML tree: both processes choose their language before anything else, and
// reading a whole large configuration through a generic YAML reader for this
// one key cost them most of their start.
//
// Only the top-level key lines of a block map are looked at; the values of
// other keys are skipped by their indentation. A text whose top level leaves
// the plain forms (flow collections, anchors, aliases, escapes, directives,
// tabs, carriage returns, a list, a value continued on the next line, the
// key given twice, ...) is not guessed at: the caller reads it as YAML.

#include <string>
#include <string_view>

namespace korvane {

struct LanguageSetting {
    enum class Outcome {
        Found,    // `text` holds the value, as a YAML reader gives it
        Missing,  // no `language` key with a text value (or no map at the top)
        Unsure,   // outside the forms read here
    };
    Outcome outcome = Outcome::Unsure;
    std::string text;
};

// `text` is the file's content without its byte-order mark.
LanguageSetting read_language_setting(std::string_view text);

}  // namespace korvane

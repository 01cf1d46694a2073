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

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/base/stored_files.h"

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

// `text` is the file's content without its byte-order mark; `key` a plain key.
TopLevelSetting read_top_level_setting(std::string_view text, std::string_view key);

// The setting `key` of the configuration file at `path`: `typed(found)` makes
// its value from what the lean reading found, `whole(text)` reads it from the
// file's text (without its byte-order mark) where the lean reading cannot
// tell. Nothing when the file cannot be read, is larger than any
// configuration, holds a raw control byte (which a YAML reader would take as
// part of an escape), holds no such key, or a reading throws.
template <class T, class Typed, class Whole>
std::optional<T> read_config_setting(const std::filesystem::path& path, std::string_view key, const Typed& typed,
                                     const Whole& whole) {
    try {
        const std::string file = read_stored_file(path, most_config_file_bytes);
        if (forbidden_control_byte(file)) return std::nullopt;
        const std::string_view text = without_bom(file);
        const TopLevelSetting lean = read_top_level_setting(text, key);
        if (lean.outcome == TopLevelSetting::Outcome::Missing) return std::nullopt;
        if (lean.outcome == TopLevelSetting::Outcome::Found) return typed(lean);
        return whole(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace korvane

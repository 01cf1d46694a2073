#pragma once
// Reading a text or a whole number out of a JSON map that came from outside
// (ffprobe's streams, a release listing), where a field may be missing or of
// another type.

#include <optional>
#include <string>

#include "korvane/models/tessel.h"

namespace korvane {

// The text under `key` of a JSON map; empty when the value is no map, or the
// key is missing or holds no text.
std::string text_field(const ordered_json& map, const char* key);

// The forms a whole number may take in a map: ffprobe writes JSON whole
// numbers; a stored or hand-edited file may also hold a whole float (6.0) or
// a text of digits ("6", "-90").
enum class Whole { Number, NumberOrText };

// The whole number under `key` of a JSON map in one of the `accepted` forms;
// none when the value is no map, or the key is missing or holds anything else.
std::optional<long long> whole_field(const ordered_json& map, const char* key, Whole accepted = Whole::Number);

}  // namespace korvane

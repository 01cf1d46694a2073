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

// The whole number under `key` of a JSON map: a number without a fraction or
// a text of digits ("6", "-90"), as a stored probe may hold it; none when the
// value is no map, or the key is missing or holds anything else.
std::optional<long long> whole_field(const ordered_json& map, const char* key);

}  // namespace korvane

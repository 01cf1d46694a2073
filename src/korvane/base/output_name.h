#pragma once
// The output-name pattern: the name proposed for every new source, filled
// from the source's stem, the time and random digits. The extension is not
// part of it; the main window chooses it separately.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/models/random_source.h"

namespace korvane {

inline constexpr std::string_view default_output_name_format = "{source}-korvane-{rand_4}";

// The values of the pattern's placeholders.
struct OutputNameValues {
    std::string source;    // {source}: the file name without its last extension
    std::string datetime;  // {datetime}: local time "2024-05-06T07-08-09"
    std::string rand_4;    // {rand_4}: 4 lower-case hexadecimal digits
    std::string rand_8;    // {rand_8}: 8 lower-case hexadecimal digits
};                         // {ext} is always empty

// Fresh values for one name: the time and the digits are drawn anew each call.
OutputNameValues output_name_values(std::string source_stem, RandomSource& random,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The pattern with its placeholders replaced ("{{" and "}}" stand for one
// brace); nothing when it cannot be filled: an unknown placeholder, or a
// brace without its pair.
std::optional<std::string> fill_output_name(std::string_view pattern, const OutputNameValues& values);

// The name for `pattern` (the default when it is empty). A pattern that
// cannot be filled logs a warning and the default is used, so a source can
// always be given a name.
std::string generate_output_name(std::string_view pattern, const OutputNameValues& values);

}  // namespace korvane

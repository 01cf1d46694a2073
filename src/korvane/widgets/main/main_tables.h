#pragma once
// The tables behind the main widget's resolution, rotation and flip lists,
// its start-up slogans, and the time text of its time fields.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct Resolution {
    std::string_view label;   // the combo's text; the five method entries are translated
    std::string_view method;  // "auto", "long edge", "width", "height" or "custom"
    std::optional<int> pixels;  // presets only
};

// In the combo's order: the five method entries, then the presets.
extern const std::array<Resolution, 27> resolutions;

struct Rotation {
    std::string_view text;  // "No Rotation" is translated, the degrees are not
    std::string_view image_suffix;
};
// Index = the video settings' `rotate` (quarter turns clockwise).
extern const std::array<Rotation, 4> rotations;

struct Flip {
    std::string_view text;
    bool vertical;
    bool horizontal;
    std::string_view image_suffix;
};
extern const std::array<Flip, 4> flips;

// The rotation or flip image: data/rotations/"Korvane" + suffix + ".png".
std::string rotation_image(std::string_view suffix);

// The flip combo index of a pair (vertical, horizontal).
int flip_to_int(bool vertical, bool horizontal);

// Seconds as the time fields show them: rounded to two decimals, hours
// without a leading zero, the fraction when there is one, cut to ten
// characters (0 -> "0:00:00", 83.456 -> "0:01:23.46", 36000.25 -> "10:00:00.2").
std::string number_to_time(double seconds);

// The start-up slogans shown in the source field with the English interface.
extern const std::array<std::string_view, 25> slogans;

}  // namespace korvane

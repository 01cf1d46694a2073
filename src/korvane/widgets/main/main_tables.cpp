/*
 * Holds the rows behind the resolution, rotation and flip lists and formats seconds for the time
 * fields. A row's position doubles as the combo index, and for rotations as the stored value, so
 * moving a row changes what an index means to the code that reads it. Flips and resolutions are
 * also searched by content, to get from stored settings back to an index.
 */
#include "korvane/widgets/main/main_tables.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "korvane/base/paths.h"

namespace korvane {

// Row 0 must stay "Auto", since enable_all and the fallback of select_resolution count on it. Each
// method needs its one row without pixels, which select_resolution looks for when no preset fits.
const std::array<Resolution, 27> resolutions = {{
    {"Auto", "auto", std::nullopt},
    {"Long Edge", "long edge", std::nullopt},
    {"Width", "width", std::nullopt},
    {"Height", "height", std::nullopt},
    {"Custom (w:h)", "custom", std::nullopt},
    {"4320 LE", "long edge", 4320},
    {"2160 LE", "long edge", 2160},
    {"1920 LE", "long edge", 1920},
    {"1440 LE", "long edge", 1440},
    {"1280 LE", "long edge", 1280},
    {"1080 LE", "long edge", 1080},
    {"720 LE", "long edge", 720},
    {"480 LE", "long edge", 480},
    {"4320 H", "height", 4320},
    {"2160 H", "height", 2160},
    {"1920 H", "height", 1920},
    {"1440 H", "height", 1440},
    {"1080 H", "height", 1080},
    {"720 H", "height", 720},
    {"480 H", "height", 480},
    {"7680 W", "width", 7680},
    {"3840 W", "width", 3840},
    {"2560 W", "width", 2560},
    {"1920 W", "width", 1920},
    {"1280 W", "width", 1280},
    {"1024 W", "width", 1024},
    {"640 W", "width", 640},
}};

const std::array<Rotation, 4> rotations = {{
    {"No Rotation   ", ""},
    {"90°", " C90"},
    {"180°", " 180"},
    {"270°", " CC90"},
}};

// The four rows cover each pair of booleans once. Flipping both ways gives the same picture as a
// half turn, hence the suffix " 180" shared with the rotations.
const std::array<Flip, 4> flips = {{
    {"No Flip", false, false, ""},
    {"Vertical Flip", true, false, " VF"},
    {"Horizontal Flip", false, true, " HF"},
    {"Vert + Hoz Flip", true, true, " 180"},
}};

// The suffixes bring their own leading space: " C90" gives "Korvane C90.png".
std::string rotation_image(std::string_view suffix) {
    return data_file("rotations").string() + "/Korvane" + std::string(suffix) + ".png";
}

int flip_to_int(bool vertical, bool horizontal) {
    for (std::size_t i = 0; i < flips.size(); ++i)
        if (flips[i].vertical == vertical && flips[i].horizontal == horizontal) return static_cast<int>(i);
    return 0;
}

std::string number_to_time(double seconds) {
    // Hundredths, rounded half to even as the fields always have been.
    const auto hundredths = static_cast<std::int64_t>(std::nearbyint(seconds * 100));
    // Whole microseconds from here on, so no binary fraction can show up in the text: 83.456
    // becomes 8346 hundredths, then 83460000.
    const std::int64_t micros = hundredths * 10000;
    constexpr std::int64_t day = 86400LL * 1000000;
    // Whole days towards minus infinity and a positive rest, like a calendar difference.
    std::int64_t days = micros / day;
    // In C++ the remainder takes the sign of the dividend, so a negative time needs the correction
    // below: -1 second becomes day -1 with a rest of 23:59:59.
    std::int64_t rest = micros % day;
    if (rest < 0) {
        rest += day;
        --days;
    }
    const std::int64_t whole = rest / 1000000;
    const std::int64_t fraction = rest % 1000000;
    std::string text = fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
    if (fraction) text += fmt::format(".{:06}", fraction);
    if (days) text = fmt::format("{} day{}, ", days, days == 1 || days == -1 ? "" : "s") + text;
    // Six decimals are written and the cut leaves those that fit: "0:01:23.460000" becomes
    // "0:01:23.46", while with two-digit hours only one decimal remains.
    return text.substr(0, 10);
}

// The size is repeated in the header, so both change with the list. Too few lines would still
// compile and leave empty slogans at the end.
const std::array<std::string_view, 25> slogans = {
    "Welcome to Korvane!",
    "Hope your encoding goes well!",
    "It's a good day to encode",
    "Drop a video on this window to start",
    "Korvane: because the source deserves better",
    "Every frame counts",
    "May your bitrate be low and your quality high",
    "Two passes are better than one, sometimes",
    "Remember to check the audio tracks",
    "Korvane never judges your codec choices",
    "Patience makes the best encodes",
    "Black bars? Try the Auto crop",
    "Keyframes are the key",
    "Encoding is an art, Korvane holds the brush",
    "The queue is patient, so is Korvane",
    "Grab a coffee while the encoder works",
    "A good preset is half the encode",
    "Korvane speaks FFmpeg fluently",
    "Less is more, especially in megabytes",
    "Did you pick the right audio track?",
    "Pixels in, pixels out",
    "Korvane loves a well-tagged source",
    "One more encode before bed",
    "Your videos, your way",
    "Thanks for using Korvane!",
};

}  // namespace korvane

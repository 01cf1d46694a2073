/*
 * Pins the plain helpers behind the main widget: seconds become clock text, and the rows of the
 * resolution, rotation and flip tables must agree with their own label, index or image on disk.
 */
#include "korvane/widgets/main/main_tables.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(MainTables, NumberToTime) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00:00"},
        {0.5, "0:00:00.50"},
        {83.456, "0:01:23.46"},
        {59.999, "0:01:00"},
        {3599.99, "0:59:59.99"},
        {5025.5, "1:23:45.50"},
        {36000.25, "10:00:00.2"},  // ten hours leave one decimal
        {86400, "1 day, 0:0"},     // a day is cut inside its count
        {2 * 86400 + 5, "2 days, 0:"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(korvane::number_to_time(seconds), text) << seconds;
}

TEST(MainTables, ResolutionsFlipsAndRotations) {
    int presets = 0;
    for (const auto& r : korvane::resolutions) {
        if (!r.pixels) continue;
        ++presets;
        // A preset's text is its pixel count and the method's letter(s).
        const std::string suffix = r.method == "long edge" ? " LE" : r.method == "height" ? " H" : " W";
        EXPECT_EQ(std::string(r.label), std::to_string(*r.pixels) + suffix);
        EXPECT_FALSE(r.method == "height" && *r.pixels == 1280) << "the height presets have no 1280";
    }
    EXPECT_EQ(presets, 22);
    // Row order matters here: the number made from a row's two flags must be its index.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(korvane::flip_to_int(korvane::flips[i].vertical, korvane::flips[i].horizontal), i);
    for (const auto& r : korvane::rotations) EXPECT_TRUE(std::filesystem::exists(korvane::rotation_image(r.image_suffix)));
    for (const auto& f : korvane::flips) EXPECT_TRUE(std::filesystem::exists(korvane::rotation_image(f.image_suffix)));
}

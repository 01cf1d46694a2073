/*
 * Checks that rotation_of reduces a probed stream to one counterclockwise angle, which lies
 * between 0 and 359 in these cases. The angle comes from the display matrix entry in the side data
 * or, without one, from the rotate tag, whose direction is the opposite.
 */
#include "korvane/models/rotation.h"

#include <gtest/gtest.h>

#include <limits>

using korvane::ordered_json;

// The turn in FFmpeg's own count (counterclockwise, as ffprobe prints the
// display matrix), whichever way the probe wrote it.
TEST(Rotation, KeepsItsDirectionWhicheverWayItIsWritten) {
    const auto matrix = [](ordered_json rotation) {
        return ordered_json{{"side_data_type", "Display Matrix"}, {"rotation", std::move(rotation)}};
    };
    // Comes ahead of the matrix in one case, so the search must look past the first side data
    // entry.
    const ordered_json dolby = {{"side_data_type", "DOVI configuration record"}, {"dv_profile", 8}};
    struct Case {
        const char* what;
        ordered_json stream;
        int rotation;
    };
    // Matrix values wrap into a full turn, so -90 gives 270. Tags are negated first, so "90" also
    // gives 270. The largest tag leaves 7 after division by 360 and gives 353; the smallest matrix
    // value leaves -8 and gives 352.
    const Case cases[] = {
        {"a phone held upright", {{"side_data_list", {matrix(-90)}}}, 270},
        {"the other way", {{"side_data_list", {matrix(90)}}}, 90},
        {"a half turn", {{"side_data_list", {matrix(-180)}}}, 180},
        {"three quarters back", {{"side_data_list", {matrix(-270)}}}, 90},
        {"after a Dolby Vision record", {{"side_data_list", {dolby, matrix(-90)}}}, 270},
        {"another entry's rotation is not the picture's",
         {{"side_data_list", {{{"side_data_type", "Stereo 3D"}, {"rotation", 90}}}}},
         0},
        {"a fraction of a degree rounds", {{"side_data_list", {matrix(-90.4)}}}, 270},
        {"the clockwise tag of an older probe", {{"tags", {{"rotate", "90"}}}}, 270},
        {"a negative tag", {{"tags", {{"rotate", "-90"}}}}, 90},
        {"the matrix over the tag", {{"tags", {{"rotate", "90"}}}, {"side_data_list", {matrix(90)}}}, 90},
        {"an unreadable tag", {{"tags", {{"rotate", "sideways"}}}}, 0},
        {"an empty side data list", {{"side_data_list", ordered_json::array()}}, 0},
        {"nothing at all", ordered_json::object(), 0},
        // The file's own tags may hold any number; none may overflow on the way.
        {"the largest tag", {{"tags", {{"rotate", "9223372036854775807"}}}}, 353},
        {"the smallest matrix value", {{"side_data_list", {matrix(std::numeric_limits<long long>::min())}}}, 352},
        {"a huge matrix value", {{"side_data_list", {matrix(1e20)}}}, 280},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::rotation_of(c.stream), c.rotation) << c.what;
}

/*
 * Checks the FFmpeg command that copies a video stream without encoding it. Each test changes the
 * default video held by a BuilderState, hands the builder to state.build and compares the
 * resulting command token by token, so the order of the options counts as well as their values.
 * The tests cover options that must leave no trace, the rotation tag of MP4 output against
 * Matroska, and selections that give no command.
 */
#include "korvane/encoders/copy/command_builder.h"

#include <gtest/gtest.h>

#include <limits>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::CopySettings;
using korvane::ordered_json;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

// BuilderState::build takes a callable and passes it the context, so the tests need not make one
// themselves.
const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::copy::build_with(k, c);
};

}  // namespace

TEST(CopyBuild, TheStreamAsItIs) {
    BuilderState state{CopySettings{}};
    auto& vs = state.video_settings();
    // A copied stream is never decoded, so no filter can act on it: the expected line below holds
    // nothing of this crop.
    vs.crop = korvane::Crop{.top = 10, .right = 0, .bottom = 10, .left = 0, .width = 1920, .height = 1060};
    vs.remove_metadata = false;  // the copy never writes a rotate=0
    state.settings<CopySettings>().extra = "-bsf:v hevc_mp4toannexb";
    const auto built = state.build(build);
    ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"No Video Encoding"}));
    EXPECT_EQ(built[0].exe, "ffmpeg");
    EXPECT_EQ(built[0].line, cat({kvtest::default_head("copy", "yuv420p10le"),
                                  {"-bsf:v", "hevc_mp4toannexb", "-map_metadata", "0", "-map_chapters", "0",
                                   "-default_mode", "infer_no_subs", "/out/film.mkv"}}));
}

TEST(CopyBuild, RotationOfAnMp4Output) {
    struct Case {
        std::string name;
        std::string output;
        ordered_json stream_changes;
        int rotate;
        std::string expected;  // empty: no rotation option
    };
    const auto matrix = [](ordered_json rotation) {
        return ordered_json{{"side_data_list", {{{"side_data_type", "Display Matrix"}, {"rotation", rotation}}}}};
    };
    // Each expected value is the source's counterclockwise angle less 90 for each stored turn,
    // brought into 0 to 359. A rotate tag counts the other way and enters negated: tag 90 turned
    // once is -90 - 90 = -180, written as 180. The largest tag leaves 7 when divided by 360, and
    // -7 - 270 = -277 becomes 83. The largest stored turn, 2147483647, leaves 3 when divided by 4,
    // so -90 - 270 = -360 gives 0.
    const std::vector<Case> cases{
        // This FFmpeg shows a picture tagged rotate=N turned N degrees
        // counterclockwise, as it counts the source's own matrix.
        {"a phone held upright keeps its turn", "/out/film.mp4", matrix(-90), 0, "rotate=270"},
        {"the other way round", "/out/film.mp4", matrix(90), 0, "rotate=90"},
        {"a half turn", "/out/film.mp4", matrix(-180), 0, "rotate=180"},
        {"the matrix after a Dolby Vision record",
         "/out/film.mp4",
         {{"side_data_list",
           {{{"side_data_type", "DOVI configuration record"}, {"dv_profile", 8}},
            {{"side_data_type", "Display Matrix"}, {"rotation", -90}}}}},
         0,
         "rotate=270"},
        // The main window turns clockwise.
        {"upright and turned once", "/out/film.mp4", matrix(-90), 1, "rotate=180"},
        {"the other way and turned once", "/out/film.mp4", matrix(90), 1, "rotate=0"},
        {"tagged 90 and turned once", "/out/film.MP4", {{"tags", {{"rotate", "90"}}}}, 1, "rotate=180"},
        {"an empty side data list is no rotation",
         "/out/film.mp4",
         {{"side_data_list", ordered_json::array()}},
         2,
         "rotate=180"},
        {"a full circle comes to 0", "/out/film.mp4", {{"tags", {{"rotate", "270"}}}}, 1, "rotate=0"},
        {"beyond a full circle", "/out/film.mp4", {{"tags", {{"rotate", "180"}}}}, 3, "rotate=270"},
        {"no rotation at all", "/out/film.mp4", ordered_json::object(), 0, "rotate=0"},
        {"turned once from nothing", "/out/film.mp4", ordered_json::object(), 1, "rotate=270"},
        // The file's own tags and a stored turn may hold any number; none may overflow on the way.
        {"the largest tag", "/out/film.mp4", {{"tags", {{"rotate", "9223372036854775807"}}}}, 3, "rotate=83"},
        {"the smallest side data value", "/out/film.mp4", matrix(std::numeric_limits<long long>::min()), 0,
         "rotate=352"},
        {"a huge side data value", "/out/film.mp4", matrix(1e300), 1, "rotate=270"},
        {"a fractional side data value", "/out/film.mp4", matrix(-90.4), 0, "rotate=270"},
        {"the largest stored turn", "/out/film.mp4", matrix(-90), std::numeric_limits<int>::max(), "rotate=0"},
        {"Matroska takes none", "/out/film.mkv", {{"tags", {{"rotate", "90"}}}}, 1, ""},
    };
    for (const auto& c : cases) {
        BuilderState state{CopySettings{}};
        state.video_settings().output_path = std::filesystem::path(c.output);
        state.video_settings().rotate = c.rotate;
        // update replaces whole top-level keys, so a case's side_data_list takes the place of one
        // already in the stream instead of being merged into it.
        state.video().streams->json()["video"][0].update(c.stream_changes);
        const auto line = state.build(build).at(0).line;
        if (c.expected.empty()) {
            EXPECT_TRUE(kvtest::lacks(line, "-metadata:s:v")) << c.name;
        } else {
            // The neighbouring tokens fix the place of the tag: after the pixel format and before
            // the metadata mapping.
            EXPECT_TRUE(kvtest::has_run(line, {"yuv420p10le", "-metadata:s:v", c.expected, "-map_metadata"}))
                << c.name << kvtest::show(line);
        }
    }
}

TEST(CopyBuild, NothingWithoutTheSelectedVideoStream) {
    BuilderState state{CopySettings{}};
    state.video_settings().selected_track = 1;  // the audio stream
    EXPECT_TRUE(state.build(build).empty());
    // selected_track is still 1 here. Missing stream data gives the same empty list as a wrong
    // track, not an exception.
    state.video().streams.reset();
    EXPECT_TRUE(state.build(build).empty());
}

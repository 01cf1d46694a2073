/*
 * Checks the two FFmpeg commands that make a GIF: the first draws a palette image from the video,
 * and the second reads the video and that image to write the output. The commands must run in this
 * order and agree on the palette's path. The tests compare the filter graphs of both, the options
 * that a GIF leaves out, and the naming of the palette file. Most of them use the repeatable draws
 * of BuilderState, while the last calls the public build function to get names that differ.
 */
#include "korvane/encoders/gif/command_builder.h"

#include <gtest/gtest.h>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::GIFSettings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::has_run;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::gif::build_with(k, c);
};
// The name comes from the context's first random draws, which repeat for each state.build, so the
// path can be known in advance.
const std::string palette = kvtest::work_folder + "/temp_palette_" + kvtest::first_draw_hex + ".png";
const std::string zscale =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:"
    "r=tv,format=yuv420p";

}  // namespace

TEST(GifBuild, PaletteThenGif) {
    BuilderState state{GIFSettings{}};
    state.video_settings().output_path = std::filesystem::path("/out/film.gif");
    const Tokens head{"/usr/bin/ffmpeg", "-y", "-i", "/media/in.mkv"};
    const auto built = state.build(build);
    ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"Pallet generation", "GIF creation"}));
    EXPECT_EQ(built[0].line,
              cat({head, {"-filter_complex", "[0:0]palettegen=stats_mode=full[v]", "-map", "[v]", "-y", palette}}));
    // The palette is the second input, which is why the graph calls it [1:v]. The video is first
    // reduced to 15 frames per second as [v], then mapped onto the palette as [o].
    EXPECT_EQ(built[1].line,
              cat({head,
                   {"-i", palette, "-filter_complex", "[0:0]fps=15[v];[v][1:v]paletteuse=dither=sierra2_4a[o]", "-map",
                    "[o]", "-y", "/out/film.gif"}}));
    EXPECT_EQ(built[0].exe, "ffmpeg");
    EXPECT_EQ(built[1].exe, "ffmpeg");
}

TEST(GifBuild, PaletteOptionsTrimmingAndFilters) {
    struct Case {
        std::string name;
        std::function<void(BuilderState&)> set;
        // The second command has the same head, but the palette input stands between it and the
        // graph.
        Tokens head;  // what stands before the filter graph of the first command
        std::string palette_graph;
        std::string frame_graph;
    };
    const Tokens plain{"/usr/bin/ffmpeg", "-y", "-i", "/media/in.mkv"};
    const std::vector<Case> cases{
        {"128 colours and another statistics mode",
         [](BuilderState& st) {
             // max_colors appears in the palette graph just for this case; the default settings
             // leave the entry out.
             st.settings<GIFSettings>().max_colors = "128";
             st.settings<GIFSettings>().stats_mode = "diff";
             st.settings<GIFSettings>().fps = "10";
             st.settings<GIFSettings>().dither = "bayer";
         },
         plain, "[0:0]palettegen=stats_mode=diff:max_colors=128[v]",
         "[0:0]fps=10[v];[v][1:v]paletteuse=dither=bayer[o]"},
        {"trimming is an input seek even without fast seek",
         [](BuilderState& st) {
             auto& vs = st.video_settings();
             // The frame rate of the source is an input option as well, so -r 30 also stands
             // before -i. Both commands need the same trimming, or the palette would be drawn from
             // other frames than the GIF shows.
             vs.start_time = 2.5, vs.end_time = 10, vs.fast_seek = false, vs.source_fps = "30";
         },
         {"/usr/bin/ffmpeg", "-y", "-ss", "2.5", "-to", "10", "-r", "30", "-i", "/media/in.mkv"},
         "[0:0]palettegen=stats_mode=full[v]",
         "[0:0]fps=15[v];[v][1:v]paletteuse=dither=sierra2_4a[o]"},
        {"settings filters but no scale",
         [](BuilderState& st) {
             auto& vs = st.video_settings();
             // Cutting 100 from the left of 1920 leaves 1820, and the filter takes width, height,
             // left and top: crop=1820:1080:100:0. The same crop, turn and tone mapping go into
             // both graphs, so that the palette fits the colours of the final picture.
             vs.crop = korvane::Crop{.top = 0, .right = 0, .bottom = 0, .left = 100, .width = 1820, .height = 1080};
             vs.rotate = 1;
             vs.remove_hdr = true;
             // The requested width of 480 adds no scale filter to either graph.
             vs.resolution_method = "width";
             vs.resolution_custom = "480";
             // Even with OpenCL support on, the expected tone mapping is the zscale chain.
             st.korvane.opencl_support = true;
             st.video_settings().selected_track = 0;
         },
         plain, "[0:0]crop=1820:1080:100:0,transpose=1," + zscale + ",palettegen=stats_mode=full[v]",
         "[0:0]crop=1820:1080:100:0,transpose=1," + zscale + ",fps=15[v];[v][1:v]paletteuse=dither=sierra2_4a[o]"},
    };
    for (const auto& c : cases) {
        BuilderState state{GIFSettings{}};
        c.set(state);
        const auto built = state.build(build);
        ASSERT_EQ(built.size(), 2u);
        EXPECT_TRUE(has_run(built[0].line, cat({c.head, {"-filter_complex", c.palette_graph, "-map", "[v]"}})))
            << c.name << kvtest::show(built[0].line);
        EXPECT_TRUE(has_run(built[1].line, cat({c.head, {"-i", palette, "-filter_complex", c.frame_graph}})))
            << c.name << kvtest::show(built[1].line);
    }
}

TEST(GifBuild, CustomOptionsOutputPathAndNothingElse) {
    BuilderState state{GIFSettings{}};
    auto& s = state.settings<GIFSettings>();
    s.extra = "-loop 0";
    s.pix_fmt = "rgb24";
    // The outer spaces and quotes are stripped, while the space inside the name stays within one
    // token.
    state.video_settings().output_path = std::filesystem::path(" '/out/my film.gif' ");
    state.video_settings().video_title = "Title";
    state.video_settings().output_fps = "12";
    state.add_audio_track();
    auto built = state.build(build);
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-loop"));
    EXPECT_TRUE(has_run(built[1].line, {"[o]", "-loop", "0", "-y", "/out/my film.gif"}));
    // The pixel format, title, output frame rate and audio track set above must not reach either
    // command.
    for (const auto& b : built)
        for (const char* absent : {"-pix_fmt", "-max_muxing_queue_size", "-map_metadata", "-metadata", "-r", "0:1"})
            EXPECT_TRUE(kvtest::lacks(b.line, absent));
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(has_run(built[0].line, {"[v]", "-loop", "0", "-y", palette}));
}

TEST(GifBuild, PaletteNamesAreNewAtEveryBuild) {
    BuilderState state{GIFSettings{}};
    const auto a = korvane::encoders::gif::build(state.korvane);
    const auto b = korvane::encoders::gif::build(state.korvane);
    // The palette is the last token of the first command, as that is the file it writes.
    const auto palette_of = [](const korvane::Command& c) { return kvtest::tokens(c.command).back(); };
    EXPECT_TRUE(kvtest::has_run(kvtest::tokens(a[1].command), {"-i", palette_of(a[0]), "-filter_complex"}));
    EXPECT_NE(palette_of(a[0]), palette_of(b[0]));
    const std::string name = std::filesystem::path(palette_of(a[0])).filename().string();
    // The 37 characters are 13 for "temp_palette_", 20 for the random part and 4 for ".png".
    EXPECT_TRUE(name.starts_with("temp_palette_") && name.ends_with(".png") && name.size() == 13 + 20 + 4) << name;
}

/*
 * Checks the single FFmpeg command for WebP, first in full with default settings and then for the
 * lossless switch together with changed options. A default BuilderState is adjusted, built and
 * compared with tokens in their exact order.
 */
#include "korvane/encoders/webp/command_builder.h"

#include <gtest/gtest.h>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::WebPSettings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::webp::build_with(k, c);
};

}  // namespace

TEST(WebpBuild, OneCommandWithoutAudioOrSubtitles) {
    BuilderState state{WebPSettings{}};
    auto& v = state.video();
    state.add_audio_track();
    // Even a subtitle marked for burning in must leave no trace: the full comparison below has the
    // plain default head and no stream maps.
    state.add_text_subtitle(2).burn_in = true;
    v.video_settings.output_path = std::filesystem::path("/out/film.webp");
    const auto built = state.build(build);
    // Stops on a wrong number of commands, since the checks below read the first one.
    ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"WebP"}));
    EXPECT_EQ(built[0].exe, "ffmpeg");
    EXPECT_EQ(built[0].line, cat({kvtest::default_head("libwebp", "yuv420p10le"),
                                  {"-lossless", "0", "-compression_level", "3", "-qscale", "75", "-preset", "none",
                                   "-map_metadata", "-1", "-map_chapters", "0", "/out/film.webp"}}));
}

TEST(WebpBuild, LosslessSwitch) {
    // "yes", with either a small or a capital first letter, and "1" turn lossless on. Unknown or
    // empty text falls back to 0 instead of failing.
    const std::vector<std::pair<std::string, std::string>> cases{{"yes", "1"}, {"Yes", "1"},   {"1", "1"}, {"no", "0"},
                                                                 {"0", "0"},   {"maybe", "0"}, {"", "0"}};
    for (const auto& [value, written] : cases) {
        BuilderState state{WebPSettings{}};
        auto& s = state.settings<WebPSettings>();
        s.lossless = value;
        s.qscale = 90;
        s.compression = "6";
        s.preset = "picture";
        // Split into two tokens and placed after the preset, before the metadata options.
        s.extra = "-loop 0";
        EXPECT_TRUE(
            kvtest::has_run(state.build(build).at(0).line, {"-lossless", written, "-compression_level", "6", "-qscale",
                                                            "90", "-preset", "picture", "-loop", "0", "-map_metadata"}))
            << value;
    }
}

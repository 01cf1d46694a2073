/*
 * Compares the rav1e command lines token by token for QP and bitrate, in one pass and in two. A
 * test starts from a default settings record inside a BuilderState, edits it, and hands the
 * builder to the state, which returns the named commands. The expected lines are joined from a
 * common head, an optional pass log, the rate options and a tail, so both the tokens and their
 * order are fixed.
 */
#include "korvane/encoders/rav1e/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::rav1eSettings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::rav1e::build_with(k, c);
};
// The -1 and 0 values come from an unedited settings record, so changing a default there changes
// this head too.
const Tokens head =
    cat({kvtest::default_head("librav1e", "yuv420p10le"),
         {"-strict", "experimental", "-speed", "-1", "-tile-columns", "-1", "-tile-rows", "-1", "-tiles", "0"}});
const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};

}  // namespace

TEST(Rav1eBuild, CommandsPerRateMode) {
    struct Case {
        std::string name;
        std::function<void(rav1eSettings&)> set;
        // names[i] belongs to lines[i], in the order the commands are to run.
        std::vector<std::string> names;
        std::vector<Tokens> lines;
    };
    // single_pass alone decides whether the pass log appears, and a bitrate without it gives two
    // commands. The first row edits nothing, so its "24" is the record's default QP.
    const std::vector<Case> cases{
        {"QP still names a pass log without single pass",
         [](rav1eSettings&) {},
         {"QP"},
         {cat({head, pass_log, {"-qp", "24"}, kvtest::default_tail})}},
        {"QP in single pass",
         [](rav1eSettings& s) { s.single_pass = true, s.qp = 80; },
         {"QP"},
         {cat({head, {"-qp", "80"}, kvtest::default_tail})}},
        {"bitrate in one pass",
         [](rav1eSettings& s) { s.single_pass = true, s.bitrate = "1500k"; },
         {"bitrate"},
         {cat({head, {"-b:v", "1500k"}, kvtest::default_tail})}},
        {"bitrate in two passes",
         [](rav1eSettings& s) { s.bitrate = "1500k"; },
         {"First pass bitrate", "Second pass bitrate"},
         {cat({head, pass_log, {"-b:v", "1500k", "-pass", "1", "-an", "-f", "matroska", "/dev/null"}}),
          cat({head, pass_log, {"-b:v", "1500k", "-pass", "2"}, kvtest::default_tail})}},
        // A line with an empty "-qp" would not run; nothing is chosen.
        {"neither bitrate nor QP", [](rav1eSettings& s) { s.qp.reset(); }, {}, {}},
    };
    for (const auto& c : cases) {
        // A new state for each row keeps one row's edits out of the next.
        BuilderState state{rav1eSettings{}};
        c.set(state.settings<rav1eSettings>());
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // Both bounds are needed: a wrong number of commands is reported by the names check and
        // must not cause a read past the end here.
        for (std::size_t i = 0; i < built.size() && i < c.lines.size(); ++i)
            EXPECT_EQ(built[i].line, c.lines[i]) << c.name << " #" << i;
    }
}

TEST(Rav1eBuild, ColoursAndCustomOptions) {
    BuilderState state{rav1eSettings{}};
    // This reference points into the state's own record, so later edits reach the next build.
    auto& s = state.settings<rav1eSettings>();
    s.bitrate = "1500k";
    s.extra = "-rav1e-params low_latency=true";
    state.video_settings().color_space = "bt2020nc";
    auto built = state.build(build);
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"-tiles", "0", "-colorspace", "bt2020nc", "-passlogfile"}));
    // By default the custom options go to the second pass only.
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-rav1e-params"));
    EXPECT_TRUE(kvtest::has_run(built[1].line, {"-pass", "2", "-rav1e-params", "low_latency=true"}));
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"-pass", "1", "-rav1e-params", "low_latency=true", "-an"}));
}

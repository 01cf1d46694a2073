/*
 * Compares the FFmpeg commands for VVC with expected token lists for two-pass bitrate and
 * single-pass QP. Encoder parameters are gathered into one colon-separated -vvenc-params list, so
 * the tests look closely at what enters that list and in which order. Each case changes a default
 * BuilderState, then its names and lines are checked. The second test builds for Windows, where
 * the statistics path contains characters that are special inside the list.
 */
#include "korvane/encoders/vvc/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::VVCSettings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::vvc::build_with(k, c);
};
// Ends with the default tier; the case with rate caps cannot reuse it, because its -maxrate:v and
// -bufsize:v come before the tier.
const Tokens head = cat({kvtest::default_head("libvvenc", "yuv420p10le"), {"-tier:v", "main"}});
const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};

}  // namespace

TEST(VvcBuild, CommandsPerRateMode) {
    struct Case {
        std::string name;
        std::function<void(BuilderState&)> set;
        std::vector<std::string> names;
        std::vector<Tokens> lines;
    };
    // The path given to -passlogfile is repeated inside the parameter list, and both passes must
    // agree on it.
    const std::string stats = "rcstatsfile=" + kvtest::first_pass_log;
    // Although the option is -qp:v, the command is named "Single pass CRF". A QP of 0 behaves like
    // an unset one: neither gives a command.
    const std::vector<Case> cases{
        {"a bitrate is always two passes with the statistics file in the list",
         [](BuilderState& st) { st.settings<VVCSettings>().bitrate = "5M"; },
         {"First pass bitrate", "Second pass bitrate"},
         {cat({head,
               {"-vvenc-params", "pass=1:" + stats},
               pass_log,
               {"-b:v", "5M", "-preset:v", "medium", "-an", "-sn", "-dn", "-f", "mp4", "/dev/null"}}),
          cat({head,
               {"-vvenc-params", "pass=2:" + stats},
               pass_log,
               {"-b:v", "5M", "-preset:v", "medium"},
               kvtest::default_tail})}},
        {"QP without own parameters has no parameter option",
         [](BuilderState&) {},
         {"Single pass CRF"},
         {cat({head, {"-qp:v", "22", "-b:v", "0", "-preset:v", "medium"}, kvtest::default_tail})}},
        {"QP with own parameters, rate caps and a level",
         [](BuilderState& st) {
             auto& s = st.settings<VVCSettings>();
             // The user's parameters come first in the list and the generated ones are appended,
             // giving IntraPeriod=32 and then the vbv values.
             s.vvc_params = {"IntraPeriod=32"};
             s.levelidc = "5.1";
             s.tier = "high";
             s.preset = "faster";
             // The cap is written twice: as -maxrate:v 9000k for FFmpeg and as vbv-maxrate=9000,
             // without the unit, in the encoder's list. The buffer size is handled likewise.
             st.video_settings().maxrate = 9000;
             st.video_settings().bufsize = 18000;
         },
         {"Single pass CRF"},
         {cat({kvtest::default_head("libvvenc", "yuv420p10le"),
               {"-maxrate:v", "9000k", "-bufsize:v", "18000k", "-tier:v", "high", "-level", "5.1", "-vvenc-params",
                "IntraPeriod=32:vbv-maxrate=9000:vbv-bufsize=18000", "-qp:v", "22", "-b:v", "0", "-preset:v", "faster"},
               kvtest::default_tail})}},
        {"QP 0", [](BuilderState& st) { st.settings<VVCSettings>().qp = 0; }, {}, {}},
        {"neither", [](BuilderState& st) { st.settings<VVCSettings>().qp.reset(); }, {}, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{VVCSettings{}};
        c.set(state);
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // The names check already reports a wrong number of commands, so the loop stops at the
        // shorter list.
        for (std::size_t i = 0; i < built.size() && i < c.lines.size(); ++i)
            EXPECT_EQ(built[i].line, c.lines[i]) << c.name << " #" << i;
    }
}

TEST(VvcBuild, StatisticsPathEscapedInsideTheList) {
    BuilderState state{VVCSettings{}};
    state.video().work_path = std::filesystem::path(R"(C:\Users\me\temp_1)");
    state.settings<VVCSettings>().bitrate = "5M";
    state.settings<VVCSettings>().vvc_params = {"a=1"};
    // The platform is passed in, so the Windows behaviour can be tested on another system.
    const auto built = state.build(build, tarvik::Platform::Windows);
    const std::string log = R"(C:\Users\me\temp_1)" + std::string("/pass_log_file_") + kvtest::first_draw_hex;
    // As an option of its own the path is written unescaped; it is one token and needs no
    // protection.
    EXPECT_EQ(kvtest::after(built[0].line, "-passlogfile"), log);
    // A colon separates list entries, so the drive's colon becomes "\:" and each backslash is
    // doubled: C:\Users turns into C\:\\Users. The forward slash before the file name stays as it
    // is.
    EXPECT_EQ(kvtest::after(built[0].line, "-vvenc-params"),
              R"(a=1:pass=1:rcstatsfile=C\:\\Users\\me\\temp_1/pass_log_file_)" + kvtest::first_draw_hex);
    EXPECT_EQ(kvtest::after(built[1].line, "-vvenc-params"),
              R"(a=1:pass=2:rcstatsfile=C\:\\Users\\me\\temp_1/pass_log_file_)" + kvtest::first_draw_hex);
    // The first pass discards its output to NUL, the Windows counterpart of /dev/null.
    EXPECT_EQ(built[0].line.back(), "NUL");
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-color_primaries"));
}

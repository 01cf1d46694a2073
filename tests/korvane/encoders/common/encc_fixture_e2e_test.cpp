// Each of the nine NVEncC, QSVEncC and VCEEncC lines, split as the runner
// splits it, reaches the stand-in tool as exactly the arguments meant:
// awkward paths and titles included.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "korvane/encoders/nvencc_av1/command_builder.h"
#include "korvane/encoders/nvencc_avc/command_builder.h"
#include "korvane/encoders/nvencc_hevc/command_builder.h"
#include "korvane/encoders/qsvencc_av1/command_builder.h"
#include "korvane/encoders/qsvencc_avc/command_builder.h"
#include "korvane/encoders/qsvencc_hevc/command_builder.h"
#include "korvane/encoders/vceencc_av1/command_builder.h"
#include "korvane/encoders/vceencc_avc/command_builder.h"
#include "korvane/encoders/vceencc_hevc/command_builder.h"
#include "korvane/base/command_line.h"
#include "support/encc_scene.h"
#include "support/test_support.h"
#include "token_helpers.h"

using korvane::ordered_json;
using kvtest::Tokens;

namespace {

using Build = std::function<std::vector<korvane::Command>(const korvane::Korvane&)>;

// One row of the table: use puts an encoder's settings into a scene, build makes its command, and
// codec is the word expected after -c. That word is spelled out per row because it does not follow
// from the name: AVC is avc for NVEncC and VCEEncC but h264 for QSVEncC.
struct Plugin {
    std::string name;
    std::function<void(kvtest::EnccScene&)> use;
    Build build;
    std::string codec;
};

// Gives each settings type the same two values, so one set of expectations serves the whole table:
// 6M has to come out as --vbr 6000, and the extra text as two separate arguments just before -o.
template <class S>
std::function<void(kvtest::EnccScene&)> record() {
    return [](kvtest::EnccScene& scene) {
        auto& s = scene.use<S>();
        s.bitrate = "6M";
        s.extra = "--log-level debug";
    };
}

// Takes the build function as a template argument and supplies the random source itself, which
// leaves the one-parameter shape that Build asks for.
template <auto F>
Build builder() {
    return [](const korvane::Korvane& k) { return F(k, korvane::system_random()); };
}

// Turns the tool's output back into arguments, one per line. An empty line stays as an empty
// token, so an empty argument is still counted, but an argument with a line break inside would
// come back as two.
Tokens lines_of(const std::string& text) {
    Tokens out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(EnccFixtureRoundTrip, EveryLineReachesTheToolArgumentForArgument) {
    const std::vector<Plugin> plugins{
        {"HEVC (NVEncC)", record<korvane::NVEncCSettings>(), builder<korvane::encoders::nvencc_hevc::build>(), "hevc"},
        {"AV1 (NVEncC)", record<korvane::NVEncCAV1Settings>(), builder<korvane::encoders::nvencc_av1::build>(), "av1"},
        {"AVC (NVEncC)", record<korvane::NVEncCAVCSettings>(), builder<korvane::encoders::nvencc_avc::build>(), "avc"},
        {"HEVC (QSVEncC)", record<korvane::QSVEncCSettings>(), builder<korvane::encoders::qsvencc_hevc::build>(), "hevc"},
        {"AV1 (QSVEncC)", record<korvane::QSVEncCAV1Settings>(), builder<korvane::encoders::qsvencc_av1::build>(), "av1"},
        {"AVC (QSVEncC)", record<korvane::QSVEncCH264Settings>(), builder<korvane::encoders::qsvencc_avc::build>(), "h264"},
        {"HEVC (VCEEncC)", record<korvane::VCEEncCSettings>(), builder<korvane::encoders::vceencc_hevc::build>(), "hevc"},
        {"AV1 (VCEEncC)", record<korvane::VCEEncCAV1Settings>(), builder<korvane::encoders::vceencc_av1::build>(), "av1"},
        {"AVC (VCEEncC)", record<korvane::VCEEncCAVCSettings>(), builder<korvane::encoders::vceencc_avc::build>(), "avc"},
    };
    // Must be set before the first run, since the comparison in the loop relies on the tool
    // printing its arguments.
    kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "args");
    const std::string source = "/media/Tom's \"best\" $(film) \\ `x`.mkv";
    const std::string output = "/media/out dir/it's $HOME & more.mkv";
    const std::string title = "Say \"cheese\"; rm -rf ~ 'now'";
    const std::string audio_title = "Commentary \"live\" \\o/";

    for (const auto& p : plugins) {
        SCOPED_TRACE(p.name);
        // A new scene for each row keeps tracks and settings of the previous encoder out of this
        // command.
        kvtest::EnccScene scene;
        scene.korvane.config->nvencc = kvtest::fixture_tool("NVEncC64");
        scene.korvane.config->qsvencc = kvtest::fixture_tool("QSVEncC64");
        scene.korvane.config->vceencc = kvtest::fixture_tool("VCEEncC64");
        // The blanks around the path must be gone from the command: the check on -i expects the
        // bare source.
        scene.video().source = "  " + source + " ";
        scene.settings().output_path = output;
        scene.settings().video_title = title;
        scene.add_stream("audio", 1);
        scene.add_stream("subtitle", 2);
        korvane::AudioTrack a;
        a.index = 1;
        a.outdex = 1;
        a.title = audio_title;
        a.language = "eng";
        scene.video().audio_tracks = {a};
        korvane::SubtitleTrack t;
        // Source index 2 is still expected as track 1 below, because streams are numbered within
        // their own kind.
        t.index = 2;
        t.outdex = 1;
        t.language = "fre";
        scene.video().subtitle_tracks = {t};
        p.use(scene);

        const auto commands = p.build(scene.korvane);
        // Guards the access to commands[0]. A failed ASSERT leaves the test body, so the remaining
        // encoders are then not tried.
        ASSERT_EQ(commands.size(), 1u);
        const Tokens argv = korvane::split_command(commands[0].command);
        ASSERT_GT(argv.size(), 1u);
        const auto result = kvtest::run(argv);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        // The first token is the program itself, so the comparison starts at the second.
        EXPECT_EQ(lines_of(result.out), Tokens(argv.begin() + 1, argv.end()));

        const Tokens& got = argv;
        // The comparison above only shows that the split arguments arrive unchanged; the checks
        // from here on show that they are the right ones.
        EXPECT_TRUE(kvtest::has_run(got, {"-i", source}));
        EXPECT_TRUE(kvtest::has_run(got, {"-c", p.codec}));
        EXPECT_TRUE(kvtest::has_run(got, {"--vbr", "6000"}));
        EXPECT_TRUE(kvtest::has_run(got, {"--video-metadata", "title=" + title}));
        EXPECT_TRUE(kvtest::has_run(got, {"--audio-copy", "1", "--audio-metadata", "1?language=eng",
                                          "--audio-metadata", "1?title=" + audio_title, "--audio-metadata",
                                          "1?handler=" + audio_title, "--audio-disposition", "1?unset"}));
        EXPECT_TRUE(kvtest::has_run(got, {"--sub-copy", "1", "--sub-disposition", "1?unset", "--sub-metadata",
                                          "1?language=fre", "-m", "default_mode:infer_no_subs", "--log-level",
                                          "debug", "-o", output}));
        EXPECT_EQ(got.back(), output);
    }
}

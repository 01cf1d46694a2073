/*
 * Checks the FFmpeg command lines that build_with produces for SVT-AV1, token by token. Each test
 * starts from a BuilderState holding default settings, changes the settings or the source's video
 * data, builds, and compares the commands or the value after -svtav1-params with what is expected.
 * The main areas are one or two passes, the choice between QP, CRF and bitrate, and when HDR data
 * is passed on. The last test checks scaled_pair directly, the conversion behind the mastering
 * display values.
 */
#include "korvane/encoders/svt_av1/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/encoders/common/hdr_metadata.h"
#include "korvane/models/ffmpeg_settings.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "tarvik/errors.h"

using korvane::SVTAV1Settings;
using kvtest::after;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::svt_av1::build_with(k, c);
};
// Opening tokens with untouched settings, hence the preset of 7.
const Tokens head =
    cat({kvtest::default_head("libsvtav1", "yuv420p10le"), {"-strict", "experimental", "-preset", "7"}});
const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};
// Expected entries for the fixture's HDR10 source, with chromaticities scaled by 50000 and
// luminance by 10000: a red of (34000,16000) becomes 0.6800,0.3200.
const std::string hdr_entries =
    "color-primaries=9:transfer-characteristics=16:matrix-coefficients=9:"
    "mastering-display=G(0.2650,0.6900)B(0.1500,0.0600)R(0.6800,0.3200)WP(0.3127,0.3290)L(1000.0000,0.0001):"
    "content-light=1000,400:enable-hdr=1";

// Looks at the first command only. at() throws if nothing was built, so a case without commands
// fails instead of reading past the end.
std::string params(BuilderState& state) { return after(state.build(build).at(0).line, "-svtav1-params"); }

}  // namespace

TEST(SvtAv1Build, WorkedExampleOfAnHdr10Source) {
    BuilderState state{SVTAV1Settings{}};
    state.make_hdr10();
    state.settings<SVTAV1Settings>().qp = 30;
    // Both passes must share these options exactly; only the pass number and what follows it
    // differ.
    const Tokens options =
        cat({head, {"-svtav1-params", "tile-columns=0:tile-rows=0:scd=0:" + hdr_entries}, pass_log, {"-qp", "30"}});
    const auto built = state.build(build);
    // Stops on a wrong number of commands, since both are indexed below.
    ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"First pass QP", "Second pass QP"}));
    // The first pass is there for its log alone: it drops the audio and sends its output to the
    // null device.
    EXPECT_EQ(built[0].line, cat({options, {"-pass", "1", "-an", "-f", "matroska", "/dev/null"}}));
    EXPECT_EQ(built[1].line, cat({options, {"-pass", "2"}, kvtest::default_tail}));
    EXPECT_EQ(built[0].exe, "ffmpeg");
}

TEST(SvtAv1Build, RateModesAndPasses) {
    struct Case {
        std::string name;
        std::function<void(SVTAV1Settings&)> set;
        std::vector<std::string> names;
        Tokens last;  // the rate and pass arguments of the last command
    };
    // A QP of 0 counts as set. The bitrate cases leave the QP at its default of 24, so they also
    // show that a bitrate wins over it. With neither value no command is built.
    const std::vector<Case> cases{
        {"QP 0 is a QP", [](SVTAV1Settings& s) { s.qp = 0, s.single_pass = true; }, {"QP"}, {"-qp", "0"}},
        {"CRF mode names its option",
         [](SVTAV1Settings& s) { s.qp_mode = "crf", s.single_pass = true; },
         {"QP"},
         {"-crf", "24"}},
        {"bitrate in one pass",
         [](SVTAV1Settings& s) { s.bitrate = "3M", s.single_pass = true; },
         {"bitrate"},
         {"-b:v", "3M"}},
        {"bitrate in two passes",
         [](SVTAV1Settings& s) { s.bitrate = "3M"; },
         {"First pass bitrate", "Second pass bitrate"},
         {"-b:v", "3M", "-pass", "2"}},
        {"neither", [](SVTAV1Settings& s) { s.qp.reset(); }, {}, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{SVTAV1Settings{}};
        c.set(state.settings<SVTAV1Settings>());
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // The case with neither value ends here, as back() on an empty list is undefined.
        if (built.empty()) continue;
        EXPECT_TRUE(kvtest::has_run(built.back().line, cat({c.last, kvtest::default_tail}))) << c.name;
        // The pass log belongs to two-pass encoding, so it must be absent when a single command is
        // built.
        EXPECT_EQ(kvtest::contains(built.back().line, "-passlogfile"), built.size() == 2) << c.name;
    }
}

TEST(SvtAv1Build, ParameterList) {
    struct Case {
        std::string name;
        std::function<void(BuilderState&)> set;
        std::string expected;
    };
    // The user's own entries come first, then tiles and scene detection, then colour and HDR
    // entries. These last depend on the source, the settings, HDR removal and the output's bit
    // depth.
    const std::vector<Case> cases{
        {"own entries, tiles and scene detection",
         [](BuilderState& st) {
             auto& s = st.settings<SVTAV1Settings>();
             s.svtav1_params = {"tune=0", "film-grain=8"};
             s.tile_columns = "1", s.tile_rows = "2", s.scene_detection = true;
         },
         "tune=0:film-grain=8:tile-columns=1:tile-rows=2:scd=1"},
        {"HDR removal drops the HDR entries",
         [](BuilderState& st) {
             st.make_hdr10();
             st.video_settings().remove_hdr = true;
         },
         "tile-columns=0:tile-rows=0:scd=0"},
        {"8-bit output keeps the colour entries only",
         [](BuilderState& st) {
             st.make_hdr10();
             st.settings<SVTAV1Settings>().pix_fmt = "yuv420p";
         },
         "tile-columns=0:tile-rows=0:scd=0:color-primaries=9:transfer-characteristics=16:matrix-coefficients=9"},
        {"the settings' colours count as well as the source's",
         [](BuilderState& st) {
             // The source is not made HDR10 here, so the three colour entries can only come from
             // the settings.
             st.video_settings().color_primaries = "bt2020";
             st.video_settings().color_transfer = "smpte2084";
             st.video_settings().color_space = "bt2020c";
         },
         "tile-columns=0:tile-rows=0:scd=0:color-primaries=9:transfer-characteristics=16:matrix-coefficients=9"},
        {"small pairs",
         [](BuilderState& st) {
             st.make_hdr10();
             // A reference, so the edits below change the data the build will read.
             auto& md = st.video().hdr10_streams[0].json();
             // Small numbers show that the decimals are padded: 500/50000 gives 0.0100 and
             // 250/50000 gives 0.0050, while the luminance 100/10000 gives 0.0100.
             md["master_display"]["green"] = "(500,250)";
             md["master_display"]["luminance"] = "(100,1)";
             // Without this data the content-light entry is left out, yet enable-hdr stays.
             md.erase("cll");
             // A bt709 colour space yields no matrix-coefficients entry, while primaries and
             // transfer are still written.
             st.video().streams->json()["video"][0]["color_space"] = "bt709";
         },
         "tile-columns=0:tile-rows=0:scd=0:color-primaries=9:transfer-characteristics=16:"
         "mastering-display=G(0.0100,0.0050)B(0.1500,0.0600)R(0.6800,0.3200)WP(0.3127,0.3290)L(0.0100,0.0001):"
         "enable-hdr=1"},
    };
    for (const auto& c : cases) {
        BuilderState state{SVTAV1Settings{}};
        c.set(state);
        EXPECT_EQ(params(state), c.expected) << c.name;
    }
}

TEST(SvtAv1Build, ABadMasteringPairIsLoggedAndPassedOn) {
    // Has to exist before the build so that it catches the error logged there.
    kvtest::LogCapture log;
    BuilderState state{SVTAV1Settings{}};
    state.make_hdr10();
    // Already scaled fractions are refused, because the pair must consist of whole numbers.
    state.video().hdr10_streams[0].json()["master_display"]["red"] = "(0.68,0.32)";
    EXPECT_THROW(state.build(build), tarvik::ValueError);
    EXPECT_TRUE(log.has_prefix("ERROR:Exception in 'build': Mastering display value is not a pair of whole numbers"));
}

TEST(ScaledPair, FourDecimalsOrAFailure) {
    EXPECT_EQ(korvane::scaled_pair("(34000,16000)", 50000), "0.6800,0.3200");
    // The divisor for luminance: 10000000/10000 is 1000.0000 and 50/10000 is 0.0050.
    EXPECT_EQ(korvane::scaled_pair("(10000000,50)", 10000), "1000.0000,0.0050");
    // Covers empty text, missing members, letters, a fraction and a third member; each must throw
    // instead of giving a partial result.
    for (const char* bad : {"", "()", "(1)", "(1,)", "(a,2)", "(1.5,2)", "(1,2,3)"})
        EXPECT_THROW(korvane::scaled_pair(bad, 50000), tarvik::ValueError) << bad;
}

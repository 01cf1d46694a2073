/*
 * Checks the FFmpeg command for AVIF output by comparing token lists, so the order of options
 * counts as much as their values. Each table case starts from default settings in a BuilderState,
 * changes them through a callback, builds, and is compared with head, a middle part and tail
 * joined in that order. The remaining checks cover HDR removal, stream mapping and the error path,
 * where the log capture is set up before the build runs.
 */
#include "korvane/encoders/svt_av1_avif/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "tarvik/errors.h"

using korvane::SVTAVIFSettings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::svt_av1_avif::build_with(k, c);
};
// The preset 7 is the record's default, since no case sets it.
const Tokens head =
    cat({kvtest::default_head("libsvtav1", "yuv420p10le"), {"-strict", "experimental", "-preset", "7"}});
// The output path keeps its .mkv ending, so it is the explicit "-f avif" in front of it that
// decides the container.
const Tokens tail{"-f", "avif",          "-map_metadata", "-1",           "-map_chapters",
                  "0",  "-default_mode", "infer_no_subs", "/out/film.mkv"};

}  // namespace

TEST(AvifBuild, OneCommandPerRateMode) {
    struct Case {
        std::string name;
        std::function<void(BuilderState&)> set;
        std::vector<std::string> names;
        Tokens line;
    };
    const std::vector<Case> cases{
        {"QP of an SDR source without own parameters", [](BuilderState&) {}, {"QP"}, cat({head, {"-qp", "24"}, tail})},
        {"CRF mode",
         [](BuilderState& st) { st.settings<SVTAVIFSettings>().qp_mode = "crf"; },
         {"QP"},
         cat({head, {"-crf", "24"}, tail})},
        {"bitrate with own parameters",
         [](BuilderState& st) {
             // The default QP of 24 is still stored here, yet the expected line has no -qp: a
             // bitrate takes precedence.
             st.settings<SVTAVIFSettings>().bitrate = "800k";
             st.settings<SVTAVIFSettings>().svtav1_params = {"tune=0"};
             // The extra text is split at the space into two tokens and lands after the rate
             // option, just before tail.
             st.settings<SVTAVIFSettings>().extra = "-still-picture 0";
         },
         {"bitrate"},
         cat({head, {"-svtav1-params", "tune=0", "-b:v", "800k", "-still-picture", "0"}, tail})},
        {"HDR10 source",
         [](BuilderState& st) { st.make_hdr10(); },
         {"QP"},
         cat({head,
              {"-svtav1-params",
               "color-primaries=9:transfer-characteristics=16:matrix-coefficients=9:"
               "mastering-display=G(0.2650,0.6900)B(0.1500,0.0600)R(0.6800,0.3200)WP(0.3127,0.3290)"
               "L(1000.0000,0.0001):content-light=1000,400:enable-hdr=1",
               "-qp", "24"},
              tail})},
        {"neither", [](BuilderState& st) { st.settings<SVTAVIFSettings>().qp.reset(); }, {}, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{SVTAVIFSettings{}};
        c.set(state);
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // The "neither" case builds no command, so there is no first element to compare; a command
        // missing elsewhere is already reported by the names check.
        if (!built.empty()) {
            EXPECT_EQ(built[0].line, c.line) << c.name;
        }
    }

    BuilderState state{SVTAVIFSettings{}};
    state.make_hdr10();
    // The HDR values were the sole content of -svtav1-params here, so removing HDR drops the whole
    // option and -qp follows the preset directly.
    state.video_settings().remove_hdr = true;
    const auto line = state.build(build).at(0).line;
    EXPECT_TRUE(kvtest::lacks(line, "-svtav1-params"));
    EXPECT_TRUE(kvtest::has_run(line, {"-preset", "7", "-qp", "24", "-f", "avif"}));
}

TEST(AvifBuild, SubtitlesButNoAudio) {
    BuilderState state{SVTAVIFSettings{}};
    state.add_audio_track();
    state.add_text_subtitle(1);
    const auto line = state.build(build).at(0).line;
    // The audio track holds stream 1 and the subtitle stream 2, so the missing "0:1" shows that
    // audio was left unmapped.
    EXPECT_TRUE(kvtest::lacks(line, "0:1"));
    EXPECT_TRUE(kvtest::has_run(line, {"-map", "0:2"}));
}

TEST(AvifBuild, FailuresAreLoggedAndPassedOn) {
    kvtest::LogCapture log;
    BuilderState state{SVTAVIFSettings{}};
    state.make_hdr10();
    // A text in place of the white point's coordinates cannot be formatted, which makes the
    // builder throw; the error must be both logged and passed to the caller.
    state.video().hdr10_streams[0].json()["master_display"]["white"] = "D65";
    EXPECT_THROW(state.build(build), tarvik::ValueError);
    EXPECT_TRUE(log.has_prefix("ERROR:Exception in 'build': Mastering display value"));
}

// The QSVEncC lines; the pieces they share with NVEncC are covered there.
#include "korvane/encoders/qsvencc_hevc/command_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "korvane/encoders/common/token_helpers.h"
#include "korvane/encoders/encc_lines.h"
#include "korvane/encoders/qsvencc_av1/command_builder.h"
#include "korvane/encoders/qsvencc_avc/command_builder.h"
#include "support/encc_scene.h"

using korvane::QSVEncCAV1Settings;
using korvane::QSVEncCH264Settings;
using korvane::QSVEncCSettings;
using kvtest::EnccScene;
using kvtest::has_run;
using kvtest::lacks;
using kvtest::same_values;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// Takes the builder as an argument so that the HEVC, AV1 and AVC lines are all obtained the same
// way.
template <class Build>
Tokens line_of(EnccScene& scene, Build build) {
    return kvtest::encc_line(scene, build, "QSVEncC");
}

Tokens hevc_line(EnccScene& scene) { return line_of(scene, korvane::encoders::qsvencc_hevc::build); }

// Switches on the QSVEncC options along with enough shared pieces to show where they fall between
// them. The values differ from the NVEncC scene, so each expected token can be traced to its
// setting here.
void every_piece(EnccScene& scene) {
    scene.make_hdr10();
    scene.stream()["id"] = "0x1011";
    auto& vs = scene.settings();
    vs.start_time = 3;
    vs.rotate = 3;
    // Written as left, top, right, bottom, which turns these numbers into 8,2,4,6.
    vs.crop = korvane::Crop{.top = 2, .right = 4, .bottom = 6, .left = 8};
    vs.maxrate = 9000;
    vs.bufsize = 18000;
    vs.color_transfer = "smpte2084";
    vs.deinterlace = true;
    vs.remove_hdr = true;
    vs.tone_map = "hable";
    scene.video().interlaced = std::string("bff");

    auto& s = scene.use<QSVEncCSettings>();
    s.decoder = "Software";
    s.bitrate = "8000k";
    s.min_q_i = "10", s.min_q_p = "12", s.min_q_b = "14";
    s.max_q_i = "40";
    s.b_frames = "4";
    s.ref = "5";
    s.preset = "quality";
    // The lookahead is text in this record, where the NVEncC one holds a number, so "off" is
    // expressed by leaving it empty or unset.
    s.lookahead = "40";
    s.level = "6.1";
    s.copy_hdr10 = true;
    s.force_ten_bit = true;
    // Three independent switches, each with its own flag on the line, between the colour
    // conversion and the metrics.
    s.adapt_ref = s.adapt_ltr = s.adapt_cqm = true;
    s.metrics = true;
    s.extra = "--extbrc";
}

// Expected order for the scene above, and the base from which the AV1 and AVC lines are derived.
// The preset is written as --quality and the lookahead as --la-depth.
const Tokens every_piece_tokens{
    "/opt/encc/QSVEncC64", "--avsw", "-i", "/media/in.mkv", "--video-streamid", "4113", "--seek", "3",
    "--vpp-rotate", "270", "--crop", "8,2,4,6", "--video-metadata", "clear", "--metadata", "clear",
    "--chapter-copy", "-c", "hevc", "--vbr", "8000", "--max-bitrate", "9000", "--vbv-bufsize", "18000",
    "--qp-min", "10:12:14", "--qp-max", "40", "--bframes", "4", "--ref", "5", "--quality", "quality",
    "--la-depth", "40", "--level", "6.1", "--chromaloc", "auto", "--colorrange", "auto", "--colormatrix", "auto",
    "--transfer", "smpte2084", "--colorprim", "auto", "--master-display", EnccScene::master_display, "--max-cll",
    "1000,400", "--dhdr10-info", "copy", "--output-depth", "10", "--avsync", "cfr", "--interlace", "bff",
    "--vpp-yadif", "--vpp-colorspace", "hdr2sdr=hable", "--adapt-ref", "--adapt-ltr", "--adapt-cqm", "--psnr",
    "--ssim", "--extbrc", "-o", "/media/out.mkv"};

}  // namespace

// Pins the full default line, including what is left out: there is no device, no adaptive
// quantisation and no multipass option, unlike in the NVEncC line.
TEST(QSVEncCLine, Defaults) {
    EnccScene scene;
    scene.use<QSVEncCSettings>();
    EXPECT_EQ(hevc_line(scene),
              (Tokens{"/opt/encc/QSVEncC64", "--avsw", "-i", "/media/in.mkv", "--video-metadata", "clear",
                      "--metadata", "clear", "--chapter-copy", "-c", "hevc", "--vbr", "5000", "--quality", "best",
                      "--level", "auto", "--chromaloc", "auto", "--colorrange", "auto", "--colormatrix", "auto",
                      "--transfer", "auto", "--colorprim", "auto", "--output-depth", "8", "--avsync", "cfr", "-o",
                      "/media/out.mkv"}));
}

TEST(QSVEncCLine, EveryPieceInOrder) {
    EnccScene scene;
    every_piece(scene);
    EXPECT_EQ(hevc_line(scene), every_piece_tokens);
}

TEST(QSVEncCLine, AV1AndAVCDifferFromHEVCOnlyAsListed) {
    EnccScene scene;
    every_piece(scene);
    // A copy, because scene.use swaps the record while these values are still needed for both
    // other codecs.
    const QSVEncCSettings hevc = *scene.settings().video_encoder_settings.as<QSVEncCSettings>();

    scene.use(same_values<QSVEncCAV1Settings>(hevc));
    Tokens expected = every_piece_tokens;
    std::replace(expected.begin(), expected.end(), std::string("hevc"), std::string("av1"));
    EXPECT_EQ(line_of(scene, korvane::encoders::qsvencc_av1::build), expected);

    // The AVC line: "h264", the profile after the quality (also "auto"), no HDR10 data.
    auto avc = same_values<QSVEncCH264Settings>(hevc);
    // The inserted "auto" below relies on this default, so a changed default stops the test here
    // with a clear cause.
    ASSERT_EQ(avc.profile, "auto");
    scene.use(avc);
    expected = every_piece_tokens;
    std::replace(expected.begin(), expected.end(), std::string("hevc"), std::string("h264"));
    auto quality = std::find(expected.begin(), expected.end(), std::string("--quality"));
    // Two places past --quality lies behind its value, so the profile follows the complete pair.
    expected.insert(quality + 2, {"--profile", "auto"});
    const auto hdr = kvtest::find_run(expected, {"--master-display"});
    // Six tokens go: the mastering display, the content light and the dynamic data, each a flag
    // with its value. The output depth after them stays, which is where this AVC line differs from
    // the NVEncC one.
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(hdr),
                   expected.begin() + static_cast<std::ptrdiff_t>(hdr + 6));
    EXPECT_EQ(line_of(scene, korvane::encoders::qsvencc_avc::build), expected);

    // Its output depth follows the same rule; its paths keep their quotes.
    avc.force_ten_bit = false;
    scene.use(avc);
    scene.settings().remove_hdr = false;
    scene.video().source = " '/media/in.mkv' ";
    const Tokens got = line_of(scene, korvane::encoders::qsvencc_avc::build);
    EXPECT_TRUE(has_run(got, {"--output-depth", "10"}));
    EXPECT_TRUE(has_run(got, {"-i", "'/media/in.mkv'"}));
    EXPECT_TRUE(lacks(got, "--master-display"));
}

// Covers the choice between a bitrate and the quality modes. The default record has a bitrate, so
// the quality cases reset it before their value can take effect.
TEST(QSVEncCLine, RateModes) {
    struct Case {
        std::string what;
        std::function<void(QSVEncCSettings&)> change;
        std::vector<Tokens> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases{
        {"la-icq without a bitrate",
         [](auto& s) {
             s.bitrate.reset();
             // The mode's name becomes the option itself: la-icq with 23 is written as --la-icq
             // 23, and --cqp must not appear beside it. Without a chosen mode the option is --cqp.
             s.qp_mode = "la-icq";
             s.cqp = 23;
         },
         {{"-c", "hevc", "--la-icq", "23", "--quality"}},
         {"--vbr", "--cqp"}},
        {"cqp", [](auto& s) {
             s.bitrate.reset();
             s.cqp = 20;
             // These limits are set on purpose to show that they are dropped when no bitrate is
             // used.
             s.min_q_i = "10";
             s.max_q_i = "40";
         },
         {{"--cqp", "20", "--quality"}}, {"--qp-min", "--qp-max"}},
        {"icq", [](auto& s) {
             s.bitrate.reset();
             s.qp_mode = "icq";
             s.cqp = 25;
         },
         {{"--icq", "25"}}, {}},
        {"8000k with QP limits",
         [](auto& s) {
             s.bitrate = "8000k";
             s.min_q_i = "10";
             s.max_q_i = "40", s.max_q_p = "41", s.max_q_b = "42";
         },
         {{"--vbr", "8000", "--qp-min", "10", "--qp-max", "40:41:42", "--quality"}},
         {}},
        {"megabits", [](auto& s) { s.bitrate = "8M"; }, {{"--vbr", "8000"}}, {}},
        {"an empty lookahead is none", [](auto& s) { s.lookahead = ""; }, {}, {"--la-depth"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnccScene scene;
        c.change(scene.use<QSVEncCSettings>());
        const Tokens got = hevc_line(scene);
        for (const auto& run : c.present) EXPECT_TRUE(has_run(got, run));
        for (const auto& token : c.absent) EXPECT_TRUE(lacks(got, token));
    }
    EnccScene scene;
    // Removing the bitrate leaves no quality value to fall back on, so an empty list is expected
    // and not an exception.
    scene.use<QSVEncCSettings>().bitrate.reset();
    EXPECT_TRUE(korvane::encoders::qsvencc_hevc::build(scene.korvane).empty());
}

TEST(QSVEncCLine, TenBitHdr10Source) {
    EnccScene scene;
    scene.make_hdr10();
    scene.use<QSVEncCSettings>();
    const Tokens got = hevc_line(scene);
    // One unbroken run shows that the static HDR10 data stands directly before the depth, with the
    // depth taken from the source.
    EXPECT_TRUE(has_run(got, {"--master-display", EnccScene::master_display, "--max-cll", "1000,400",
                              "--output-depth", "10"}));
    // The dynamic data needs copy_hdr10, which is off by default, even on an HDR10 source.
    EXPECT_TRUE(lacks(got, "--dhdr10-info"));
    EXPECT_TRUE(lacks(got, "--device"));
}

// The VCEEncC lines; the pieces they share with NVEncC are covered there.
#include "korvane/encoders/vceencc_hevc/command_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "korvane/encoders/common/token_helpers.h"
#include "korvane/encoders/encc_lines.h"
#include "korvane/encoders/vceencc_av1/command_builder.h"
#include "korvane/encoders/vceencc_avc/command_builder.h"
#include "support/encc_scene.h"

using korvane::ordered_json;
using korvane::VCEEncCAV1Settings;
using korvane::VCEEncCAVCSettings;
using korvane::VCEEncCSettings;
using kvtest::cat;
using kvtest::EnccScene;
using kvtest::has_run;
using kvtest::lacks;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// The three wrappers below differ just in the builder they pass, so the expected lines can be
// compared codec by codec through the same helper.
template <class Build>
Tokens line_of(EnccScene& scene, Build build) {
    return kvtest::encc_line(scene, build, "VCEEncC");
}

Tokens hevc_line(EnccScene& scene) { return line_of(scene, korvane::encoders::vceencc_hevc::build); }
Tokens av1_line(EnccScene& scene) { return line_of(scene, korvane::encoders::vceencc_av1::build); }
Tokens avc_line(EnccScene& scene) { return line_of(scene, korvane::encoders::vceencc_avc::build); }

// The VCEEncC fields every record has, switched on.
template <class S>
S& every_piece(EnccScene& scene) {
    // The scene is filled with source and video settings first, then with the record; callers add
    // the codec's own fields afterwards.
    scene.make_hdr10();
    auto& vs = scene.settings();
    // Only an end time is set, so the expected head has --seekto 30.25 and no option for a start.
    vs.end_time = korvane::Number(30.25);
    vs.vertical_flip = true;
    vs.maxrate = 7000;
    vs.bufsize = 14000;
    vs.color_primaries = "bt2020";
    vs.deinterlace = true;
    vs.remove_hdr = true;
    vs.tone_map = "mobius";
    // The default line contains --chapter-copy; switching this off must remove it from the head.
    vs.copy_chapters = false;
    // The leading space must be gone from the path after -i, otherwise the tool would be given a
    // different file name.
    scene.video().source = " /media/in.mkv";

    // The returned reference points at the record in use, so changes made through it after this
    // function returns still show in the built line.
    auto& s = scene.use<S>();
    s.decoder = "Hardware";
    s.device = 2;
    // The unit is dropped on the command line: "6000k" is expected as "6000".
    s.bitrate = "6000k";
    s.min_q = "18";
    s.max_q = "44";
    // Set for each record, but expected just in the AVC line as --bframes 3.
    s.b_frames = "3";
    s.ref = "2";
    s.preset = "balanced";
    s.level = "5.2";
    s.mv_precision = "half-pel";
    s.vbaq = true;
    s.pre_encode = true;
    s.pre_analysis = true;
    s.metrics = true;
    s.extra = "--smart-access-video";
    return s;
}

// These are the record's default pre-analysis values. Lookahead and taq are unset by default and
// so have no entry in the list.
const Tokens pa{"--pa", "sc=medium,ss=high,activity-type=y,caq-strength=medium,ltr=true,fskip-maxqp=35"};

// Decoder "Hardware" becomes --avhw, against --avsw by default. Both flip axes are written
// although only the vertical one was switched on.
const Tokens head{"/opt/encc/VCEEncC64", "--avhw", "--device", "2", "-i", "/media/in.mkv", "--seekto", "30.25",
                  "--vpp-transform", "flip_x=false,flip_y=true", "--video-metadata", "clear", "--metadata", "clear"};
// Only the primaries were overridden, so the other four colour options stay at "auto" instead of
// being left out.
const Tokens colour{"--chromaloc", "auto",   "--colorrange", "auto", "--colormatrix",
                    "auto",        "--transfer", "auto",     "--colorprim", "bt2020"};
// Expected in the HEVC and AV1 lines even with remove_hdr on; the AVC line has neither option.
const Tokens hdr10{"--master-display", EnccScene::master_display, "--max-cll", "1000,400"};
// The extra text comes after all generated options and right before -o. The tone map name is
// carried inside --vpp-colorspace, and metrics expands to two switches.
const Tokens tail = cat({{"--motion-est", "half-pel", "--vbaq", "--pe"}, pa,
                         {"--avsync", "cfr", "--vpp-nnedi", "--vpp-colorspace", "hdr2sdr=mobius", "--psnr", "--ssim",
                          "--smart-access-video", "-o", "/media/out.mkv"}});

}  // namespace

TEST(VCEEncCLine, Defaults) {
    EnccScene scene;
    // No field is changed, so the values below are the record's defaults. An unset level is still
    // written as "auto", while unset limits such as min_q leave no option behind.
    scene.use<VCEEncCSettings>();
    EXPECT_EQ(hevc_line(scene),
              (Tokens{"/opt/encc/VCEEncC64", "--avsw", "--device", "0", "-i", "/media/in.mkv", "--video-metadata",
                      "clear", "--metadata", "clear", "--chapter-copy", "-c", "hevc", "--vbr", "5000", "--preset",
                      "slow", "--tier", "high", "--level", "auto", "--chromaloc", "auto", "--colorrange", "auto",
                      "--colormatrix", "auto", "--transfer", "auto", "--colorprim", "auto", "--output-depth", "8",
                      "--motion-est", "q-pel", "--avsync", "cfr", "-o", "/media/out.mkv"}));
}

TEST(VCEEncCLine, EveryPieceOfEachRecordInOrder) {
    {
        EnccScene scene;
        auto& s = every_piece<VCEEncCSettings>(scene);
        s.tier = "main";
        // Adds --dhdr10-info between the static HDR10 options and the output depth.
        s.copy_hdr10 = true;
        EXPECT_EQ(hevc_line(scene),
                  cat({head,
                       {"-c", "hevc", "--vbr", "6000", "--max-bitrate", "7000", "--vbv-bufsize", "14000", "--qp-min",
                        "18", "--qp-max", "44", "--ref", "2", "--preset", "balanced", "--tier", "main", "--level",
                        "5.2"},
                       colour, hdr10, {"--dhdr10-info", "copy", "--output-depth", "8"}, tail}));
    }
    {
        EnccScene scene;
        auto& s = every_piece<VCEEncCAV1Settings>(scene);
        // The mode becomes the option's name, so --cbr replaces --vbr in front of the same number.
        // This line has no --tier, unlike HEVC.
        s.bitrate_mode = "cbr";
        EXPECT_EQ(av1_line(scene),
                  cat({head,
                       {"-c", "av1", "--cbr", "6000", "--max-bitrate", "7000", "--vbv-bufsize", "14000", "--qp-min",
                        "18", "--qp-max", "44", "--ref", "2", "--preset", "balanced", "--level", "5.2"},
                       colour, hdr10, {"--output-depth", "8"}, tail}));
    }
    {
        EnccScene scene;
        auto& s = every_piece<VCEEncCAVCSettings>(scene);
        s.profile = "Main";
        // Besides the leading space, the quotes around the path must be stripped; the expected
        // head is the same as for the plain path.
        scene.video().source = " \"/media/in.mkv\"";
        // Here --output-depth comes before the colour options, while the HEVC and AV1 lines put it
        // after them.
        EXPECT_EQ(avc_line(scene),
                  cat({head,
                       {"-c", "avc", "--vbr", "6000", "--max-bitrate", "7000", "--vbv-bufsize", "14000", "--qp-min",
                        "18", "--qp-max", "44", "--bframes", "3", "--ref", "2", "--preset", "balanced", "--profile",
                        "Main", "--level", "5.2", "--output-depth", "8"},
                       colour, tail}));
    }
}

TEST(VCEEncCLine, AV1BitrateModes) {
    // Taking each literal as a std::string is what lets "--" + mode build the option name.
    for (const std::string mode : {"vbr", "cbr", "cbrhq", "vbrhq", "qvbr"}) {
        EnccScene scene;
        auto& s = scene.use<VCEEncCAV1Settings>();
        s.bitrate_mode = mode;
        s.bitrate = "6000k";
        EXPECT_TRUE(has_run(av1_line(scene), {"-c", "av1", "--" + mode, "6000", "--preset", "slower", "--level"}))
            << mode;
    }
    EnccScene scene;
    auto& s = scene.use<VCEEncCAV1Settings>();
    s.bitrate_mode = "qvbr";
    // With the bitrate cleared, cqp decides the rate: the stored qvbr mode is ignored, and the
    // quantiser limits are left out although both are set.
    s.bitrate.reset();
    s.cqp = 26;
    s.min_q = "10";
    s.max_q = "50";
    const Tokens got = av1_line(scene);
    EXPECT_TRUE(has_run(got, {"-c", "av1", "--cqp", "26", "--preset"}));
    EXPECT_TRUE(lacks(got, "--qvbr"));
    EXPECT_TRUE(lacks(got, "--qp-min"));
    EXPECT_TRUE(lacks(got, "--qp-max"));
    EXPECT_TRUE(lacks(got, "--tier"));
}

TEST(VCEEncCLine, RateAndQuantiserLimits) {
    EnccScene scene;
    auto& s = scene.use<VCEEncCSettings>();
    // "12M" is scaled to thousands: 12 x 1000 gives 12000. A lower limit alone is enough for
    // --qp-min, with --preset following at once.
    s.bitrate = "12M";
    s.min_q = "20";
    EXPECT_TRUE(has_run(hevc_line(scene), {"--vbr", "12000", "--qp-min", "20", "--preset"}));
    s.bitrate.reset();
    s.cqp = 22;
    const Tokens got = hevc_line(scene);
    EXPECT_TRUE(has_run(got, {"--cqp", "22", "--preset"}));
    EXPECT_TRUE(lacks(got, "--qp-min"));
    s.cqp.reset();
    // With neither a bitrate nor a cqp there is no command at all, so the builder's result is
    // tested directly instead of asking for a line.
    EXPECT_TRUE(korvane::encoders::vceencc_hevc::build(scene.korvane).empty());
    // B-frames belong to the AVC line only.
    scene.use<VCEEncCSettings>().b_frames = "2";
    EXPECT_TRUE(lacks(hevc_line(scene), "--bframes"));
}

TEST(VCEEncCLine, AVCProfile) {
    // "Auto" in upper, lower or mixed case means no --profile option; another name is written
    // exactly as stored.
    for (const auto& [profile, expected] : std::vector<std::pair<std::string, Tokens>>{
             {"Auto", {}}, {"auto", {}}, {"AUTO", {}}, {"High", {"--profile", "High"}},
             {"Baseline", {"--profile", "Baseline"}}}) {
        EnccScene scene;
        scene.use<VCEEncCAVCSettings>().profile = profile;
        const Tokens got = avc_line(scene);
        if (expected.empty()) EXPECT_TRUE(lacks(got, "--profile")) << profile;
        else EXPECT_TRUE(has_run(got, {"--preset", "slow", "--profile", profile, "--level"})) << profile;
        EXPECT_TRUE(lacks(got, "--tier"));
    }
}

TEST(VCEEncCLine, OutputDepth) {
    struct Case {
        int source_depth;
        bool remove_hdr;
        std::optional<std::string> stored;
        std::string expected;
    };
    // A stored depth wins over everything: a 10-bit source with HDR removed and "10" stored gives
    // 10. Without one, or with an empty text, the source's depth is used, but removing HDR from a
    // 10-bit source gives 8.
    const std::vector<Case> cases{
        {10, true, std::nullopt, "8"}, {10, false, std::nullopt, "10"}, {8, false, std::nullopt, "8"},
        {8, false, "10", "10"},        {10, false, "8", "8"},           {10, true, "10", "10"},
        {10, false, "", "10"},
    };
    for (const auto& c : cases) {
        // The "-" marks an unset depth in a failure message, so it can be told from the empty
        // text.
        SCOPED_TRACE(std::to_string(c.source_depth) + (c.remove_hdr ? " remove " : " keep ") + c.stored.value_or("-"));
        EnccScene scene;
        scene.stream()["bit_depth"] = c.source_depth;
        scene.settings().remove_hdr = c.remove_hdr;
        scene.use<VCEEncCSettings>().output_depth = c.stored;
        EXPECT_TRUE(has_run(hevc_line(scene), {"--output-depth", c.expected, "--motion-est"}));
        // Swapping the record keeps the source depth and HDR setting, so both codecs are tested on
        // equal input; only the neighbouring options differ.
        scene.use<VCEEncCAVCSettings>().output_depth = c.stored;
        EXPECT_TRUE(has_run(avc_line(scene), {"--level", "auto", "--output-depth", c.expected, "--chromaloc"}));
    }
}

TEST(VCEEncCLine, PreAnalysisAndDeinterlacer) {
    EnccScene scene;
    auto& s = scene.use<VCEEncCSettings>();
    // Zero is a real value here, not "unset": once pre-analysis is on, taq=0 must appear in the
    // list.
    s.pa_taq = 0;
    s.pa_lookahead = 12;
    scene.settings().deinterlace = true;
    Tokens got = hevc_line(scene);
    // The stored pre-analysis values alone write nothing; the switch decides whether the option
    // exists.
    EXPECT_TRUE(lacks(got, "--pa"));
    EXPECT_TRUE(has_run(got, {"--avsync", "cfr", "--vpp-nnedi", "-o"}));
    EXPECT_TRUE(lacks(got, "--vpp-yadif"));

    // The optional entries have fixed places: lookahead goes before fskip-maxqp and taq after it.
    s.pre_analysis = true;
    got = hevc_line(scene);
    EXPECT_TRUE(has_run(got, {"--motion-est", "q-pel", "--pa",
                              "sc=medium,ss=high,activity-type=y,caq-strength=medium,ltr=true,lookahead=12,"
                              "fskip-maxqp=35,taq=0",
                              "--avsync"}));
}

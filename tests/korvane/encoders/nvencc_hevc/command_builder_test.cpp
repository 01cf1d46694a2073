// The NVEncC lines, and through them the pieces all nine lines share.
#include "korvane/encoders/nvencc_hevc/command_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "korvane/encoders/common/token_helpers.h"
#include "korvane/encoders/encc_lines.h"
#include "korvane/encoders/nvencc_av1/command_builder.h"
#include "korvane/encoders/nvencc_avc/command_builder.h"
#include "support/encc_scene.h"
#include "support/fixed_random.h"
#include "tarvik/errors.h"

using korvane::AudioTrack;
using korvane::NVEncCAV1Settings;
using korvane::NVEncCAVCSettings;
using korvane::NVEncCSettings;
using korvane::ordered_json;
using korvane::SubtitleTrack;
using kvtest::EnccScene;
using kvtest::has_run;
using kvtest::lacks;
using kvtest::same_values;
using kvtest::Sequence;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// A fresh Sequence goes into each call, so repeated builds start from the same random state. A
// count other than one is recorded as a failure and answered with an empty list, which keeps
// commands[0] from being read out of range. A whole-line comparison in the caller then fails too.
Tokens hevc_line(EnccScene& scene) {
    Sequence random;
    const auto commands = korvane::encoders::nvencc_hevc::build(scene.korvane, random);
    if (commands.size() != 1) {
        ADD_FAILURE() << commands.size() << " commands";
        return {};
    }
    return tokens(commands[0].command);
}

// Takes the list by value, so the shared expected line it is called with stays intact for the next
// comparison. The runs are looked up one after another in the already shortened list.
Tokens without(Tokens all, const std::vector<Tokens>& runs) {
    for (const auto& run : runs) {
        const auto at = kvtest::find_run(all, run);
        // A run that is not there is a test failure, not a silent no-op. Otherwise the list of
        // differences between two codecs could name a piece that the HEVC line no longer has.
        if (at == std::string::npos) {
            ADD_FAILURE() << kvtest::show(run) << " not in " << kvtest::show(all);
            continue;
        }
        // Flag and value leave together because the whole run is erased. The casts turn the index
        // into the signed distance that iterator arithmetic expects.
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(at),
                  all.begin() + static_cast<std::ptrdiff_t>(at + run.size()));
    }
    return all;
}

// Compares whole tokens, so replacing "hevc" touches the codec name after -c and would leave a
// path or title that merely contains the word alone.
void replace(Tokens& all, const std::string& from, const std::string& to) {
    std::replace(all.begin(), all.end(), from, to);
}

// Every optional piece of the NVEncC line switched on.
void every_piece(EnccScene& scene) {
    // The HDR10 source has to be in place for the mastering display, content light and copied
    // dynamic data to appear in the expected line.
    scene.make_hdr10();
    // The identifier is hexadecimal text in the stream data and decimal on the line: 0x1011 is
    // 4096 + 16 + 1, written as 4113.
    scene.stream()["id"] = "0x1011";
    scene.streams()["audio"] = ordered_json::array({{{"index", 1}, {"channels", 6}}});
    scene.streams()["subtitle"] = ordered_json::array({{{"index", 2}}});
    auto& vs = scene.settings();
    // A fractional start must survive as 12.5, while the whole end time below is written as 60
    // without a decimal point.
    vs.start_time = korvane::Number(12.5);
    vs.end_time = 60;
    vs.source_fps = "24000/1001";
    // Rotation counts quarter turns, so 1 is written as 90 degrees.
    vs.rotate = 1;
    vs.horizontal_flip = true;
    // With the width fixed, the height is left to the tool: "1280" becomes 1280x-8.
    vs.resolution_method = "width";
    vs.resolution_custom = "1280";
    // The line orders the edges left, top, right, bottom, so these values give 20,140,10,130.
    // Width and height do not appear in it; they agree with a 1920x1080 frame less 30 columns and
    // 270 rows.
    vs.crop = korvane::Crop{.top = 140, .right = 10, .bottom = 130, .left = 20, .width = 1890, .height = 810};
    vs.remove_metadata = false;
    // The inner quotes must still be there once the command is split into tokens, which checks
    // that the title is escaped properly.
    vs.video_title = "My \"film\"";
    vs.maxrate = 8000;
    vs.bufsize = 16000;
    vs.color_space = "bt2020nc";
    // An explicit "cfr" is written as forcecfr, unlike the plain cfr that the line can carry when
    // no mode is set.
    vs.vsync = "cfr";
    vs.deinterlace = true;
    vs.remove_hdr = true;
    vs.tone_map = "reinhard";
    scene.video().interlaced = std::string("tff");
    // The outer blanks are dropped, but the one inside the file name stays and must not split the
    // path into two tokens.
    vs.output_path = " /media/out file.mkv ";

    AudioTrack a;
    a.index = 1;
    a.outdex = 1;
    a.conversion_codec = "libopus";
    // This track is converted, not copied: with six channels and a quality of 3 the expected
    // bitrate is 288k. No language is set, so its metadata is written as "clear".
    a.conversion_aq = 3;
    a.raw_info = korvane::Tessel(ordered_json{{"channels", 6}});
    a.dispositions = {{"default", true}};
    scene.video().audio_tracks = {a};
    SubtitleTrack t;
    // Stream index 2 appears as subtitle 1 on the line. The track has no dispositions, which is
    // written as "unset" and not left out.
    t.index = 2;
    t.outdex = 1;
    t.language = "eng";
    scene.video().subtitle_tracks = {t};

    auto& s = scene.use<NVEncCSettings>();
    s.decoder = "Hardware";
    s.device = 1;
    // Megabits are written in kilobits, so 6M becomes 6000.
    s.bitrate = "6M";
    s.vbr_target = "28";
    s.init_q_i = "20", s.init_q_p = "22", s.init_q_b = "24";
    s.min_q_i = "18";
    s.max_q_i = "40", s.max_q_p = "42", s.max_q_b = "44";
    s.b_frames = "3";
    s.ref = "4";
    s.b_ref_mode = "middle";
    s.preset = "p7";
    s.tier = "main";
    s.lookahead = 16;
    // The capital letter is deliberate input: the mode is matched without regard to case and gives
    // --aq-temporal.
    s.aq = "Temporal";
    s.aq_strength = 8;
    s.level = "5.1";
    s.copy_hdr10 = true;
    s.force_ten_bit = true;
    s.multipass = "2pass-quarter";
    s.mv_precision = "Q-pel";
    s.metrics = true;
    // The double blank between the two options must not produce an empty token, and the options
    // belong directly before -o.
    s.extra = "--lookahead-level 2  --split-enc auto";
}

// The whole line for every_piece, in the order the builder must keep. The HEVC test compares
// against it directly, and the AV1 and AVC test derives its expectations from it, so a change here
// shifts all three codecs. The two --video-metadata entries are both intended: the first copies
// the source's metadata, the second sets the title.
const Tokens every_piece_tokens{
    "/opt/encc/NVEncC64", "--avhw", "--device", "1", "-i", "/media/in.mkv",
    "--video-streamid", "4113", "--seek", "12.5", "--seekto", "60", "--fps", "24000/1001", "--vpp-rotate", "90",
    "--vpp-transform", "flip_x=true,flip_y=false", "--output-res", "1280x-8", "--crop", "20,140,10,130",
    "--video-metadata", "copy", "--metadata", "copy", "--video-metadata", "title=My \"film\"", "--chapter-copy",
    "-c", "hevc", "--vbr", "6000", "--max-bitrate", "8000", "--vbv-bufsize", "16000", "--vbr-quality", "28",
    "--qp-init", "20:22:24", "--qp-min", "18", "--qp-max", "40:42:44", "--bframes", "3", "--ref", "4",
    "--bref-mode", "middle", "--preset", "p7", "--tier", "main", "--lookahead", "16", "--aq-temporal",
    "--aq-strength", "8", "--level", "5.1", "--chromaloc", "auto", "--colorrange", "auto", "--colormatrix",
    "bt2020nc", "--transfer", "auto", "--colorprim", "auto", "--master-display", EnccScene::master_display,
    "--max-cll", "1000,400", "--dhdr10-info", "copy", "--output-depth", "10", "--multipass", "2pass-quarter",
    "--mv-precision", "Q-pel", "--avsync", "forcecfr", "--interlace", "tff", "--vpp-yadif", "--vpp-colorspace",
    "hdr2sdr=reinhard", "--psnr", "--ssim", "--audio-codec", "1?libopus", "--audio-bitrate", "1?288k",
    "--audio-metadata", "1?clear", "--audio-disposition", "1?default", "--sub-copy", "1", "--sub-disposition",
    "1?unset", "--sub-metadata", "1?language=eng", "-m", "default_mode:infer_no_subs", "--lookahead-level", "2",
    "--split-enc", "auto", "-o", "/media/out file.mkv"};

}  // namespace

// Mostly default encoder settings on an HDR10 source, compared as a complete line. It pins what an
// untouched record writes, such as 5000 for the bitrate, --no-aq and device 0, which the tests
// looking for single runs would not notice changing.
TEST(NVEncCLine, WorkedExample) {
    EnccScene scene;
    scene.make_hdr10();
    scene.settings().color_space = "bt2020nc";
    scene.settings().color_transfer = "smpte2084";
    scene.settings().color_primaries = "bt2020";
    scene.add_stream("audio", 1);
    AudioTrack a;
    a.index = 1;
    a.outdex = 1;
    a.language = "eng";
    // Dispositions set to false are left out, so the line names "default" alone.
    a.dispositions = {{"default", true}, {"dub", false}, {"original", false}};
    scene.video().audio_tracks = {a};
    scene.use<NVEncCSettings>();

    EXPECT_EQ(hevc_line(scene),
              (Tokens{"/opt/encc/NVEncC64", "--avsw", "--device", "0", "-i", "/media/in.mkv", "--video-metadata",
                      "clear", "--metadata", "clear", "--chapter-copy", "-c", "hevc", "--vbr", "5000", "--bref-mode",
                      "disabled", "--preset", "quality", "--tier", "high", "--no-aq", "--level", "auto",
                      "--chromaloc", "auto", "--colorrange", "auto", "--colormatrix", "bt2020nc", "--transfer",
                      "smpte2084", "--colorprim", "bt2020", "--master-display", EnccScene::master_display,
                      "--max-cll", "1000,400", "--output-depth", "10", "--multipass", "2pass-full",
                      "--mv-precision", "Auto", "--avsync", "cfr", "--audio-copy", "1", "--audio-metadata",
                      "1?language=eng", "--audio-disposition", "1?default", "-o", "/media/out.mkv"}));
}

// Equality of the whole list also fixes the order and rules out extra tokens, which has_run and
// lacks check only for the pieces they are given.
TEST(NVEncCLine, EveryPieceInOrder) {
    EnccScene scene;
    every_piece(scene);
    EXPECT_EQ(hevc_line(scene), every_piece_tokens);
}

// Runs one set of values through all three builders and derives the AV1 and AVC lines from the
// HEVC one. A new option that only one codec gets must therefore be listed here, or the comparison
// fails.
TEST(NVEncCLine, AV1AndAVCDifferFromHEVCOnlyAsListed) {
    EnccScene scene;
    every_piece(scene);
    // Copied out before scene.use puts another codec's record in its place, because the values are
    // needed for both conversions below.
    const NVEncCSettings hevc = *scene.settings().video_encoder_settings.as<NVEncCSettings>();
    Sequence random;

    // Each builder wants its own record type, so the HEVC values are carried over into the AV1
    // type before the build.
    scene.use(same_values<NVEncCAV1Settings>(hevc));
    const auto av1 = korvane::encoders::nvencc_av1::build(scene.korvane, random);
    ASSERT_EQ(av1.size(), 1u);
    // Apart from the codec name the AV1 line is identical, tier and HDR10 data included.
    Tokens expected = every_piece_tokens;
    replace(expected, "hevc", "av1");
    EXPECT_EQ(tokens(av1[0].command), expected);

    scene.use(same_values<NVEncCAVCSettings>(hevc));
    const auto avc = korvane::encoders::nvencc_avc::build(scene.korvane, random);
    ASSERT_EQ(avc.size(), 1u);
    // The AVC line has no tier, no HDR10 data and no output depth, even though the scene asks for
    // ten bits. The remaining pieces keep their places.
    expected = without(every_piece_tokens, {{"--tier", "main"},
                                            {"--master-display", EnccScene::master_display},
                                            {"--max-cll", "1000,400"},
                                            {"--dhdr10-info", "copy"},
                                            {"--output-depth", "10"}});
    replace(expected, "hevc", "avc");
    EXPECT_EQ(tokens(avc[0].command), expected);
}

// Blanks around the tool, source and output paths are trimmed for both codecs. Quotes that are
// part of the text are kept in the HEVC line and removed in the AVC line, so the two path
// treatments cannot simply be merged.
TEST(NVEncCLine, PathsLoseBlanksAndOnlyTheAVCLineLosesQuotes) {
    EnccScene scene;
    scene.korvane.config->nvencc = "  /opt/encc/NVEncC64 ";
    scene.video().source = " '/media/in.mkv'";
    scene.settings().output_path = "\"/media/out.mkv\"  ";
    scene.use<NVEncCSettings>();
    const Tokens hevc = hevc_line(scene);
    EXPECT_EQ(hevc.front(), "/opt/encc/NVEncC64");
    EXPECT_TRUE(has_run(hevc, {"-i", "'/media/in.mkv'"}));
    EXPECT_TRUE(has_run(hevc, {"-o", "\"/media/out.mkv\""}));

    scene.use<NVEncCAVCSettings>();
    const Tokens avc = tokens(korvane::encoders::nvencc_avc::build(scene.korvane)[0].command);
    EXPECT_EQ(avc.front(), "/opt/encc/NVEncC64");
    EXPECT_TRUE(has_run(avc, {"-i", "/media/in.mkv"}));
    // Checks the last two tokens themselves, so the output path must also close the line.
    EXPECT_EQ(Tokens(avc.end() - 2, avc.end()), (Tokens{"-o", "/media/out.mkv"}));
}

// Covers which rate option is written and which quantiser limits go with it. Each case starts from
// the default record with its 5000k bitrate, so a constant QP case has to reset or empty that
// bitrate first.
TEST(NVEncCLine, RateModeAndQuantiserLimits) {
    struct Case {
        std::string what;
        std::function<void(NVEncCSettings&)> change;
        // Each entry must occur as an unbroken run, so an entry that ends in the following option
        // also proves that nothing is written in between.
        std::vector<Tokens> present;
        // Compared with whole tokens: "--aq" can be demanded absent while "--no-aq" is present.
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases{
        {"bitrate with its k removed", [](auto&) {}, {{"--vbr", "5000"}}, {"--cqp"}},
        {"megabits", [](auto& s) { s.bitrate = "6M"; }, {{"--vbr", "6000"}}, {}},
        {"upper-case kilobits", [](auto& s) { s.bitrate = "6000K"; }, {{"--vbr", "6000"}}, {}},
        {"constant QP",
         [](auto& s) {
             // With constant QP the VBR target and the limits are dropped although they are set.
             // The run from -c to --bref-mode shows that nothing else slips in around --cqp 24.
             s.bitrate.reset();
             s.cqp = 24;
             s.vbr_target = "30";
             s.init_q_i = s.min_q_i = s.max_q_i = "20";
         },
         {{"-c", "hevc", "--cqp", "24", "--bref-mode"}},
         {"--vbr", "--vbr-quality", "--qp-init", "--qp-min", "--qp-max"}},
        {"an empty bitrate is no bitrate",
         [](auto& s) {
             // Empty text counts the same as an unset bitrate, so the builder falls through to the
             // constant QP.
             s.bitrate = "";
             s.cqp = 30;
         },
         {{"--cqp", "30"}},
         {"--vbr"}},
        {"minimum I alone", [](auto& s) { s.min_q_i = "18"; }, {{"--qp-min", "18"}}, {"--qp-init", "--qp-max"}},
        {"I and P without B", [](auto& s) { s.max_q_i = "40", s.max_q_p = "42"; }, {{"--qp-max", "40"}}, {}},
        {"P and B without I",
         [](auto& s) {
             s.init_q_p = "22";
             s.init_q_b = "24";
         },
         {},
         {"--qp-init"}},
        {"VBR target with a bitrate", [](auto& s) { s.vbr_target = "28.5"; }, {{"--vbr", "5000", "--vbr-quality", "28.5"}},
         {}},
        {"lookahead 0 is off", [](auto& s) { s.lookahead = 0; }, {}, {"--lookahead"}},
        {"an empty level is auto", [](auto& s) { s.level = ""; }, {{"--level", "auto"}}, {}},
        {"aq spatial in any case",
         [](auto& s) {
             // Mixed case still selects spatial quantisation. The strength follows directly, and
             // --level after it shows that no second mode was added.
             s.aq = "SpAtIaL";
             s.aq_strength = 5;
         },
         {{"--aq", "--aq-strength", "5", "--level"}},
         {"--no-aq"}},
        {"aq unknown is off", [](auto& s) { s.aq = "both"; }, {{"--no-aq", "--level"}}, {"--aq"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnccScene scene;
        // use returns a reference to the record held by the scene, so the change reaches the build
        // that follows.
        c.change(scene.use<NVEncCSettings>());
        const Tokens got = hevc_line(scene);
        for (const auto& run : c.present) EXPECT_TRUE(has_run(got, run));
        for (const auto& token : c.absent) EXPECT_TRUE(lacks(got, token));
    }
}

// With neither a bitrate nor a constant QP there is no rate mode, and the builder answers with an
// empty list instead of throwing.
TEST(NVEncCLine, NoRateModeGivesNoCommand) {
    EnccScene scene;
    auto& s = scene.use<NVEncCSettings>();
    s.bitrate.reset();
    EXPECT_TRUE(korvane::encoders::nvencc_hevc::build(scene.korvane).empty());
    // Zero is a set value, not a missing one, so a command must appear again.
    s.cqp = 0;
    EXPECT_EQ(korvane::encoders::nvencc_hevc::build(scene.korvane).size(), 1u);
}

// The output depth depends on source depth, HDR removal and the ten-bit switch together. A source
// of 10 or 12 bits gives 10, removing HDR brings that down to 8, and the switch gives 10 in either
// situation.
TEST(NVEncCLine, BitDepthAndHdrRemoval) {
    struct Case {
        int source_depth;
        bool remove_hdr;
        bool force_ten_bit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {10, false, false, "10"}, {10, true, false, "8"}, {10, true, true, "10"},
        {8, false, false, "8"},   {8, false, true, "10"}, {12, false, false, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source_depth) + (c.remove_hdr ? " remove" : " keep") +
                     (c.force_ten_bit ? " forced" : ""));
        EnccScene scene;
        scene.make_hdr10();
        // Set after make_hdr10 so that the depth of the case is the one that counts.
        scene.stream()["bit_depth"] = c.source_depth;
        scene.settings().remove_hdr = c.remove_hdr;
        scene.use<NVEncCSettings>().force_ten_bit = c.force_ten_bit;
        const Tokens got = hevc_line(scene);
        EXPECT_TRUE(has_run(got, {"--output-depth", c.expected}));
        // The source's HDR10 data is written whether or not HDR is removed.
        EXPECT_TRUE(has_run(got, {"--master-display", EnccScene::master_display, "--max-cll", "1000,400"}));
        // Dynamic HDR10 data is copied on request only, and copy_hdr10 is left at its default
        // here.
        EXPECT_TRUE(lacks(got, "--dhdr10-info"));
        // No tone map is chosen, so hable is the default. The trailing -o pins the filter as the
        // last piece before the output.
        if (c.remove_hdr) EXPECT_TRUE(has_run(got, {"--vpp-colorspace", "hdr2sdr=hable", "-o"}));
        else EXPECT_TRUE(lacks(got, "--vpp-colorspace"));
    }
    // Without HDR10 data nothing of it is written.
    EnccScene plain;
    // An untouched scene has an 8-bit source, the counterpart to the HDR10 scenes above.
    plain.use<NVEncCSettings>();
    const Tokens got = hevc_line(plain);
    EXPECT_TRUE(lacks(got, "--master-display"));
    EXPECT_TRUE(lacks(got, "--max-cll"));
    EXPECT_TRUE(has_run(got, {"--output-depth", "8"}));
}

TEST(NVEncCLine, ToneMapAvSyncAndInterlace) {
    // Names are matched exactly. An unknown one such as bt2390 falls back to mobius, and so does
    // "Hable" because of its capital letter.
    for (const auto& [tone_map, expected] : std::vector<std::pair<std::string, std::string>>{
             {"mobius", "hdr2sdr=mobius"},
             {"hable", "hdr2sdr=hable"},
             {"reinhard", "hdr2sdr=reinhard"},
             {"bt2390", "hdr2sdr=mobius"},
             {"Hable", "hdr2sdr=mobius"}}) {
        EnccScene scene;
        scene.settings().remove_hdr = true;
        scene.settings().tone_map = tone_map;
        scene.use<NVEncCSettings>();
        EXPECT_TRUE(has_run(hevc_line(scene), {"--vpp-colorspace", expected})) << tone_map;
    }

    struct Sync {
        std::string average;
        std::optional<std::string> vsync;
        std::string expected;
    };
    // Explicit "cfr" and "vfr" win over the source's rates. Other words, and no value at all,
    // leave the decision to the average rate: 24/1 counts as constant here, while 2997/125, which
    // is 23.976, counts as variable.
    for (const auto& c : std::vector<Sync>{{"24/1", std::nullopt, "cfr"},
                                           {"2997/125", std::nullopt, "vfr"},
                                           {"24/1", "cfr", "forcecfr"},
                                           {"2997/125", "cfr", "forcecfr"},
                                           {"24/1", "vfr", "vfr"},
                                           {"24/1", "drop", "cfr"},
                                           {"2997/125", "passthrough", "vfr"},
                                           {"24/1", "auto", "cfr"}}) {
        EnccScene scene;
        scene.stream()["avg_frame_rate"] = c.average;
        scene.settings().vsync = c.vsync;
        scene.use<NVEncCSettings>();
        EXPECT_TRUE(has_run(hevc_line(scene), {"--avsync", c.expected})) << c.average << " " << c.vsync.value_or("-");
    }

    using Interlaced = std::variant<bool, std::string>;
    // The field holds either a bool or a text. The texts "False" and "" mean not interlaced, just
    // as false does. The values are wrapped in std::string because a bare literal may convert to
    // bool when the variant is built.
    for (const auto& [value, expected] : std::vector<std::pair<Interlaced, Tokens>>{
             {std::string("tff"), {"--interlace", "tff"}},
             {std::string("bff"), {"--interlace", "bff"}},
             {std::string("False"), {}},
             {std::string(""), {}},
             {false, {}}}) {
        EnccScene scene;
        scene.video().interlaced = value;
        scene.use<NVEncCSettings>();
        const Tokens got = hevc_line(scene);
        if (expected.empty()) EXPECT_TRUE(lacks(got, "--interlace"));
        else EXPECT_TRUE(has_run(got, expected));
        // Naming the field order does not switch on the deinterlacer; that takes the separate
        // deinterlace setting.
        EXPECT_TRUE(lacks(got, "--vpp-yadif"));
    }
}

// Changes one source or filter setting at a time against a scene of defaults, so a failure points
// at a single piece. Here the change gets the whole scene, as these values live outside the
// encoder record.
TEST(NVEncCLine, SourcePieces) {
    struct Case {
        std::string what;
        std::function<void(EnccScene&)> change;
        std::vector<Tokens> present;
        std::vector<std::string> absent;
    };
    // The runs also show the boundaries of each piece: an identifier of 0x0 writes nothing, 0x100
    // is written as 256, and rotations 2 and 3 become 180 and 270 degrees.
    const std::vector<Case> cases{
        {"defaults write none of them", [](auto&) {},
         {{"-i", "/media/in.mkv", "--video-metadata", "clear", "--metadata", "clear", "--chapter-copy", "-c"}},
         {"--video-streamid", "--seek", "--seekto", "--fps", "--vpp-rotate", "--vpp-transform", "--output-res",
          "--crop", "--max-bitrate", "--vbv-bufsize", "--interlace"}},
        {"stream identifier zero", [](auto& s) { s.stream()["id"] = "0x0"; }, {}, {"--video-streamid"}},
        {"stream identifier in decimal", [](auto& s) { s.stream()["id"] = "0x100"; }, {{"--video-streamid", "256"}},
         {}},
        {"end only", [](auto& s) { s.settings().end_time = 90; }, {{"--seekto", "90"}}, {"--seek"}},
        {"start only", [](auto& s) { s.settings().start_time = 5; }, {{"--seek", "5", "--video-metadata"}},
         {"--seekto"}},
        {"half turn", [](auto& s) { s.settings().rotate = 2; }, {{"--vpp-rotate", "180"}}, {}},
        {"three quarter turns", [](auto& s) { s.settings().rotate = 3; }, {{"--vpp-rotate", "270"}}, {}},
        {"vertical flip", [](auto& s) { s.settings().vertical_flip = true; },
         {{"--vpp-transform", "flip_x=false,flip_y=true"}}, {}},
        {"both flips",
         [](auto& s) {
             // Both flips share one --vpp-transform with two values, and an axis that is not
             // flipped is written out as false.
             s.settings().vertical_flip = true;
             s.settings().horizontal_flip = true;
         },
         {{"--vpp-transform", "flip_x=true,flip_y=true"}},
         {}},
        {"long edge on a landscape source",
         [](auto& s) {
             // On a landscape source the long edge is the width, so 1920 goes first and the height
             // is left as -8.
             s.settings().resolution_method = "long edge";
             s.settings().resolution_custom = "1920";
         },
         {{"--output-res", "1920x-8"}},
         {}},
        {"custom resolution", [](auto& s) {
             // The setting separates the sides with a colon, the tool's option with an x.
             s.settings().resolution_method = "custom";
             s.settings().resolution_custom = "1280:720";
         },
         {{"--output-res", "1280x720"}}, {}},
        {"metadata kept, chapters not",
         [](auto& s) {
             // Chapters are independent of metadata. The run goes from the copied metadata
             // straight to -c, which leaves no room for --chapter-copy.
             s.settings().remove_metadata = false;
             s.settings().copy_chapters = false;
         },
         {{"--video-metadata", "copy", "--metadata", "copy", "-c", "hevc"}},
         {"--chapter-copy", "clear"}},
        {"title with shell text", [](auto& s) { s.settings().video_title = "A $(b) `c` \\d"; },
         {{"--video-metadata", "clear", "--metadata", "clear", "--video-metadata", "title=A $(b) `c` \\d"}}, {}},
        {"rate caps", [](auto& s) {
             // Both caps are written as the plain numbers given and sit between the bitrate and
             // the encoder options.
             s.settings().maxrate = 9000;
             s.settings().bufsize = 18000;
         },
         {{"--vbr", "5000", "--max-bitrate", "9000", "--vbv-bufsize", "18000", "--bref-mode"}}, {}},
        {"deinterlace", [](auto& s) { s.settings().deinterlace = true; }, {{"--avsync", "cfr", "--vpp-yadif", "-o"}},
         {}},
        {"custom options just before the output", [](auto& s) {
             // The template keyword is needed because s has a deduced type in this generic lambda;
             // without it the angle bracket would be read as less-than.
             s.template use<NVEncCSettings>().extra = "--vpp-deband";
         },
         {{"--vpp-deband", "-o", "/media/out.mkv"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnccScene scene;
        // The record must be in place before the change runs, since building without a matching
        // one throws.
        scene.use<NVEncCSettings>();
        c.change(scene);
        const Tokens got = hevc_line(scene);
        for (const auto& run : c.present) EXPECT_TRUE(has_run(got, run));
        for (const auto& token : c.absent) EXPECT_TRUE(lacks(got, token));
    }
}

TEST(NVEncCBuild, OneCommandRecord) {
    EnccScene scene;
    scene.use<NVEncCSettings>();
    // The same Sequence serves both builds, so the second draws on from where the first stopped
    // and gets another identifier.
    Sequence random;
    const auto commands = korvane::encoders::nvencc_hevc::build(scene.korvane, random);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "NVEncC Encode");
    EXPECT_EQ(commands[0].exe, "NVEncC");
    EXPECT_EQ(commands[0].item, "command");
    EXPECT_FALSE(commands[0].shell);
    // A second Sequence starts from the same state and repeats the first draw, which makes the
    // identifier of the first command predictable.
    Sequence same;
    EXPECT_EQ(commands[0].uuid, korvane::uuid4(same));
    // Each build draws a new identifier.
    EXPECT_NE(korvane::encoders::nvencc_hevc::build(scene.korvane, random)[0].uuid, commands[0].uuid);
}

// The builders throw, in contrast to the empty list for a missing rate mode: a record of another
// encoder and a missing video are both errors.
TEST(NVEncCBuild, MissingVideoOrOtherRecordFails) {
    EnccScene scene;
    scene.use<korvane::QSVEncCSettings>();
    EXPECT_THROW(korvane::encoders::nvencc_hevc::build(scene.korvane), tarvik::AttributeError);
    EXPECT_THROW(korvane::encoders::nvencc_av1::build(scene.korvane), tarvik::AttributeError);
    scene.korvane.current_video.reset();
    EXPECT_THROW(korvane::encoders::nvencc_avc::build(scene.korvane), tarvik::AttributeError);
}

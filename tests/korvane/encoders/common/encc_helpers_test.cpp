/*
 * Pins down the text that the shared helpers put into an encoder command: reader and colour
 * options, audio and subtitle tracks, pre-analysis, bitrates, stream identifiers and quoted words.
 * Tracks refer to probe streams by index, while the options carry the stream's position among its
 * kind, so the audio and subtitle tests pass a track list together with a matching stream list.
 * Most results are split into tokens before they are compared, which makes quoting and spacing
 * irrelevant; where the exact text matters, the raw string is compared. Tests that expect or rule
 * out warnings create the log capture before calling the helper.
 */
#include "korvane/encoders/common/encc_helpers.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/encc_scene.h"
#include "support/log_capture.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "token_helpers.h"

namespace encc = korvane::encc;
using korvane::AudioTrack;
using korvane::ordered_json;
using korvane::SubtitleTrack;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// Builds a probe result with one entry per index, in the order given, and that order decides the
// track numbers. Starting from an array means an empty list gives [] and not null.
ordered_json streams_at(std::initializer_list<int> indexes, int channels = 2) {
    ordered_json list = ordered_json::array();
    for (int i : indexes) list.push_back({{"index", i}, {"channels", channels}});
    return list;
}

// With no codec given the track counts as a copy, just as it does with the codec none.
AudioTrack audio(int index, int outdex, std::string codec = "") {
    AudioTrack t;
    t.index = index;
    t.outdex = outdex;
    t.conversion_codec = std::move(codec);
    return t;
}

// A converted track on source index 1. The channel count goes into the track's own raw_info, so it
// can differ from the one in the stream list and show which of the two the rate is based on.
AudioTrack encc_converted(std::string codec, std::optional<int> aq, std::optional<std::string> bitrate = std::nullopt,
                     int channels = 2) {
    AudioTrack t = audio(1, 1, std::move(codec));
    t.conversion_aq = aq;
    t.conversion_bitrate = std::move(bitrate);
    t.raw_info = korvane::Tessel(ordered_json{{"index", 1}, {"channels", channels}});
    return t;
}

// The language defaults to eng, so expected subtitle tokens carry 1?language=eng unless a case
// says otherwise.
SubtitleTrack subtitle(int index, int outdex, bool burn_in = false, std::string language = "eng") {
    SubtitleTrack t;
    t.index = index;
    t.outdex = outdex;
    t.burn_in = burn_in;
    t.language = std::move(language);
    return t;
}

}  // namespace

TEST(EnccInputReader, DecoderAndSourceExtension) {
    struct Case {
        std::string decoder;
        std::string source;
        std::string expected;
    };
    // Only Auto looks at the extension, without regard to case, and leaves the reader out for y4m,
    // avs, vpy, avi and yuv. The path /m/y4m has no extension and so gets --avsw. Decoder names
    // are case-sensitive: hardware in lower case falls back to --avsw.
    const std::vector<Case> cases{
        {"Hardware", "/m/a.mkv", "--avhw"}, {"Software", "/m/a.mkv", "--avsw"}, {"Auto", "/m/a.mkv", "--avsw"},
        {"Auto", "/m/a.Y4M", ""},           {"Auto", "/m/a.avs", ""},           {"Auto", "/m/a.vpy", ""},
        {"Auto", "/m/a.AVI", ""},           {"Auto", "/m/a.yuv", ""},           {"Software", "/m/a.y4m", "--avsw"},
        {"Hardware", "/m/a.y4m", "--avhw"}, {"Auto", "/m/y4m", "--avsw"},       {"hardware", "/m/a.mkv", "--avsw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encc::zemrik_avformat_reader(c.decoder, c.source), c.expected) << c.decoder << " " << c.source;
}

TEST(EnccColourOptions, OverridesAloneWithoutReaderElseAutoFallbacks) {
    kvtest::EnccScene scene;
    // A reference into the scene, so the later change to the decoder is seen by the helpers
    // without another call to use.
    auto& record = scene.use<korvane::NVEncCSettings>();
    scene.video().source = "/m/clip.Y4M";
    scene.settings().color_space = "bt2020nc";
    scene.settings().color_primaries = "bt2020";
    scene.settings().remove_hdr = true;  // written all the same

    EXPECT_EQ(encc::zemrik_avformat_reader(scene.korvane), "");
    EXPECT_EQ(tokens(encc::zemrik_auto_options(scene.korvane)),
              (Tokens{"--colormatrix", "bt2020nc", "--colorprim", "bt2020"}));

    // Naming a decoder brings the reader back for the same .Y4M source, and with it the auto
    // fallbacks: transfer, which has no override, now appears as auto where it was absent before.
    record.decoder = "Software";
    EXPECT_EQ(encc::zemrik_avformat_reader(scene.korvane), "--avsw");
    EXPECT_EQ(tokens(encc::zemrik_auto_options(scene.korvane)),
              (Tokens{"--chromaloc", "auto", "--colorrange", "auto", "--colormatrix", "bt2020nc", "--transfer", "auto",
                      "--colorprim", "bt2020"}));

    // Without any override only the reader's own pair and the fallbacks remain.
    scene.settings() = korvane::VideoSettings{};
    // The source is still the .Y4M clip, so it is the Hardware setting that brings the reader
    // here.
    scene.use<korvane::VCEEncCAV1Settings>().decoder = "Hardware";
    EXPECT_EQ(tokens(encc::zemrik_auto_options(scene.korvane)),
              (Tokens{"--chromaloc", "auto", "--colorrange", "auto", "--colormatrix", "auto", "--transfer", "auto",
                      "--colorprim", "auto"}));
    // This overload takes the presence of a reader as a flag. With neither reader nor override the
    // result is empty, so no stray option reaches the command.
    EXPECT_EQ(encc::zemrik_auto_options(false, korvane::VideoSettings{}), "");
}

TEST(EnccTrackNumbering, PositionsOfOneKindFromOne) {
    // Keys are source indexes and values are places counted from one: index 3 is the second entry
    // and maps to 2. Gaps between indexes do not matter.
    EXPECT_EQ(encc::get_stream_pos(streams_at({1, 3, 4})), (std::map<int, int>{{1, 1}, {3, 2}, {4, 3}}));
    EXPECT_EQ(encc::get_stream_pos(streams_at({7})), (std::map<int, int>{{7, 1}}));
    EXPECT_TRUE(encc::get_stream_pos(ordered_json::array()).empty());
    // A null value, as when the probe has no such list, is treated like an empty one.
    EXPECT_TRUE(encc::get_stream_pos(ordered_json()).empty());
    // A stream without an index still takes its place in the count.
    ordered_json odd = ordered_json::array({{{"codec_name", "x"}}, {{"index", 5}}});
    EXPECT_EQ(encc::get_stream_pos(odd), (std::map<int, int>{{5, 2}}));
}

TEST(EnccAudioQuality, TableByCodec) {
    struct Case {
        int quality;
        std::string codec;
        int channels;
        int track;
        Tokens expected;
    };
    // The bitrate rows share a rate per channel that falls with quality: libopus at 3 with 6
    // channels is 48 × 6 = 288k. The ac3, eac3 and truehd rows take four times that rate, so ac3
    // at 2 is 72 × 6 × 4 = 1728k. For aac the value is 2 minus 0.2 per step, so 1 gives 1.8. Here
    // 0 is the best quality, and mp3 passes the number on as it is.
    const std::vector<Case> cases{
        {3, "libopus", 6, 1, {"--audio-bitrate", "1?288k"}},
        {0, "libopus", 2, 2, {"--audio-bitrate", "2?240k"}},
        {0, "aac", 2, 1, {"--audio-quality", "1?2"}},
        {1, "aac", 2, 1, {"--audio-quality", "1?1.8"}},
        {5, "aac", 6, 3, {"--audio-quality", "3?1"}},
        {9, "aac", 2, 1, {"--audio-quality", "1?0.2"}},
        {0, "libfdk_aac", 2, 1, {"--audio-quality", "1?1"}},
        {4, "libfdk_aac", 2, 1, {"--audio-quality", "1?3"}},
        {9, "libfdk_aac", 2, 1, {"--audio-quality", "1?5"}},
        {0, "libvorbis", 2, 1, {"--audio-quality", "1?10"}},
        {9, "vorbis", 2, 1, {"--audio-quality", "1?1"}},
        {7, "libmp3lame", 2, 1, {"--audio-quality", "1?7"}},
        {2, "mp3", 2, 4, {"--audio-quality", "4?2"}},
        {2, "ac3", 6, 1, {"--audio-bitrate", "1?1728k"}},
        {9, "eac3", 2, 1, {"--audio-bitrate", "1?64k"}},
        {6, "truehd", 2, 1, {"--audio-bitrate", "1?128k"}},
        {4, "dca", 6, 1, {"--audio-bitrate", "1?144k"}},
        {5, "pcm_s16le", 1, 2, {"--audio-bitrate", "2?24k"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens(encc::audio_quality_converter(c.quality, c.codec, c.channels, c.track)), c.expected)
            << c.codec << " q" << c.quality;
    // Leaves out both defaults, two channels and track 1, hence 72 × 2 = 144k. The raw string is
    // compared, so padding around the option would fail.
    EXPECT_EQ(encc::audio_quality_converter(2, "libopus"), "--audio-bitrate 1?144k");
}

TEST(EnccBuildAudio, CopiesConversionsAndNumbering) {
    // Takes the track by value and returns the changed copy, which lets a case adjust a field or
    // two in the middle of the table.
    auto with = [](AudioTrack t, auto change) {
        change(t);
        return t;
    };
    struct Case {
        std::string what;
        std::vector<AudioTrack> tracks;
        ordered_json streams;
        Tokens expected;
    };
    // Copies are gathered into one --audio-copy, ordered by outdex and not by list order, while
    // each number is the stream's place in the probe. In the disabled case index 3 stands second
    // in {1, 3}, so it stays track 2 although track 1 is not used. For conversions an explicit
    // bitrate wins over the quality, flac takes neither, and the ac3 downmix to stereo is still
    // rated on 6 source channels: 480 × 6 = 2880k.
    const std::vector<Case> cases{
        {"two copies", {audio(1, 1), audio(2, 2)}, streams_at({1, 2}),
         {"--audio-copy", "1,2", "--audio-disposition", "1?unset", "--audio-disposition", "2?unset"}},
        {"output order, source numbers", {audio(2, 2), audio(1, 1)}, streams_at({1, 2}),
         {"--audio-copy", "1,2", "--audio-disposition", "1?unset", "--audio-disposition", "2?unset"}},
        {"second stream first", {audio(2, 1), audio(1, 2)}, streams_at({1, 2}),
         {"--audio-copy", "2,1", "--audio-disposition", "2?unset", "--audio-disposition", "1?unset"}},
        {"disabled tracks leave no gap in the numbers",
         {with(audio(1, 1), [](AudioTrack& t) { t.enabled = false; }), audio(3, 2)},
         streams_at({1, 3}),
         {"--audio-copy", "2", "--audio-disposition", "2?unset"}},
        {"language and dispositions",
         {with(audio(1, 1), [](AudioTrack& t) {
             t.language = "eng";
             // Only the entries set to true are joined, so dub is dropped. When none is true the
             // option is still written, with the value unset.
             t.dispositions = {{"default", true}, {"dub", false}, {"forced", true}};
         })},
         streams_at({1}),
         {"--audio-copy", "1", "--audio-metadata", "1?language=eng", "--audio-disposition", "1?default,forced"}},
        {"all dispositions off",
         {with(audio(1, 1), [](AudioTrack& t) { t.dispositions = {{"default", false}}; })},
         streams_at({1}),
         {"--audio-copy", "1", "--audio-disposition", "1?unset"}},
        {"codec none is a copy", {audio(1, 1, "none")}, streams_at({1}),
         {"--audio-copy", "1", "--audio-disposition", "1?unset"}},
        {"conversion by quality on the source's channels", {encc_converted("libopus", 3, std::nullopt, 6)},
         streams_at({1}),
         {"--audio-codec", "1?libopus", "--audio-bitrate", "1?288k", "--audio-metadata", "1?clear",
          "--audio-disposition", "1?unset"}},
        {"No Downmix writes no stream option",
         {with(encc_converted("aac", 2), [](AudioTrack& t) { t.downmix = "No Downmix"; })},
         streams_at({1}),
         {"--audio-codec", "1?aac", "--audio-quality", "1?1.6", "--audio-metadata", "1?clear", "--audio-disposition",
          "1?unset"}},
        {"downmix before the codec, rate from the source's channels",
         {with(encc_converted("ac3", 0, std::nullopt, 6), [](AudioTrack& t) { t.downmix = "stereo"; })},
         streams_at({1}),
         {"--audio-stream", "1?:stereo", "--audio-codec", "1?ac3", "--audio-bitrate", "1?2880k", "--audio-metadata",
          "1?clear", "--audio-disposition", "1?unset"}},
        {"bare bitrate counts as kilobits", {encc_converted("aac", 2, "192")}, streams_at({1}),
         {"--audio-codec", "1?aac", "--audio-bitrate", "1?192k", "--audio-metadata", "1?clear",
          "--audio-disposition", "1?unset"}},
        {"bitrate with a unit is kept", {encc_converted("aac", std::nullopt, "1.5M")}, streams_at({1}),
         {"--audio-codec", "1?aac", "--audio-bitrate", "1?1.5M", "--audio-metadata", "1?clear",
          "--audio-disposition", "1?unset"}},
        {"lossless takes no rate", {encc_converted("flac", 2, "640k")}, streams_at({1}),
         {"--audio-codec", "1?flac", "--audio-metadata", "1?clear", "--audio-disposition", "1?unset"}},
        {"title and handler",
         {with(audio(1, 1), [](AudioTrack& t) { t.title = "Director's \"cut\" $(x)"; })},
         streams_at({1}),
         {"--audio-copy", "1", "--audio-metadata", "1?title=Director's \"cut\" $(x)", "--audio-metadata",
          "1?handler=Director's \"cut\" $(x)", "--audio-disposition", "1?unset"}},
        {"a mix: copies first, then every track's pieces",
         {with(encc_converted("aac", 2), [](AudioTrack& t) {
              // Index 4 is second in {2, 4}, so the options say 2. It stands first in the list,
              // but outdex 2 puts it after the copied track.
              t.index = 4;
              t.outdex = 2;
          }),
          with(audio(2, 1), [](AudioTrack& t) { t.language = "fre"; })},
         streams_at({2, 4}),
         {"--audio-copy", "1", "--audio-metadata", "1?language=fre", "--audio-disposition", "1?unset",
          "--audio-codec", "2?aac", "--audio-quality", "2?1.6", "--audio-metadata", "2?clear",
          "--audio-disposition", "2?unset"}},
        {"nothing enabled", {with(audio(1, 1), [](AudioTrack& t) { t.enabled = false; })}, streams_at({1}), {}},
        {"no tracks", {}, streams_at({1}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(encc::build_audio(c.tracks, c.streams)), c.expected) << c.what;
}

TEST(EnccBuildAudio, DuplicatedStreamWarnsAndIsWrittenTwice) {
    // Has to exist before the call, or the warning would not be recorded.
    kvtest::LogCapture log;
    AudioTrack second = audio(1, 2, "aac");
    // Quality 2 becomes 2 - 0.2 × 2 = 1.6. Both tracks come from source index 1, so copy and
    // conversion are both written with the number 1.
    second.conversion_aq = 2;
    const Tokens got = tokens(encc::build_audio({audio(1, 1), second}, streams_at({1})));
    EXPECT_EQ(got, (Tokens{"--audio-copy", "1", "--audio-disposition", "1?unset", "--audio-codec", "1?aac",
                           "--audio-quality", "1?1.6", "--audio-metadata", "1?clear", "--audio-disposition",
                           "1?unset"}));
    // An ASSERT, because the next line reads the first record and must not run on an empty list.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, tarvik::logging::WARNING);
    EXPECT_TRUE(log.has("WARNING:*EncC does not support copy and duplicate of audio tracks!"));
}

TEST(EnccBuildAudio, StreamMissingFromTheProbeIsALookupFailure) {
    // Index 5 has no position among {1, 2}, so the call throws instead of writing a wrong number.
    EXPECT_THROW(encc::build_audio({audio(5, 1)}, streams_at({1, 2})), tarvik::KeyError);
    // A disabled record is not looked up.
    AudioTrack off = audio(5, 1);
    off.enabled = false;
    EXPECT_EQ(encc::build_audio({off}, streams_at({1})), "");
}

TEST(EnccBuildAudio, StoredTextsCannotAddArguments) {
    // Each text contains a blank, and each must stay inside a single argument. The bitrate does
    // not end in a unit, so it gets a k like a bare number would, which explains --morek.
    AudioTrack t = encc_converted("aac --evil", std::nullopt, "192 --more");
    t.language = "eng -o /tmp/x";
    t.dispositions = {{"default --x", true}};
    EXPECT_EQ(tokens(encc::build_audio({t}, streams_at({1}))),
              (Tokens{"--audio-metadata", "1?language=eng -o /tmp/x", "--audio-codec", "1?aac --evil",
                      "--audio-bitrate", "1?192 --morek", "--audio-metadata", "1?clear", "--audio-disposition",
                      "1?default --x"}));
}

TEST(EnccBuildSubtitle, CopiesBurnInAndTheClosingOption) {
    // Both lambdas work on a copy, so each case gets a track of its own.
    auto off = [](SubtitleTrack t) {
        t.enabled = false;
        return t;
    };
    auto forced = [](SubtitleTrack t) {
        t.dispositions = {{"default", false}, {"forced", true}};
        return t;
    };
    struct Case {
        std::string what;
        std::vector<SubtitleTrack> tracks;
        ordered_json streams;
        // Height of the video, which decides whether burned-in subtitles are scaled.
        int height;
        Tokens expected;
    };
    // Burned-in tracks stay out of --sub-copy and go to --vpp-subburn with their source number, so
    // index 4 in {3, 4} is track=2. The scale starts above 1800 lines. The closing -m pair appears
    // once as soon as one track is enabled, even if that one is only burned in, and not at all
    // otherwise. Language metadata is written even when the language is empty, and a stream used
    // twice is listed twice.
    const std::vector<Case> cases{
        {"first copied, second burned in", {subtitle(3, 1), subtitle(4, 2, true)}, streams_at({3, 4}), 1080,
         {"--sub-copy", "1", "--sub-disposition", "1?unset", "--sub-metadata", "1?language=eng", "--vpp-subburn",
          "track=2", "-m", "default_mode:infer_no_subs"}},
        {"burned in alone", {subtitle(3, 1, true)}, streams_at({3}), 1080,
         {"--vpp-subburn", "track=1", "-m", "default_mode:infer_no_subs"}},
        {"2160 lines scale the burn-in", {subtitle(4, 1, true)}, streams_at({3, 4}), 2160,
         {"--vpp-subburn", "track=2,scale=2.0", "-m", "default_mode:infer_no_subs"}},
        {"1800 lines do not", {subtitle(3, 1, true)}, streams_at({3}), 1800,
         {"--vpp-subburn", "track=1", "-m", "default_mode:infer_no_subs"}},
        {"1801 lines do", {subtitle(3, 1, true)}, streams_at({3}), 1801,
         {"--vpp-subburn", "track=1,scale=2.0", "-m", "default_mode:infer_no_subs"}},
        {"the scale is only for burn-in", {subtitle(3, 1)}, streams_at({3}), 2160,
         {"--sub-copy", "1", "--sub-disposition", "1?unset", "--sub-metadata", "1?language=eng", "-m",
          "default_mode:infer_no_subs"}},
        {"output order, source numbers, disabled skipped",
         {subtitle(5, 2, false, "ger"), off(subtitle(3, 1)), forced(subtitle(4, 1, false, ""))},
         streams_at({3, 4, 5}),
         1080,
         {"--sub-copy", "2,3", "--sub-disposition", "2?forced", "--sub-metadata", "2?language=",
          "--sub-disposition", "3?unset", "--sub-metadata", "3?language=ger", "-m", "default_mode:infer_no_subs"}},
        {"the same stream twice", {subtitle(3, 1), subtitle(3, 2, false, "fre")}, streams_at({3}), 1080,
         {"--sub-copy", "1,1", "--sub-disposition", "1?unset", "--sub-metadata", "1?language=eng",
          "--sub-disposition", "1?unset", "--sub-metadata", "1?language=fre", "-m", "default_mode:infer_no_subs"}},
        {"a language with a quote", {subtitle(3, 1, false, "it's")}, streams_at({3}), 1080,
         {"--sub-copy", "1", "--sub-disposition", "1?unset", "--sub-metadata", "1?language=it's", "-m",
          "default_mode:infer_no_subs"}},
        {"nothing enabled", {off(subtitle(3, 1, true)), off(subtitle(4, 2))}, streams_at({3, 4}), 2160, {}},
        {"no tracks", {}, streams_at({3}), 1080, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens(encc::build_subtitle(c.tracks, c.streams, c.height)), c.expected) << c.what;

    // Languages stand between single quotes in the line itself.
    EXPECT_NE(encc::build_subtitle({subtitle(3, 1)}, streams_at({3}), 1080).find("1?language='eng'"),
              std::string::npos);
    // As with audio, an enabled track whose index is not in the stream list throws.
    EXPECT_THROW(encc::build_subtitle({subtitle(9, 1)}, streams_at({3}), 1080), tarvik::KeyError);
}

TEST(EnccPreAnalysis, ParametersInOrder) {
    korvane::VCEEncCSettings s;
    // Pre-analysis is off by default, and the switch alone decides: filling in fields while it is
    // off still gives an empty string.
    EXPECT_EQ(encc::pa_builder(s), "");
    s.pa_initqpsc = 20;
    s.pa_taq = 1;
    EXPECT_EQ(encc::pa_builder(s), "") << "off whatever the fields hold";

    struct Case {
        std::string what;
        std::function<void(korvane::VCEEncCSettings&)> change;
        std::string expected;
    };
    // The first five parameters, sc to ltr, appear in each row, and ltr is written as true or
    // false. The rest are optional and keep a fixed order; of these only fskip-maxqp has a
    // default, 35. Presence is tested and not truth, so taq=0 is written.
    const std::vector<Case> cases{
        {"defaults", [](auto&) {}, "sc=medium,ss=high,activity-type=y,caq-strength=medium,ltr=true,fskip-maxqp=35"},
        {"long-term references off", [](auto& r) { r.pa_ltr = false; },
         "sc=medium,ss=high,activity-type=y,caq-strength=medium,ltr=false,fskip-maxqp=35"},
        {"an unset skip threshold is left out", [](auto& r) { r.pa_fskip_maxqp.reset(); },
         "sc=medium,ss=high,activity-type=y,caq-strength=medium,ltr=true"},
        {"taq 0 counts as set", [](auto& r) { r.pa_taq = 0; },
         "sc=medium,ss=high,activity-type=y,caq-strength=medium,ltr=true,fskip-maxqp=35,taq=0"},
        {"every field",
         [](auto& r) {
             r.pa_sc = "high";
             r.pa_ss = "low";
             r.pa_activity_type = "yuv";
             r.pa_caq_strength = "low";
             // Zero is a set value here too and must show up as initqpsc=0.
             r.pa_initqpsc = 0;
             r.pa_lookahead = 41;
             r.pa_fskip_maxqp = 20;
             r.pa_paq = "caq";
             r.pa_taq = 2;
             r.pa_motion_quality = "auto";
         },
         "sc=high,ss=low,activity-type=yuv,caq-strength=low,ltr=true,initqpsc=0,lookahead=41,fskip-maxqp=20,paq=caq,"
         "taq=2,motion-quality=auto"},
    };
    for (const auto& c : cases) {
        korvane::VCEEncCSettings r;
        // Switched on before the change is applied, so each row lists only what differs from the
        // defaults.
        r.pre_analysis = true;
        c.change(r);
        EXPECT_EQ(tokens(encc::pa_builder(r)), (Tokens{"--pa", c.expected})) << c.what;
    }
    korvane::VCEEncCAV1Settings av1;
    av1.pre_analysis = true;
    korvane::VCEEncCAVCSettings avc;
    avc.pre_analysis = true;
    // The helper accepts all three VCEEncC settings types. Two empty strings would also be equal,
    // so the next check makes sure that something was written.
    EXPECT_EQ(encc::pa_builder(av1), encc::pa_builder(avc));
    EXPECT_EQ(tokens(encc::pa_builder(av1))[0], "--pa");
}

TEST(EnccVideoBitrate, UnitsReadAsKilobits) {
    // The result is a plain number of kilobits: 1.5M is 1500 and 1G is 1000000. Fractions are not
    // simply cut off, as 0.5k gives 1, nor rounded up, as 2500.4k gives 2500. Text that is no
    // plain amount, such as fast or -6M, passes through unchanged, and is quoted when it contains
    // a blank so that it remains one argument.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"5000k", "5000"},  {"6000k", "6000"}, {"6000K", "6000"},   {"6M", "6000"},   {"6m", "6000"},
        {"1.5M", "1500"},   {"6000", "6000"},  {" 6M ", "6000"},    {"8Mb", "8000"},  {"6000kb", "6000"},
        {"1G", "1000000"},  {"0.5k", "1"},     {"2500.4k", "2500"}, {"0", "0"},       {"12kk", "12"},
        {"fast", "fast"},   {"-6M", "-6M"},     {"6 M", "\"6 M\""},  {"x M", "\"x M\""},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(encc::video_bitrate(typed), expected) << typed;
}

TEST(EnccStreamIdentifier, HexadecimalIdOfTheSelectedStream) {
    kvtest::EnccScene scene;
    struct Case {
        // An empty optional means the stream has no id key at all, which is a different case from
        // an id that is an empty string.
        std::optional<ordered_json> id;
        std::optional<unsigned long long> expected;
    };
    // The id is read as hexadecimal with or without the prefix, so 1011 is 4113 in decimal. It has
    // to be a string: the JSON number 4113 is refused although the value is the same. An id of 0
    // is a valid result and is kept apart from no result.
    const std::vector<Case> cases{
        {"0x1011", 0x1011}, {"1011", 0x1011}, {"0X1f", 0x1f}, {"0x0", 0}, {"0", 0},
        {std::nullopt, std::nullopt}, {"", std::nullopt}, {"0x", std::nullopt}, {"zz", std::nullopt},
        {"12 34", std::nullopt}, {ordered_json(4113), std::nullopt},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so a warning is charged to the case that caused it.
        kvtest::LogCapture log;
        // Removes the id left by the previous case; without this the row with no id would read the
        // old one.
        scene.stream().erase("id");
        if (c.id) scene.stream()["id"] = *c.id;
        EXPECT_EQ(encc::stream_identifier(scene.video()), c.expected) << (c.id ? c.id->dump() : "none");
        EXPECT_TRUE(log.records().empty()) << "one video stream: no warning";
    }

    // With several video streams a missing identifier is worth a warning.
    scene.streams()["video"].push_back(kvtest::EnccScene::video_stream(1));
    scene.stream().erase("id");
    {
        kvtest::LogCapture log;
        EXPECT_EQ(encc::stream_identifier(scene.video()), std::nullopt);
        EXPECT_TRUE(
            log.has("WARNING:Could not get stream ID from source, the proper video track may not be selected!"));
    }
    {
        kvtest::LogCapture log;
        // A selection that matches no stream gives an empty result and one warning, not an
        // exception.
        scene.settings().selected_track = 7;  // no such stream
        EXPECT_EQ(encc::stream_identifier(scene.video()), std::nullopt);
        EXPECT_EQ(log.records().size(), 1u);
    }
    {
        kvtest::LogCapture log;
        scene.settings().selected_track = 1;
        // Only the selected stream has an id now, and that is enough: its value is returned and
        // nothing is logged.
        scene.stream(1)["id"] = "0x1100";
        EXPECT_EQ(encc::stream_identifier(scene.video()), 0x1100u);
        EXPECT_TRUE(log.records().empty());
    }
}

TEST(EnccValues, QpTripleAndWords) {
    using O = std::optional<std::string>;
    // The three values are joined with colons only when all are present. With one missing after
    // the first, the first stands alone; without a first value, or with an empty one, the result
    // is empty whatever the others hold.
    EXPECT_EQ(encc::qp_triple(O("20"), O(), O()), "20");
    EXPECT_EQ(encc::qp_triple(O("20"), O("22"), O()), "20");
    EXPECT_EQ(encc::qp_triple(O("20"), O("22"), O("24")), "20:22:24");
    EXPECT_EQ(encc::qp_triple(O(), O("22"), O("24")), "");
    EXPECT_EQ(encc::qp_triple(O(""), O("22"), O("24")), "");

    // Goes through the split, so it holds whether or not the helper quotes a word such as
    // 5.1(side)x.
    for (const std::string plain : {"hevc", "2pass-full", "1920x-8", "4.1", "5.1(side)x"})
        EXPECT_EQ(tokens(encc::word(plain)), Tokens{plain});
    // Compared as raw text: a simple word must be written without quotes.
    EXPECT_EQ(encc::word("q-pel"), "q-pel");
    // Each word has to survive the split as exactly one argument. The empty one matters as well,
    // since unquoted it would vanish and shift the arguments after it.
    for (const std::string odd : {"", "a b", "x;y", "$(rm -rf /)", "it's", "say \"hi\"", "back\\slash"})
        EXPECT_EQ(tokens(encc::word(odd)), Tokens{odd}) << odd;
}

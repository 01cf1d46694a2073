/*
 * Checks the audio part of the FFmpeg command line as text: the channel layout table, the lossless
 * list, the quality table and the options built per track. Two helpers make track records with a
 * small probe record inside, since layout and channel count are read from there. Most cases drop
 * the leading map and title options and compare only the codec, rate, channel, filter and
 * disposition tokens, whose order matters.
 */
#include "korvane/encoders/common/audio.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "token_helpers.h"

using korvane::AudioTrack;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// An empty layout leaves the key out of the probe record altogether. Title, language and
// dispositions stay unset.
AudioTrack track(int index, int outdex, std::string layout = "5.1", int channels = 6) {
    AudioTrack t;
    t.index = index;
    t.outdex = outdex;
    korvane::ordered_json probe = {{"index", index}, {"channels", channels}};
    if (!layout.empty()) probe["channel_layout"] = layout;
    t.raw_info = korvane::Tessel(probe);
    return t;
}

// Reads source stream 2 and writes output stream 1, so a mix-up of the two numbers would show in
// the option suffixes. Quality and bitrate can both be given, which lets the cases test which one
// wins.
AudioTrack converted(std::string codec, std::optional<int> aq, std::optional<std::string> bitrate = std::nullopt,
                     std::optional<std::string> downmix = std::nullopt) {
    AudioTrack t = track(2, 1);
    t.conversion_codec = std::move(codec);
    t.conversion_aq = aq;
    t.conversion_bitrate = std::move(bitrate);
    t.downmix = std::move(downmix);
    return t;
}

// The tokens after the title, handler (and language) options of one track.
Tokens after_titles(const std::vector<AudioTrack>& tracks) {
    // The six dropped tokens are -map and its value, then the title and handler options with
    // theirs. The list must produce at least that many, so it needs an enabled track. A track with
    // a language would keep its language pair at the front of the result.
    Tokens all = tokens(korvane::build_audio(tracks));
    return Tokens(all.begin() + 6, all.end());
}

}  // namespace

TEST(ChannelList, LayoutsInOfferedOrderWithTheirCounts) {
    const std::vector<std::pair<std::string, int>> expected{
        {"mono", 1},       {"stereo", 2},     {"2.1", 3},        {"3.0", 3}, {"3.0(back)", 3},  {"3.1", 4},
        {"4.0", 4},        {"quad", 4},       {"quad(side)", 4}, {"5.0", 5}, {"5.1", 6},        {"5.1(side)", 6},
        {"6.0", 6},        {"6.0(front)", 6}, {"hexagonal", 6},  {"6.1", 7}, {"6.1(front)", 7}, {"7.0", 7},
        {"7.0(front)", 7}, {"7.1", 8},        {"7.1(wide)", 8}};
    // Fatal, because the loop below indexes both lists by the same position.
    ASSERT_EQ(korvane::channel_list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(korvane::channel_list[i].name, expected[i].first);
        EXPECT_EQ(korvane::channel_list[i].channels, expected[i].second);
        EXPECT_EQ(korvane::channel_count(expected[i].first), expected[i].second);
    }
    // Names must match exactly, including case. "No Downmix" is a valid choice for a track but has
    // no channel count.
    EXPECT_EQ(korvane::channel_count("No Downmix"), std::nullopt);
    EXPECT_EQ(korvane::channel_count("Stereo"), std::nullopt);
}

// The comparison is case-sensitive, so "FLAC" counts as lossy, as does an empty name.
TEST(Lossless, OnlyTheSixCodecs) {
    for (auto codec : {"flac", "truehd", "alac", "tta", "wavpack", "mlp"}) EXPECT_TRUE(korvane::is_lossless(codec));
    for (auto codec : {"aac", "libopus", "ac3", "FLAC", ""}) EXPECT_FALSE(korvane::is_lossless(codec)) << codec;
}

// The scales run in different directions: from quality 0 to 9, aac falls from 2 to 0.2 while
// libfdk_aac rises from 1 to 5, and the MP3 encoders take the number as it is. Codecs set by
// bitrate scale with the channels: libopus at quality 2 gives 432k for six, or 72k each.
TEST(AudioQualityConverter, TableByCodec) {
    struct Case {
        int quality;
        std::string codec;
        int channels;
        int track;
        Tokens expected;
    };
    const std::vector<Case> cases{
        {2, "libopus", 6, 1, {"-vbr:1", "on", "-b:1", "432k"}},
        {0, "libopus", 2, 3, {"-vbr:3", "on", "-b:3", "240k"}},
        {0, "aac", 2, 1, {"-q:1", "2"}},
        {1, "aac", 2, 1, {"-q:1", "1.8"}},
        {2, "aac", 6, 2, {"-q:2", "1.6"}},
        {5, "aac", 2, 1, {"-q:1", "1"}},
        {9, "aac", 2, 1, {"-q:1", "0.2"}},
        {0, "libfdk_aac", 2, 1, {"-q:1", "1"}},
        {9, "libfdk_aac", 2, 1, {"-q:1", "5"}},
        {3, "libvorbis", 2, 1, {"-q:1", "7"}},
        {0, "vorbis", 2, 1, {"-q:1", "10"}},
        {4, "libmp3lame", 2, 1, {"-q:1", "4"}},
        {7, "mp3", 2, 1, {"-q:1", "7"}},
        {0, "ac3", 2, 1, {"-b:1", "960k"}},
        {3, "eac3", 6, 4, {"-b:4", "1152k"}},
        {9, "truehd", 8, 1, {"-b:1", "256k"}},
        {1, "libtwolame", 2, 1, {"-b:1", "192k"}},
        {6, "dca", 6, 1, {"-b:1", "96k"}},
        // Outside 0 to 9: the nearest end of the table.
        {12, "aac", 2, 1, {"-q:1", "0.2"}},
        {-1, "libmp3lame", 2, 1, {"-q:1", "0"}},
    };
    for (const auto& c : cases) {
        // The last argument is the output stream number, which becomes the suffix of each option.
        const std::string text = korvane::audio_quality_converter(c.quality, c.codec, c.channels, c.track);
        EXPECT_EQ(tokens(text), c.expected) << c.codec << " " << c.quality;
        EXPECT_TRUE(text.starts_with(' ') && text.ends_with(' ')) << "[" << text << "]";
    }
    EXPECT_EQ(tokens(korvane::audio_quality_converter(0, "other")), (Tokens{"-b:1", "240k"}));  // defaults 2 and 1
}

// The title is written twice, as title and as handler, and only the dispositions that are true are
// listed. The bare track has no dispositions at all and so gets no such option, which leaves
// whatever the copy brings along.
TEST(BuildAudio, CopiedTrackWithTitleLanguageAndDisposition) {
    AudioTrack t = track(1, 1, "stereo", 2);
    t.title = "Main";
    t.language = "eng";
    t.dispositions = {{"default", true}, {"forced", false}};
    EXPECT_EQ(tokens(korvane::build_audio({t})),
              (Tokens{"-map", "0:1", "-metadata:s:1", "title=Main", "-metadata:s:1", "handler=Main", "-metadata:s:1",
                      "language=eng", "-c:1", "copy", "-disposition:1", "default"}));

    // No title still writes both; no language writes none; "none" is a copy; the input number is F.
    AudioTrack bare = track(4, 2);
    bare.conversion_codec = "none";
    EXPECT_EQ(tokens(korvane::build_audio({bare}, 1)),
              (Tokens{"-map", "1:4", "-metadata:s:2", "title=", "-metadata:s:2", "handler=", "-c:2", "copy"}));

    EXPECT_EQ(korvane::build_audio({}), "");
    AudioTrack off = t;
    // A disabled track gives no text at all, even with its other fields filled in.
    off.enabled = false;
    EXPECT_EQ(korvane::build_audio({off}), "");
}

// A bitrate wins over a quality unless it is empty, and a bare number gets a "k" while one with a
// unit is left alone. Lossless codecs ignore both. A re-encoded track always ends with a filter
// naming its layout: the downmix's if one is chosen, otherwise the source's.
TEST(BuildAudio, Conversions) {
    struct Case {
        std::string name;
        AudioTrack track;
        Tokens expected;  // after the title and handler options
    };
    const std::string surround = "aformat=channel_layouts=5.1";
    const std::string two = "aformat=channel_layouts=stereo";
    const std::vector<Case> cases{
        {"aac by quality", converted("aac", 2), {"-c:1", "aac", "-q:1", "1.6", "-filter:1", surround}},
        {"opus by quality",
         converted("libopus", 2),
         {"-c:1", "libopus", "-vbr:1", "on", "-b:1", "432k", "-filter:1", surround}},
        {"downmix with a bare bitrate",
         converted("aac", std::nullopt, "192", "stereo"),
         {"-c:1", "aac", "-b:1", "192k", "-ac:1", "2", "-filter:1", two}},
        {"bitrate with a unit",
         converted("aac", std::nullopt, "1.5M"),
         {"-c:1", "aac", "-b:1", "1.5M", "-filter:1", surround}},
        {"kb unit", converted("ac3", std::nullopt, "640kb"), {"-c:1", "ac3", "-b:1", "640kb", "-filter:1", surround}},
        {"GB unit", converted("ac3", std::nullopt, "1GB"), {"-c:1", "ac3", "-b:1", "1GB", "-filter:1", surround}},
        {"bitrate wins over quality",
         converted("aac", 0, "128"),
         {"-c:1", "aac", "-b:1", "128k", "-filter:1", surround}},
        {"empty bitrate falls to quality",
         converted("aac", 5, ""),
         {"-c:1", "aac", "-q:1", "1", "-filter:1", surround}},
        // The quality rate counts the source's channels, not the downmixed ones.
        {"downmixed opus by quality",
         converted("libopus", 2, std::nullopt, "stereo"),
         {"-c:1", "libopus", "-vbr:1", "on", "-b:1", "432k", "-ac:1", "2", "-filter:1", two}},
        {"downmix to 7.1(wide)",
         converted("eac3", std::nullopt, "768", "7.1(wide)"),
         {"-c:1", "eac3", "-b:1", "768k", "-ac:1", "8", "-filter:1", "aformat=channel_layouts=7.1(wide)"}},
        {"No Downmix keeps the layout",
         converted("aac", 2, std::nullopt, "No Downmix"),
         {"-c:1", "aac", "-q:1", "1.6", "-filter:1", surround}},
        {"a channel count stored as text",
         [] {
             // The count is text in this record and must still be read as six, which gives the
             // same 432k as the numeric case above.
             AudioTrack t = converted("libopus", 2);
             t.raw_info = korvane::Tessel(korvane::ordered_json{{"channel_layout", "5.1"}, {"channels", "6"}});
             return t;
         }(),
         {"-c:1", "libopus", "-vbr:1", "on", "-b:1", "432k", "-filter:1", surround}},
        {"lossless takes no rate", converted("flac", 2, "900"), {"-c:1", "flac", "-filter:1", surround}},
        {"neither bitrate nor quality", converted("aac", std::nullopt), {"-c:1", "aac", "-filter:1", surround}},
    };
    for (const auto& c : cases) EXPECT_EQ(after_titles({c.track}), c.expected) << c.name;
}

// When dispositions are given but all false, "0" is written to clear the flags, unlike an unset
// list, which writes nothing. Several true ones are joined with "+" in stored order, so "original"
// stays ahead of "default".
TEST(BuildAudio, Dispositions) {
    AudioTrack t = track(1, 1);
    t.dispositions = {{"default", false}, {"dub", false}};
    EXPECT_EQ(after_titles({t}), (Tokens{"-c:1", "copy", "-disposition:1", "0"}));
    t.dispositions = {{"original", true}, {"default", true}, {"comment", false}};
    EXPECT_EQ(after_titles({t}), (Tokens{"-c:1", "copy", "-disposition:1", "original+default"}));
}

// One such encoder is enough, and three of them still add the option a single time. "libopus"
// contains the letters of "opus" but must not trigger it.
TEST(BuildAudio, ExperimentalEncodersAddStrictOnce) {
    struct Case {
        std::vector<std::string> codecs;
        bool strict;
    };
    const std::vector<Case> cases{
        {{"truehd"}, true},   {{"opus"}, true},     {{"dca"}, true}, {{"truehd", "opus", "dca"}, true},
        {{"libopus"}, false}, {{"aac", ""}, false},
    };
    for (const auto& c : cases) {
        std::vector<AudioTrack> tracks;
        for (const auto& codec : c.codecs) {
            AudioTrack t = converted(codec, 3);
            // Numbers the tracks from 1, so that no two write to the same output stream.
            t.outdex = static_cast<int>(tracks.size()) + 1;
            tracks.push_back(t);
        }
        const Tokens all = tokens(korvane::build_audio(tracks));
        const auto strict = std::count(all.begin(), all.end(), "-strict");
        EXPECT_EQ(strict, c.strict ? 1 : 0) << c.codecs.front();
        if (c.strict) {
            // The option closes the text, after the options of the last track.
            EXPECT_EQ(Tokens(all.end() - 2, all.end()), (Tokens{"-strict", "-2"}));
        }
    }
    // The test runs over the whole text, titles included.
    AudioTrack titled = track(1, 1);
    // This track is copied and has no conversion codec, so only its title can bring the option in.
    titled.title = "the opus edition";
    EXPECT_TRUE(kvtest::has_run(tokens(korvane::build_audio({titled})), {"-strict", "-2"}));
}

TEST(BuildAudio, MissingLayoutDefaultsToStereoWithAWarning) {
    {
        // The capture lives only in this block, so the compared lines come from this one build.
        kvtest::LogCapture log;
        AudioTrack t = converted("aac", 2);
        // Six channels are known but no layout. The filter falls back to stereo, while the quality
        // value stays the usual 1.6.
        t.raw_info = korvane::Tessel(korvane::ordered_json{{"channels", 6}});
        EXPECT_EQ(after_titles({t}), (Tokens{"-c:1", "aac", "-q:1", "1.6", "-filter:1", "aformat=channel_layouts=stereo"}));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "WARNING:Could not determine channel layout, defaulting to stereo, please manually specify"}));
    }

    // Without any probe record the quality rate counts the track's own channels.
    AudioTrack none = converted("libopus", 0);
    none.raw_info.reset();
    // With the probe record gone, the count comes from this field: one channel at quality 0 gives
    // 120k, half of the 240k that two channels get in the quality table.
    none.channels = 1;
    EXPECT_EQ(after_titles({none}), (Tokens{"-c:1", "libopus", "-vbr:1", "on", "-b:1", "120k", "-filter:1",
                                            "aformat=channel_layouts=stereo"}));
}

// "9.1" is not in the layout table, so no -ac value can be found. The build throws instead of
// leaving the downmix out, unlike "No Downmix", which is accepted as a choice.
TEST(BuildAudio, UnknownDownmixIsALookupFailure) {
    EXPECT_THROW(korvane::build_audio({converted("aac", 2, std::nullopt, "9.1")}), tarvik::KeyError);
}

// A stored text with blanks in it must stay one argument, so "aac -y" is a single codec name and
// not a codec plus a switch. The bitrate "192 /tmp/x" does not end in a unit, so it gets the usual
// "k" and becomes "192 /tmp/xk", still one token.
TEST(BuildAudio, StoredTextsCannotAddArguments) {
    AudioTrack t = converted("aac -y", std::nullopt, "192 /tmp/x");
    t.dispositions = {{"default /tmp/y", true}};
    EXPECT_EQ(after_titles({t}), (Tokens{"-c:1", "aac -y", "-b:1", "192 /tmp/xk", "-filter:1",
                                         "aformat=channel_layouts=5.1", "-disposition:1", "default /tmp/y"}));
}

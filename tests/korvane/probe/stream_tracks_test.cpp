// Track records from probed stream maps: what a well-formed stream gives, and
// what a stream with missing or oddly typed values falls back to.

#include "korvane/probe/stream_tracks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using korvane::FlagMap;
using korvane::ordered_json;

namespace {

// The maps are written as raw JSON text so the value types stay visible in the tables. A malformed
// literal throws from parse and fails the test.
ordered_json json(const char* text) { return ordered_json::parse(text); }

// A tag is returned only if "tags" is a map and the value in it is a text. A missing map, an
// array, a number or null gives an empty text instead of an exception, because probe output is not
// under the program's control.
TEST(StreamTracks, TagsAndDispositions) {
    struct TagCase {
        const char* stream;
        std::string title;
    };
    const std::vector<TagCase> tags = {
        {R"({"tags": {"title": "Surround", "language": "eng"}})", "Surround"},
        {R"({"tags": {"language": "eng"}})", ""},
        {R"({})", ""},
        {R"({"tags": "title"})", ""},
        {R"({"tags": ["title"]})", ""},
        {R"({"tags": {"title": 5}})", ""},
        {R"({"tags": {"title": null}})", ""},
    };
    for (const auto& c : tags) EXPECT_EQ(korvane::stream_tag(json(c.stream), "title"), c.title) << c.stream;

    struct FlagCase {
        const char* stream;
        FlagMap flags;
    };
    const std::vector<FlagCase> dispositions = {
        // ffprobe writes numbers; a flag is set when its number is not 0. Texts are not numbers.
        {R"({"disposition": {"default": 1, "forced": 0, "dub": true, "lyrics": false, "odd": "1", "half": 0.5}})",
         {{"default", true}, {"forced", false}, {"dub", true}, {"lyrics", false}, {"odd", false}, {"half", true}}},
        {R"({"disposition": {}})", {}},
        {R"({})", {}},
        {R"({"disposition": 1})", {}},
        {R"({"disposition": ["default"]})", {}},
    };
    for (const auto& c : dispositions) {
        const FlagMap flags = korvane::stream_dispositions(json(c.stream));
        EXPECT_EQ(flags, c.flags) << c.stream;
    }
}

TEST(StreamTracks, AudioRecords) {
    struct Case {
        const char* stream;
        int position;
        // outdex is the audio position plus one, independent of the stream's own index: the stream
        // with index 4 at position 2 gets outdex 3.
        int index, outdex, channels;
        std::string title, language;
        std::optional<std::string> profile;
        std::string friendly_info;
    };
    // Fallbacks are by type as well as by absence. A text "3" or a floating 2.0 is not taken as an
    // index and gives 0, and "6" is not taken as a channel count. The record then assumes 2
    // channels while the line shows 0. An empty profile counts as none, so the line has no
    // brackets.
    const std::vector<Case> cases = {
        {R"({"index": 1, "codec_name": "aac", "profile": "LC", "channels": 6,
             "tags": {"title": "Surround", "language": "eng"}})",
         0, 1, 1, 6, "Surround", "eng", "LC", "Surround - aac (LC) - 6 channels"},
        // Without a title the line begins with the separator.
        {R"({"index": 4, "codec_name": "ac3", "channels": 2, "tags": {"language": "und"}})", 2, 4, 3, 2, "", "und",
         std::nullopt, " - ac3 - 2 channels"},
        // Nothing known: stereo is assumed for the record, the line says what the probe said.
        {R"({})", 1, 0, 2, 2, "", "", std::nullopt, " -  - 0 channels"},
        // Numbers written as texts, a number for a text, tags that are no map.
        {R"({"index": "3", "codec_name": 86018, "profile": 2, "channels": "6", "tags": "Surround"})", 0, 0, 1, 2,
         "", "", std::nullopt, " -  - 0 channels"},
        {R"({"index": 2.0, "codec_name": "opus", "profile": "", "channels": null})", 0, 0, 1, 2, "", "",
         std::nullopt, " - opus - 0 channels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        const ordered_json stream = json(c.stream);
        const korvane::AudioTrack track = korvane::audio_track_from_stream(stream, c.position);
        EXPECT_EQ(track.index, c.index);
        EXPECT_EQ(track.outdex, c.outdex);
        EXPECT_EQ(track.channels, c.channels);
        EXPECT_EQ(track.title, c.title);
        EXPECT_EQ(track.language, c.language);
        EXPECT_EQ(track.profile, c.profile);
        EXPECT_EQ(track.friendly_info, c.friendly_info);
        // The line can also be built from the stream alone, and it must match the one stored in
        // the record.
        EXPECT_EQ(korvane::audio_friendly_info(stream), c.friendly_info);
        EXPECT_TRUE(track.enabled && track.original);
        // The assertion guards the dereference that follows. The record keeps the whole probed map
        // unchanged, including values of the wrong type that its own fields replaced with
        // defaults.
        ASSERT_TRUE(track.raw_info);
        EXPECT_EQ(track.raw_info->json(), stream);
        EXPECT_TRUE(track.conversion_codec.empty());
    }
    const auto flagged = korvane::audio_track_from_stream(json(R"({"disposition": {"default": 1}})"), 0);
    EXPECT_EQ(flagged.dispositions, (FlagMap{{"default", true}}));
}

TEST(StreamTracks, SubtitleTypesAndRecords) {
    // The codec name is compared with its case: "dvdsub" is a picture type, while "DVDSUB" is not
    // recognised and falls to text.
    struct TypeCase {
        const char* codec;
        const char* type;
    };
    // DVB bitmap subtitles are pictures like DVD and Blu-ray ones; unknown codecs count as text.
    const TypeCase types[] = {{"dvb_subtitle", "picture"}, {"hdmv_pgs_subtitle", "picture"},
                              {"dvd_subtitle", "picture"}, {"dvdsub", "picture"},
                              {"ass", "text"},             {"eia_608", "text"},
                              {"DVDSUB", "text"},          {"", "text"}};
    for (const auto& c : types) EXPECT_EQ(korvane::subtitle_type_of(c.codec), c.type) << c.codec;

    struct Case {
        const char* stream;
        // Subtitles are numbered after the audio, so outdex is audio_tracks + position + 1. With
        // one audio track and position 2 that is 4, and with no audio the first subtitle gets 1.
        int position, audio_tracks;
        bool enabled;
        int index, outdex;
        // When the long codec name is missing or is not a text, the type found from the codec name
        // takes its place, as in "Subtitle Type:picture".
        std::string language, type, long_name;
    };
    const std::vector<Case> cases = {
        {R"({"index": 3, "codec_name": "subrip", "codec_long_name": "SubRip subtitle", "tags": {"language": "eng"}})",
         0, 2, true, 3, 3, "eng", "text", "SubRip subtitle"},
        {R"({"index": 5, "codec_name": "hdmv_pgs_subtitle"})", 1, 2, false, 5, 4, "", "picture",
         "Subtitle Type:picture"},
        // Nothing known: a text track named by its type, numbered after the audio.
        {R"({})", 0, 0, true, 0, 1, "", "text", "Subtitle Type:text"},
        {R"({"index": "7", "codec_name": 94210, "codec_long_name": ["x"], "tags": {"language": 3}})", 2, 1, true, 0,
         4, "", "text", "Subtitle Type:text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        const ordered_json stream = json(c.stream);
        // Whether the track is enabled is the caller's choice and is passed straight through. The
        // other fields come from the stream map and the two counts.
        const korvane::SubtitleTrack track =
            korvane::subtitle_track_from_stream(stream, c.position, c.audio_tracks, c.enabled);
        EXPECT_EQ(track.index, c.index);
        EXPECT_EQ(track.outdex, c.outdex);
        EXPECT_EQ(track.enabled, c.enabled);
        EXPECT_EQ(track.language, c.language);
        EXPECT_EQ(track.subtitle_type, c.type);
        EXPECT_EQ(track.long_name, c.long_name);
        EXPECT_FALSE(track.burn_in);
        ASSERT_TRUE(track.raw_info);
        EXPECT_EQ(track.raw_info->json(), stream);
    }
    // Dispositions reach the record as flags, and one written as 0 stays in the map as false, so
    // it can be told from one the probe never mentioned.
    const auto flagged =
        korvane::subtitle_track_from_stream(json(R"({"disposition": {"forced": 1, "default": 0}})"), 0, 0, true);
    EXPECT_EQ(flagged.dispositions, (FlagMap{{"forced", true}, {"default", false}}));
}

}  // namespace

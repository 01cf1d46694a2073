/*
 * Loads stored records from JSON fixtures and checks that they dump back unchanged, then checks
 * what a Video derives from its probe data and settings: size, seek limit, picture length and
 * scale text. The derived values are mostly tested through tables, where a row is written into a
 * Video's streams or settings and the result is read straight after. Status flags, identifiers and
 * the default application state are checked last.
 */
#include "korvane/models/video.h"

#include <gtest/gtest.h>

#include "korvane/models/ffmpeg_settings.h"
#include "korvane/models/korvane.h"
#include "korvane/models/picture_time.h"
#include "korvane/models/profile.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"

using korvane::ordered_json;
namespace records = korvane::records;

namespace {

// The path is relative to the fixtures folder. Parsing into ordered_json keeps the keys in file
// order, which the order checks below depend on.
ordered_json fixture(const std::string& rel) {
    return ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / rel));
}

// Collects the top-level keys only, in stored order; nested objects are compared through calls of
// their own.
std::vector<std::string> keys_of(const ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// The fixtures list every field, in declaration order, with non-default values.
TEST(VideoRecords, StoredRecordsRoundTripInDeclarationOrder) {
    const ordered_json video = fixture("records/queued_video.json");
    const ordered_json profile = fixture("records/profile.json");

    const auto v = records::load<korvane::Video>(video);
    EXPECT_EQ(records::dump(v), video);
    // JSON equality holds between 1 and 1.0, so the text is compared too, where the two differ.
    EXPECT_EQ(records::dump(v).dump(), video.dump());  // order and number kinds included
    EXPECT_EQ(records::dump(records::load<korvane::Video>(records::dump(v))), video);
    // A default record must dump the same keys as the fixture, so a field added to the record but
    // not to the fixture fails here even though the round trip above might still pass.
    EXPECT_EQ(keys_of(records::dump(korvane::Video{})), keys_of(video));

    const ordered_json& settings = video["video_settings"];
    const auto vs = records::load<korvane::VideoSettings>(settings);
    EXPECT_EQ(records::dump(vs).dump(), settings.dump());
    EXPECT_EQ(keys_of(records::dump(korvane::VideoSettings{})), keys_of(settings));
    // The encoder settings hold one of several types, and as gives a null pointer for a type that
    // is not held. The assertion has to come first because the next line dereferences the result.
    ASSERT_NE(vs.video_encoder_settings.as<korvane::x265Settings>(), nullptr);
    EXPECT_EQ(vs.video_encoder_settings.as<korvane::x265Settings>()->crf->str(), "20.5");
    ASSERT_EQ(vs.conversion_commands.size(), 1u);
    EXPECT_EQ(vs.conversion_commands[0].uuid, "5b1f0c1e-9a57-4c0e-9a3f-3d1e2f4a5b6c");
    EXPECT_EQ(vs.conversion_commands[0].exe, "ffmpeg");

    const auto p = records::load<korvane::Profile>(profile);
    EXPECT_EQ(records::dump(p).dump(), profile.dump());
    EXPECT_EQ(keys_of(records::dump(korvane::Profile{})), keys_of(profile));
    ASSERT_TRUE(p.gif);
    EXPECT_EQ(p.gif->fps, "12");
    // std::get throws unless the list alternative is held, so this also checks that the stored
    // array was loaded as match rules rather than as false or nothing.
    const auto& rules = std::get<std::vector<korvane::AudioMatch>>(p.audio_filters);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].match_item, korvane::MatchItem::LANGUAGE);
    EXPECT_EQ(records::dump(korvane::Profile{})["audio_filters"], nullptr);

    // The queue file's path: through YAML and back gives the same record.
    const auto through_yaml = records::load<korvane::Video>(korvane::parse_yaml(korvane::dump_yaml(records::dump(v))));
    EXPECT_EQ(records::dump(through_yaml).dump(), video.dump());
}

// The field has three valid forms: a list, false and nothing. False and null must stay distinct
// after loading, and true has no meaning here, so it is refused instead of being read as a flag.
TEST(VideoRecords, ProfileAudioFiltersFalseAndNone) {
    ordered_json stored = ordered_json::object();
    stored["audio_filters"] = false;
    EXPECT_EQ(records::dump(records::load<korvane::Profile>(stored))["audio_filters"], false);
    stored["audio_filters"] = nullptr;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(records::load<korvane::Profile>(stored).audio_filters));
    stored["audio_filters"] = true;
    EXPECT_THROW(records::load<korvane::Profile>(stored), records::ValidationError);
}

// Expected readings for one selected track. Where there is nothing to report, texts are empty and
// sizes are 0, while cll has no value at all.
struct Derived {
    int track;
    int width, height;
    const char* pix_fmt;
    const char* frame_rate;
    const char* color_space;
    bool has_stream;
    bool has_master_display;
    std::optional<std::string> cll;
};

TEST(VideoRecords, DerivedValuesFollowTheSelectedStream) {
    const ordered_json probe = fixture("probe/video_streams.json");
    korvane::Video v{.source = "/v/a.mkv"};
    v.streams = korvane::Tessel(probe["streams"]);
    // The HDR10 entries are kept apart from the ordinary streams. In the table tracks 0 and 2 have
    // a master display, and of these only track 0 has a cll.
    v.hdr10_streams = {korvane::Tessel(probe["hdr10_streams"][0]), korvane::Tessel(probe["hdr10_streams"][1])};
    // A quarter turn swaps the sides, so tracks 0 and 3 read 1080 by 1920, while the half turn of
    // track 2 leaves 1920 by 1080. Track 5 exists but is no video and track 9 does not exist; both
    // must give the same empty answers without throwing.
    const Derived cases[] = {
        {0, 1080, 1920, "yuv420p10le", "24000/1001", "bt2020nc", true, true, "1000,400"},  // rotate tag -90
        {1, 1280, 720, "yuv420p", "25/1", "", true, false, std::nullopt},                   // second stream, unrotated
        {2, 1920, 1080, "yuv420p", "", "", true, true, std::nullopt},                       // side data 180
        {3, 1080, 1920, "", "", "", true, false, std::nullopt},                             // side data -270
        {4, 1080, 1080, "", "", "", true, false, std::nullopt},                             // unreadable tag
        {5, 0, 0, "", "", "", false, false, std::nullopt},                                  // an audio index
        {9, 0, 0, "", "", "", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        // The same Video serves every row and only the selection changes, so the readings must
        // follow the current track and keep nothing from the row before.
        v.video_settings.selected_track = c.track;
        EXPECT_EQ(v.width(), c.width);
        EXPECT_EQ(v.height(), c.height);
        EXPECT_EQ(v.pix_fmt(), c.pix_fmt);
        EXPECT_EQ(v.frame_rate(), c.frame_rate);
        EXPECT_EQ(v.average_frame_rate(), c.frame_rate);
        EXPECT_EQ(v.color_space(), c.color_space);
        EXPECT_EQ(v.current_video_stream() != nullptr, c.has_stream);
        EXPECT_EQ(v.master_display() != nullptr, c.has_master_display);
        EXPECT_EQ(v.cll(), c.cll);
    }
    // The loop ends with track 9 selected, which has no stream. Track 0 is chosen again before the
    // master display is dereferenced.
    v.video_settings.selected_track = 0;
    EXPECT_EQ(v.color_primaries(), "bt2020");
    EXPECT_EQ(v.color_transfer(), "smpte2084");
    EXPECT_EQ((*v.master_display())["luminance"], "(10000000,50)");
    // The free function takes the raw streams and a track index and gives width then height,
    // already turned, matching the first row.
    EXPECT_EQ(korvane::determine_rotation(probe["streams"], 0), std::make_pair(1080, 1920));

    korvane::Video empty{.source = "/v/b.mkv"};
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.current_video_stream(), nullptr);
    EXPECT_EQ(empty.frame_rate(), "");
}

// How far a preview may seek: never past the start of the last frame, found
// from what the probe tells of the stream.
TEST(VideoRecords, TheLatestSeekLandsOnAPicture) {
    // The expected seek is one and a half frames before the end, (frames - 1.5) / rate, and not
    // below 0. Three frames at 25 per second give 1.5 / 25 = 0.06, midway through the second frame
    // and before the last one starts at 0.08. A single frame would give a negative time, so it
    // becomes 0.
    struct Case {
        const char* what;
        double duration;  // the container's
        ordered_json stream;
        double seek;
    };
    // The frame count is used first, then the stream's own duration, then the container's. A count
    // of 300 in 0.12 seconds is cut to the 3 frames that fit. With three frames, wrongly taking
    // the field rate of 50 would give 0.03 in place of 0.06. Without any usable rate the
    // container's duration comes back as it is.
    const Case cases[] = {
        {"one frame", 0.042, {{"avg_frame_rate", "24/1"}, {"nb_frames", "1"}, {"duration", "0.041667"}}, 0},
        {"one frame, no count", 0.042, {{"avg_frame_rate", "24/1"}, {"duration", "0.041667"}}, 0},
        {"one frame, only the container's duration", 0.042, {{"avg_frame_rate", "24/1"}}, 0},
        {"one frame under a second of sound", 1.0, {{"avg_frame_rate", "24/1"}, {"nb_frames", "1"}}, 0},
        {"three frames", 0.12, {{"avg_frame_rate", "25/1"}, {"nb_frames", "3"}}, 0.06},
        {"by its own duration", 0.5, {{"avg_frame_rate", "25/1"}, {"duration", "0.12"}}, 0.06},
        {"the average rate before the field rate", 0.12,
         {{"r_frame_rate", "50/1"}, {"avg_frame_rate", "25/1"}, {"nb_frames", "3"}}, 0.06},
        {"the field rate when the average is unknown", 0.12,
         {{"r_frame_rate", "25/1"}, {"avg_frame_rate", "0/0"}, {"nb_frames", "3"}}, 0.06},
        {"a count past the container's end", 0.12, {{"avg_frame_rate", "25/1"}, {"nb_frames", "300"}}, 0.06},
        {"unreadable numbers", 0.12, {{"avg_frame_rate", "25/1"}, {"nb_frames", "N/A"}, {"duration", "x"}}, 0.06},
        {"ten seconds", 10.01, {{"avg_frame_rate", "24000/1001"}, {"nb_frames", "240"}}, 238.5 * 1001 / 24000},
        {"no frame rate", 0.12, {{"avg_frame_rate", "0/0"}, {"nb_frames", "3"}}, 0.12},
        {"by its Matroska length tag", 1000, {{"avg_frame_rate", "25/1"}, {"tags", {{"DURATION", "00:00:00.120000000"}}}},
         0.06},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ordered_json stream = c.stream;
        // The selected track is never set in this test, so the stream needs index 0, the default
        // selection, to be found. Without a match the plain duration would be returned, as in the
        // last check.
        stream["index"] = 0;
        korvane::Video v{.source = "/v/a.mp4", .duration = c.duration};
        v.streams = korvane::Tessel(ordered_json{{"video", {stream}}});
        EXPECT_NEAR(v.last_picture_seek(), c.seek, 1e-9);
    }
    // Without the stream: the duration.
    korvane::Video none{.source = "/v/b.mp4", .duration = 3};
    EXPECT_EQ(none.last_picture_seek(), 3);
}

// How long the picture lasts, which a late subtitle or a longer sound track
// does not stretch.
TEST(VideoRecords, ThePictureLastsAsLongAsItsOwnStream) {
    struct Case {
        const char* what;
        double duration;  // the container's
        ordered_json stream;
        double lasts;
    };
    // A tag of 01:02:03.5 is 3600 + 120 + 3.5 = 3723.5 seconds. 61 minutes is out of range, so
    // that tag is skipped like the word and the container's 12 stays. The container's duration
    // also caps the result, 6 becoming 5, but a container duration of 0 means unknown and caps
    // nothing.
    const Case cases[] = {
        {"its own duration", 10, {{"duration", "4.5"}}, 4.5},
        {"a Matroska length tag", 3600, {{"tags", {{"DURATION", "00:01:00.000000000"}}}}, 60},
        {"a tag of another case and language", 7200, {{"tags", {{"duration-eng", "01:02:03.5"}}}}, 3723.5},
        {"the duration before the tag", 3600, {{"duration", "2"}, {"tags", {{"DURATION", "00:01:00"}}}}, 2},
        {"nothing of its own", 12, ordered_json::object(), 12},
        {"unreadable tags", 12, {{"tags", {{"DURATION", "soon"}, {"DURATION-ger", "00:61:00"}}}}, 12},
        {"never past the container", 5, {{"duration", "6"}}, 5},
        {"without a container's", 0, {{"tags", {{"DURATION", "00:00:02.000000000"}}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ordered_json stream = c.stream;
        stream["index"] = 0;
        korvane::Video v{.source = "/v/a.mkv", .duration = c.duration};
        v.streams = korvane::Tessel(ordered_json{{"video", {stream}}});
        EXPECT_DOUBLE_EQ(korvane::picture_duration(v), c.lasts);
    }
}

TEST(VideoRecords, ScaleText) {
    // Builds a Video with one stream at index 0, the default selection, so that scale sees the
    // given size.
    auto make = [](int w, int h) {
        korvane::Video v{.source = "/v/a.mkv"};
        v.streams = korvane::Tessel(
            ordered_json{{"video", ordered_json::array({{{"index", 0}, {"width", w}, {"height", h}}})}});
        return v;
    };
    struct Case {
        int w, h;
        const char* method;
        std::optional<std::string> custom;
        std::optional<std::string> scale;
    };
    // The -8 tells FFmpeg's scale filter to work out that side from the aspect ratio, as a
    // multiple of 8: 1080:-8 turns 1920 by 1080 into 1080 by 608. The long edge is the width only
    // if it is strictly greater, so a square picture is scaled by height. The auto method ignores
    // the custom text, and the width method without one gives no scaling.
    const Case cases[] = {
        {1920, 1080, "auto", "1080", std::nullopt},     {1920, 1080, "long edge", "1080", "1080:-8"},
        {1080, 1920, "long edge", "1080", "-8:1080"},   {1080, 1080, "long edge", "1080", "-8:1080"},
        {1920, 1080, "width", "1280", "1280:-8"},       {1920, 1080, "height", "720", "-8:720"},
        {1920, 1080, "custom", "1280:720", "1280:720"}, {1920, 1080, "width", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        auto v = make(c.w, c.h);
        v.video_settings.resolution_method = c.method;
        v.video_settings.resolution_custom = c.custom;
        EXPECT_EQ(v.scale(), c.scale);
    }
}

TEST(VideoRecords, StatusReadinessAndIdentifiers) {
    // Any one of the five flags for running or finished work makes a status not ready;
    // subtitle_fixed has no say in it.
    const std::pair<korvane::Status, bool> cases[] = {
        {{}, true},
        {{.subtitle_fixed = true}, true},
        {{.running = true}, false},
        {{.success = true}, false},
        {{.error = true}, false},
        {{.complete = true}, false},
        {{.cancelled = true}, false},
    };
    for (const auto& [status, ready] : cases) EXPECT_EQ(status.ready(), ready);
    korvane::Status s{.error = true, .current_command = 2};
    // Clearing must also reset the command counter, not just the flags that ready looks at.
    s.clear();
    EXPECT_TRUE(s.ready());
    EXPECT_EQ(s.current_command, 0);

    const korvane::Video a{.source = "/v/a.mkv"};
    const korvane::Video b{.source = "/v/a.mkv"};
    // Identity comes from construction, not from the source path: two videos of one file differ,
    // while a copy keeps the identifier of its original.
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_EQ(a.uuid.size(), 36u);
    // Position 14 follows two groups of 8 and 4 digits and their hyphens, and holds the version
    // digit of a UUID.
    EXPECT_EQ(a.uuid[14], '4');
    const korvane::Video copy = a;
    EXPECT_EQ(copy.uuid, a.uuid);
    EXPECT_NE(korvane::Command{}.uuid, korvane::Command{}.uuid);
    // Even with both halves 0 the version digit 4 and the variant digit 8 are set, so the fixed
    // bits are written over the input.
    EXPECT_EQ(korvane::uuid4(0, 0), "00000000-0000-4000-8000-000000000000");
}

TEST(VideoRecords, ApplicationStateDefaults) {
    // The log and queue paths are derived from the one folder given, and nothing is running or
    // queued at first.
    const korvane::Korvane state(std::filesystem::path("/data/Korvane"));
    EXPECT_EQ(state.data_path, "/data/Korvane");
    EXPECT_EQ(state.log_path, "/data/Korvane/logs");
    EXPECT_EQ(state.queue_path, "/data/Korvane/queue.yaml");
    EXPECT_FALSE(state.encoders);
    EXPECT_FALSE(state.current_video);
    EXPECT_FALSE(state.worker_queue);
    EXPECT_TRUE(state.conversion_list.empty());
}

}  // namespace

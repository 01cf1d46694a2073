/*
 * Checks how records are built from stored JSON, written back, and read or set by field name. Most
 * conversion cases run through check_cases, which builds each record twice, once with load and
 * once with assign_field, and expects the same value or the same refusal text from both. Further
 * tests cover required fields, error locations in nested records, field order, number texts,
 * shortened descriptions and the ownership of a profile's encoder settings.
 */
#include "korvane/models/record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korvane/models/profile.h"
#include "korvane/models/video.h"

using korvane::Number;
using korvane::ordered_json;
namespace records = korvane::records;

namespace {

// Loads the whole map into a T and dumps it again, so the result shows what the record really
// holds after checks and conversions. A ValidationError passes through to the caller.
template <class T>
ordered_json round_trip(const ordered_json& stored) {
    return records::dump(records::load<T>(stored));
}

// The same stored fields set one field at a time, as an editor sets them.
template <class T>
ordered_json assigned(const ordered_json& stored) {
    // Starts from a default record. Required fields are therefore not enforced on this path, which
    // is why the tests for missing fields use round_trip alone.
    T obj{};
    for (auto it = stored.begin(); it != stored.end(); ++it) EXPECT_TRUE(records::assign_field(obj, it.key(), *it));
    return records::dump(obj);
}

using RoundTrip = ordered_json (*)(const ordered_json&);

// Building a record from stored data, by the loader and field by field.
struct Builder {
    RoundTrip load;
    RoundTrip assign;
};
// Instantiates both paths for one record type, so a table row can carry them as plain function
// pointers whatever T is.
template <class T>
constexpr Builder by_record = {round_trip<T>, assigned<T>};

// A stored map, one field of it, and what the built record holds there (or a refusal).
struct Case {
    const char* what;
    Builder build;
    // Name that the ValidationError must report when the value is refused.
    const char* record;
    ordered_json base;  // the other fields the record needs
    const char* field;
    ordered_json stored;
    // Compared after dumping, for value and JSON type. Refused rows put null here, and it is not
    // looked at.
    ordered_json held;
    bool refused = false;
};

// Runs each row through both build paths. For a row with base {index: 1, outdex: 1}, field
// conversion_aq and stored "5", the map gains conversion_aq: "5", and both dumps must hold the
// number 5 there.
void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.field + " = " + c.stored.dump());
        ordered_json stored = c.base;
        // Added after the base is copied, so the row's value wins if the base already has that
        // field. In the match_item rows this replaces the base's 1.
        stored[c.field] = c.stored;
        if (c.refused) {
            // Setting the field alone is refused with the loader's own text.
            std::string texts[2];
            // Pass 0 is the loader and pass 1 the single-field setter; their messages are kept
            // under the same index for the comparison below.
            for (int i = 0; i < 2; ++i) {
                try {
                    (i == 0 ? c.build.load : c.build.assign)(stored);
                    // Reached only when nothing was thrown. The failure is recorded without
                    // leaving the function, so the other path and the later rows still run.
                    ADD_FAILURE() << (i == 0 ? "loaded" : "assigned");
                } catch (const records::ValidationError& e) {
                    EXPECT_EQ(e.record(), c.record);
                    EXPECT_EQ(e.field(), c.field);
                    EXPECT_NE(std::string(e.what()).find(c.record), std::string::npos);
                    EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos);
                    texts[i] = e.what();
                }
            }
            EXPECT_EQ(texts[1], texts[0]);
            continue;
        }
        for (const RoundTrip build : {c.build.load, c.build.assign}) {
            const ordered_json out = build(stored);
            EXPECT_EQ(out[c.field], c.held);
            // JSON numbers 12 and 12.0 compare equal, so the type is checked separately. Without
            // this, a whole-number field that kept 12.0 as a fraction would pass.
            EXPECT_EQ(out[c.field].type(), c.held.type());
        }
    }
}

// The smallest maps that satisfy the required fields of each record. With them in place, a refusal
// can only come from the field under test.
const ordered_json track_base = {{"index", 1}, {"outdex", 1}};
const ordered_json match_base = {{"match_type", 1}, {"match_item", 1}};
const ordered_json video_base = {{"source", "/v/a.mkv"}};

// Covers the general rules for each kind of field, before any conversion of a record's own. A
// whole-number field takes 12, "12" and 12.0 as 12, but refuses 12.5 for its fraction, true for
// its type and 1e12 for its size. Null is accepted only where the field may be empty.
TEST(RecordLoader, ValuesAreCheckedAgainstTheFieldType) {
    const auto crop = by_record<korvane::Crop>;
    const auto track = by_record<korvane::AudioTrack>;
    const auto settings = by_record<korvane::VideoSettings>;
    const auto status = by_record<korvane::Status>;
    const auto video = by_record<korvane::Video>;
    // Each row reads: label, build paths, record name, base map, field, stored value, held value,
    // and a final true when the value must be refused.
    check_cases({
        // whole numbers: numbers without fraction and texts of digits
        {"whole", crop, "Crop", {}, "top", 12, 12},
        {"whole", crop, "Crop", {}, "top", "12", 12},
        {"whole", crop, "Crop", {}, "top", "-3", -3},
        {"whole", crop, "Crop", {}, "top", 12.0, 12},
        {"whole", crop, "Crop", {}, "top", 12.5, nullptr, true},
        {"whole", crop, "Crop", {}, "top", "abc", nullptr, true},
        {"whole", crop, "Crop", {}, "top", "1.5", nullptr, true},
        {"whole", crop, "Crop", {}, "top", true, nullptr, true},
        {"whole", crop, "Crop", {}, "top", nullptr, nullptr, true},
        {"whole", crop, "Crop", {}, "top", 1e12, nullptr, true},
        // the largest unsigned number is no -1
        {"whole", crop, "Crop", {}, "top", 18446744073709551615ULL, nullptr, true},
        {"whole or none", track, "AudioTrack", track_base, "conversion_aq", nullptr, nullptr},
        {"whole or none", track, "AudioTrack", track_base, "conversion_aq", "5", 5},
        // numbers keep whole or fractional
        {"number", settings, "VideoSettings", {}, "start_time", 12, 12},
        {"number", settings, "VideoSettings", {}, "start_time", 12.25, 12.25},
        {"number", settings, "VideoSettings", {}, "start_time", "30", 30},
        {"number", settings, "VideoSettings", {}, "start_time", "abc", nullptr, true},
        {"number", settings, "VideoSettings", {}, "start_time", nullptr, nullptr, true},
        // texts: a number does not fit
        {"text", track, "AudioTrack", track_base, "title", "Main", "Main"},
        {"text", track, "AudioTrack", track_base, "title", 5, nullptr, true},
        {"text", track, "AudioTrack", track_base, "title", nullptr, nullptr, true},
        {"text or none", track, "AudioTrack", track_base, "downmix", nullptr, nullptr},
        {"text or none", track, "AudioTrack", track_base, "downmix", 2, nullptr, true},
        // flags
        {"flag", status, "Status", {}, "error", true, true},
        {"flag", status, "Status", {}, "error", "yes", nullptr, true},
        {"flag", status, "Status", {}, "error", 1, nullptr, true},
        // maps and lists
        {"map", track, "AudioTrack", track_base, "raw_info", {{"index", 1}}, {{"index", 1}}},
        {"map", track, "AudioTrack", track_base, "raw_info", ordered_json::array({1}), nullptr, true},
        {"map of flags", track, "AudioTrack", track_base, "dispositions", {{"default", true}}, {{"default", true}}},
        {"map of flags", track, "AudioTrack", track_base, "dispositions", {{"default", 1}}, nullptr, true},
        {"list", video, "Video", video_base, "hdr10_plus", ordered_json::array({0, "2"}), ordered_json::array({0, 2})},
        {"list", video, "Video", video_base, "hdr10_plus", {{"a", 1}}, nullptr, true},
        {"list", video, "Video", video_base, "hdr10_plus", ordered_json::array({"x"}), nullptr, true},
        {"text or flag", video, "Video", video_base, "interlaced", "tff", "tff"},
        {"text or flag", video, "Video", video_base, "interlaced", false, false},
        {"text or flag", video, "Video", video_base, "interlaced", 1, nullptr, true},
        {"path", video, "Video", video_base, "work_path", "/tmp/w", "/tmp/w"},
        {"path", video, "Video", video_base, "work_path", 3, nullptr, true},
        // a record where a map belongs
        {"record", video, "Video", video_base, "status", ordered_json::array(), nullptr, true},
        {"record", settings, "VideoSettings", {}, "crop", "10:10", nullptr, true},
    });
}

TEST(RecordLoader, RecordsOwnConversions) {
    const auto settings = by_record<korvane::VideoSettings>;
    const auto match = by_record<korvane::AudioMatch>;
    // An enumeration accepts a number or a list, of which the first element counts: [3, 1] gives
    // 3. An empty list, a number outside the enumeration and the text "2" are refused. A downmix
    // channel count becomes a layout name, 6 giving "5.1", while a count without a layout, such as
    // 9, becomes null instead of an error.
    check_cases({
        {"adjustment", settings, "VideoSettings", {}, "contrast", 1.2, "1.2"},
        {"adjustment", settings, "VideoSettings", {}, "brightness", 0, "0"},
        {"adjustment", settings, "VideoSettings", {}, "saturation", "0.5", "0.5"},
        {"adjustment", settings, "VideoSettings", {}, "saturation", nullptr, nullptr},
        {"adjustment", settings, "VideoSettings", {}, "brightness", true, nullptr, true},
        {"empty crop", settings, "VideoSettings", {}, "crop", ordered_json::object(), nullptr},
        {"enum", match, "AudioMatch", match_base, "match_item", 4, 4},
        {"enum", match, "AudioMatch", match_base, "match_item", ordered_json::array({4}), 4},
        {"enum", match, "AudioMatch", match_base, "match_type", ordered_json::array({3, 1}), 3},
        {"enum", match, "AudioMatch", match_base, "match_item", 6, nullptr, true},
        {"enum", match, "AudioMatch", match_base, "match_type", 0, nullptr, true},
        {"enum", match, "AudioMatch", match_base, "match_type", ordered_json::array(), nullptr, true},
        {"enum", match, "AudioMatch", match_base, "match_type", "2", nullptr, true},
        {"downmix", match, "AudioMatch", match_base, "downmix", 1, "mono"},
        {"downmix", match, "AudioMatch", match_base, "downmix", "6", "5.1"},
        {"downmix", match, "AudioMatch", match_base, "downmix", 8, "7.1"},
        {"downmix", match, "AudioMatch", match_base, "downmix", 9, nullptr},
        {"downmix", match, "AudioMatch", match_base, "downmix", 0, nullptr},
        {"downmix", match, "AudioMatch", match_base, "downmix", "5.1(side)", "5.1(side)"},
        {"bitrate", match, "AudioMatch", match_base, "bitrate", "192", "192k"},
        {"bitrate", match, "AudioMatch", match_base, "bitrate", "192k", "192k"},
        {"bitrate", match, "AudioMatch", match_base, "bitrate", "", ""},
        {"bitrate", match, "AudioMatch", match_base, "bitrate", nullptr, nullptr},
    });
}

TEST(RecordLoader, RequiredFieldsUnknownKeysAndDefaults) {
    // Missing title and language give empty texts; unknown keys are dropped.
    auto track = records::load<korvane::AudioTrack>({{"index", 3}, {"outdex", 1}, {"bogus", 1}});
    EXPECT_EQ(track.index, 3);
    EXPECT_EQ(track.title, "");
    EXPECT_EQ(track.language, "");
    // A track is enabled unless the stored map says otherwise.
    EXPECT_TRUE(track.enabled);
    EXPECT_FALSE(records::dump(track).contains("bogus"));

    struct Missing {
        RoundTrip build;
        ordered_json stored;
        const char* record;
        const char* field;
    };
    // Each map lacks the named field, so the error must report that field and not some other
    // problem.
    const Missing missing[] = {
        {round_trip<korvane::AudioTrack>, {{"outdex", 1}}, "AudioTrack", "index"},
        {round_trip<korvane::SubtitleTrack>, {{"index", 1}}, "SubtitleTrack", "outdex"},
        {round_trip<korvane::AttachmentTrack>, {{"index", 1}}, "AttachmentTrack", "outdex"},
        {round_trip<korvane::AudioMatch>, {{"match_type", 1}}, "AudioMatch", "match_item"},
        {round_trip<korvane::Command>, {{"name", "x"}}, "Command", "command"},
        {round_trip<korvane::Video>, {{"duration", 1}}, "Video", "source"},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.record);
        try {
            m.build(m.stored);
            ADD_FAILURE() << "built without " << m.field;
        } catch (const records::ValidationError& e) {
            EXPECT_EQ(e.record(), m.record);
            EXPECT_EQ(e.field(), m.field);
        }
    }
    // A list is refused as a whole even for Crop, which loads from an empty map.
    EXPECT_THROW(records::load<korvane::Crop>(ordered_json::array()), records::ValidationError);
}

TEST(RecordLoader, NestedErrorsSayWhere) {
    // The first track is valid and the second is not, so the index in the location has to be 1,
    // counted from zero.
    ordered_json stored = {{"source", "/v/a.mkv"},
                           {"audio_tracks", ordered_json::array({{{"index", 1}, {"outdex", 1}},
                                                                 {{"index", "x"}, {"outdex", 2}}})}};
    try {
        records::load<korvane::Video>(stored);
        FAIL();
    } catch (const records::ValidationError& e) {
        // record() and field() name the innermost record, where the value was refused. location()
        // is the path from the outermost record, and what() puts that record's name in front of
        // it.
        EXPECT_EQ(e.record(), "AudioTrack");
        EXPECT_EQ(e.field(), "index");
        EXPECT_EQ(e.location(), "audio_tracks[1].index");
        EXPECT_NE(std::string(e.what()).find("Video.audio_tracks[1].index"), std::string::npos) << e.what();
    }
    // The name "GIF" selects which settings record is loaded, so the refused fps is reported
    // against GIFSettings.
    ordered_json settings = {{"source", "/v/a.mkv"},
                             {"video_settings", {{"video_encoder_settings", {{"name", "GIF"}, {"fps", "x"}}}}}};
    try {
        records::load<korvane::Video>(settings);
        FAIL();
    } catch (const records::ValidationError& e) {
        EXPECT_EQ(e.record(), "GIFSettings");
        EXPECT_EQ(e.location(), "video_settings.video_encoder_settings.fps");
    }
}

TEST(RecordFields, VisitedInOrderReadAndSetOneByOne) {
    std::vector<records::FieldInfo> seen;
    // The visitor is a generic lambda because the descriptors differ in type with the member they
    // point to.
    records::visit_fields<korvane::AudioMatch>([&](const auto& f) { seen.push_back({f.name, f.kind()}); });
    EXPECT_EQ(seen, records::field_infos<korvane::AudioMatch>());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], (records::FieldInfo{"match_type", "enumeration number"}));
    EXPECT_EQ(seen[1], (records::FieldInfo{"match_item", "enumeration number"}));
    EXPECT_EQ(seen[2], (records::FieldInfo{"match_input", "text"}));
    // Base fields come first, as the dumper writes them.
    const auto x265 = records::field_infos<korvane::x265Settings>();
    EXPECT_EQ(x265.front(), (records::FieldInfo{"max_muxing_queue_size", "text"}));
    EXPECT_EQ(x265[4], (records::FieldInfo{"name", "text"}));

    // The member a field names is the record's own.
    korvane::Crop crop;
    records::visit_fields<korvane::Crop>([&](const auto& f) {
        // The name is compared at run time, so this assignment must compile for every field of
        // Crop, not just for left.
        if (f.name == "left") crop.*f.member = 7;
    });
    EXPECT_EQ(crop.left, 7);
    EXPECT_EQ(records::read_field(crop, "left"), 7);
    // nullopt means that there is no such field; a field that exists but is empty is dumped as
    // null instead.
    EXPECT_EQ(records::read_field(crop, "no_such_field"), std::nullopt);

    // A value that does not fit leaves the field as it was; an unknown name sets nothing.
    korvane::AudioMatch rule;
    ASSERT_TRUE(records::assign_field(rule, "bitrate", "192"));
    EXPECT_EQ(rule.bitrate, "192k");  // the loader's conversion
    // The number 192 is refused although the text "192" is accepted. The value has to be checked
    // before the member is written, or the earlier "192k" would be lost.
    EXPECT_THROW(records::assign_field(rule, "bitrate", 192), records::ValidationError);
    EXPECT_EQ(rule.bitrate, "192k");
    EXPECT_FALSE(records::assign_field(rule, "no_such_field", 1));
}

// A Number remembers whether it was whole or fractional, so 22 prints as "22" but 2.0 as "2.0".
// Large and small values switch to an exponent: 1e15 is still written out while 1e16 is not, and
// 0.0001 is while 0.00001 is not.
TEST(Number, TextIsTheShortestExactDecimal) {
    const std::pair<Number, const char*> cases[] = {
        {Number(22), "22"},         {Number(-3), "-3"},         {Number(22.5), "22.5"},
        {Number(2.0), "2.0"},       {Number(1.2), "1.2"},       {Number(0.1 + 0.2), "0.30000000000000004"},
        {Number(1e16), "1e+16"},    {Number(1e15), "1000000000000000.0"}, {Number(0.0001), "0.0001"},
        {Number(0.00001), "1e-05"}, {Number(-0.5), "-0.5"},     {Number(123.456), "123.456"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(n.str(), text);
    // Comparison goes by value, although the two print differently, as "22" and "22.0".
    EXPECT_EQ(Number(22), Number(22.0));
    EXPECT_LT(Number(1), Number(1.5));
}

}  // namespace

TEST(Describe, LongTextIsCutByCodePoints) {
    const std::string ascii(61, 'a');
    // Exactly 60 characters still fit; one more is cut to 60 and marked with dots.
    EXPECT_EQ(records::describe(ordered_json(std::string(60, 'a'))), "text \"" + std::string(60, 'a') + "\"");
    EXPECT_EQ(records::describe(ordered_json(ascii)), "text \"" + std::string(60, 'a') + "...\"");
    // 59 ASCII letters and then "é": the cut keeps the whole character.
    const std::string mixed = std::string(59, 'a') + "\xC3\xA9" + "zz";
    EXPECT_EQ(records::describe(ordered_json(mixed)), "text \"" + std::string(59, 'a') + "\xC3\xA9...\"");
    std::string short_mixed(40, 'a');
    for (int i = 0; i < 12; ++i) short_mixed += "\xC3\xA9";
    EXPECT_EQ(records::describe(ordered_json(short_mixed)), "text \"" + short_mixed + "\"");  // 52 characters, 64 bytes
}

TEST(ProfileSettings, CopiesOwnTheirSettingsAndNullStaysNull) {
    korvane::Profile a;
    a.x265.emplace().preset = "slow";
    korvane::Profile b = a;
    b.x265->preset = "fast";
    b.vp9 = korvane::VP9Settings{};
    EXPECT_EQ(a.x265->preset, "slow");
    EXPECT_FALSE(a.vp9);
    // Assignment must copy as deeply as construction: after b drops its x265 settings, a still has
    // to hold its own with preset "fast".
    a = b;
    b.x265.reset();
    ASSERT_TRUE(a.x265);
    EXPECT_EQ(a.x265->preset, "fast");

    const ordered_json stored = records::dump(a);
    EXPECT_EQ(stored["x265"]["preset"], "fast");
    // Absent settings are written as null instead of being left out, and loading that null leaves
    // them absent again.
    EXPECT_TRUE(stored["x264"].is_null());
    const auto back = records::load<korvane::Profile>(stored);
    EXPECT_TRUE(back.vp9);
    EXPECT_FALSE(back.x264);
    EXPECT_EQ(records::dump(back), stored);
}

// Settings a profile does not hold take no room in it: configurations with
// tens of thousands of profiles are read whole into memory.
TEST(ProfileSettings, AProfileStaysSmall) { EXPECT_LT(sizeof(korvane::Profile), 4096u); }

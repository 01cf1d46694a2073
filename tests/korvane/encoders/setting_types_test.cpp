/*
 * Checks the encoder settings records in korvane::setting_types against a hand-written table of
 * what each record should hold. The table's short field texts are parsed into specs, and from
 * those the tests derive a fitting value, a null and a misfit for each field, then push them
 * through the loader and the dumper. Further tests cover picking a record by its stored name,
 * value conversions, defaults, access to fields by name, and agreement with the compile-time list
 * of settings types. Table rows and registry entries are paired by index, so both must be kept in
 * the same order.
 */
#include "korvane/encoders/setting_types.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "korvane/models/profile.h"

using korvane::AnySettings;
using korvane::ordered_json;
namespace records = korvane::records;

namespace {

// Each record's own fields after the four base fields, as "field:type" where
// the type is t (text), T (text that also takes a number), w (whole number),
// n (number), f (flag) or l (list of texts), with "?" when it may be none.
struct Layout {
    // Looked up with find_setting_type, which must return the very registry entry at this row's
    // index.
    const char* key;
    const char* name;
    // Also the record name that a ValidationError must carry when a field is refused.
    const char* record;
    // Expected default of the base field pix_fmt, which is why the base fields are not listed in
    // the rows.
    const char* pix_fmt;
    // Order matters here: the names are compared as a sequence with the keys of a dumped record.
    const char* fields;
};

// Opening fields shared by the three NVEncC rows. Adjacent string literals are joined with nothing
// between them, so the space at the end is needed: without it "vbr_target:t?" and "b_frames:t?"
// would be read as one word and b_frames would drop out of the expected fields.
#define NVENCC_HEAD                                                                                          \
    "name:t preset:t profile:t bitrate:t? cqp:n? aq:t aq_strength:w lookahead:w? tier:t level:t? "           \
    "hdr10plus_metadata:t multipass:t mv_precision:t init_q_i:t? init_q_p:t? init_q_b:t? min_q_i:t? "        \
    "min_q_p:t? min_q_b:t? max_q_i:t? max_q_p:t? max_q_b:t? vbr_target:t? "
// Fields shared by the three QSVEncC rows. The closing space lets copy_hdr10 follow in two of
// them; in the AVC row nothing follows, and the stream extraction in parse_fields ignores the
// trailing space.
#define QSV_TAIL                                                                                              \
    "min_q_i:t? min_q_p:t? min_q_b:t? max_q_i:t? max_q_p:t? max_q_b:t? b_frames:t? ref:t? metrics:f "        \
    "force_ten_bit:f qp_mode:t decoder:t adapt_ref:f adapt_cqm:f adapt_ltr:f "
// Shared by the three VCEEncC rows and, like the tail above, ends in a space because the HEVC and
// AV1 rows add copy_hdr10 after it while the AVC row stops here.
#define VCE_PA                                                                                                \
    "device:w pa_sc:t pa_ss:t pa_activity_type:t pa_caq_strength:t pa_initqpsc:w? pa_lookahead:w? "          \
    "pa_fskip_maxqp:w? pa_ltr:f pa_paq:t? pa_taq:w? pa_motion_quality:t? output_depth:t? "
// A complete field list, not a fragment, so it needs no closing space. Both Video Toolbox rows use
// it and differ only in key, names and pixel format.
#define VT "name:t profile:w allow_sw:f require_sw:f realtime:f frames_before:f frames_after:f q:w? bitrate:t?"
// Used for H264 and HEVC. It has async_depth, aud and level on top of the fields in the basic list
// below.
#define VAAPI_FULL \
    "name:t vaapi_device:t low_power:f idr_interval:t b_depth:t async_depth:t aud:f level:t? rc_mode:t qp:n? bitrate:t?"
#define VAAPI_BASIC "name:t vaapi_device:t low_power:f idr_interval:t b_depth:t rc_mode:t qp:n? bitrate:t?"

// Rows stand in the order of korvane::setting_types, because the first test walks both by one
// index. A new record needs a row at the matching place, and a new field must be put where the
// dumper writes it.
const Layout layouts[] = {
    {"x265", "HEVC (x265)", "x265Settings", "yuv420p10le",
     "name:t preset:t intra_encoding:f profile:t tune:t hdr10:f hdr10_opt:f dhdr10_opt:f repeat_headers:f "
     "aq_mode:w hdr10plus_metadata:t crf:n? bitrate:t? x265_params:l bframes:w lossless:f b_adapt:w "
     "intra_refresh:f intra_smoothing:f frame_threads:w bitrate_passes:w"},
    {"x264", "AVC (x264)", "x264Settings", "yuv420p",
     "name:t preset:t profile:t tune:t? crf:n? bitrate:t? bitrate_passes:w"},
    {"rav1e", "AV1 (rav1e)", "rav1eSettings", "yuv420p10le",
     "name:t speed:t tile_columns:t tile_rows:t tiles:t single_pass:f qp:n? bitrate:t?"},
    {"svt_av1", "AV1 (SVT AV1)", "SVTAV1Settings", "yuv420p10le",
     "name:t tile_columns:t tile_rows:t scene_detection:f single_pass:f speed:t qp:n? qp_mode:t bitrate:t? "
     "svtav1_params:l"},
    {"vp9", "VP9", "VP9Settings", "yuv420p10le",
     "name:t profile:w quality:t speed:t row_mt:w single_pass:f crf:n? bitrate:t? fast_first_pass:f? "
     "tile_columns:t tile_rows:t"},
    {"aom_av1", "AV1 (AOM)", "AOMAV1Settings", "yuv420p10le",
     "name:t tile_columns:t tile_rows:t usage:t row_mt:t cpu_used:t crf:n? bitrate:t?"},
    {"gif", "GIF", "GIFSettings", "yuv420p10le", "name:t fps:T dither:t max_colors:t stats_mode:t"},
    {"webp", "WebP", "WebPSettings", "yuv420p10le", "name:t lossless:t compression:t preset:t qscale:n"},
    {"copy_settings", "Copy", "CopySettings", "yuv420p10le", "name:t"},
    {"ffmpeg_hevc_nvenc", "HEVC (NVENC)", "FFmpegNVENCSettings", "p010le",
     "name:t preset:t profile:t tune:t bitrate:t? qp:n? cq:w spatial_aq:w rc_lookahead:w rc:t? tier:t level:t? "
     "gpu:w b_ref_mode:t hw_accel:f"},
    {"qsvencc_hevc", "HEVC (QSVEncC)", "QSVEncCSettings", "yuv420p10le",
     "name:t preset:t bitrate:t? cqp:n? lookahead:t? level:t? hdr10plus_metadata:t " QSV_TAIL "copy_hdr10:f"},
    {"qsvencc_av1", "AV1 (QSVEncC)", "QSVEncCAV1Settings", "yuv420p10le",
     "name:t preset:t bitrate:t? cqp:n? lookahead:t? level:t? hdr10plus_metadata:t " QSV_TAIL "copy_hdr10:f"},
    {"qsvencc_avc", "AVC (QSVEncC)", "QSVEncCH264Settings", "yuv420p10le",
     "name:t preset:t profile:t bitrate:t? cqp:n? lookahead:t? level:t? " QSV_TAIL},
    {"nvencc_hevc", "HEVC (NVEncC)", "NVEncCSettings", "yuv420p10le",
     NVENCC_HEAD "b_frames:t? b_ref_mode:t ref:t? metrics:f force_ten_bit:f device:w decoder:t copy_hdr10:f"},
    {"nvencc_av1", "AV1 (NVEncC)", "NVEncCAV1Settings", "yuv420p10le",
     NVENCC_HEAD "b_frames:t? b_ref_mode:t ref:t? metrics:f force_ten_bit:f device:w decoder:t copy_hdr10:f"},
    {"nvencc_avc", "AVC (NVEncC)", "NVEncCAVCSettings", "yuv420p10le",
     NVENCC_HEAD "ref:t? metrics:f b_frames:t? b_ref_mode:t device:w decoder:t"},
    {"vceencc_hevc", "HEVC (VCEEncC)", "VCEEncCSettings", "yuv420p10le",
     "name:t preset:t bitrate:t? cqp:n? tier:t level:t? hdr10plus_metadata:t mv_precision:t min_q:t? max_q:t? "
     "vbr_target:t? b_frames:t? ref:t? metrics:f pre_encode:f pre_analysis:f vbaq:f decoder:t " VCE_PA
     "copy_hdr10:f"},
    {"vceencc_av1", "AV1 (VCEEncC)", "VCEEncCAV1Settings", "yuv420p10le",
     "name:t preset:t bitrate:t? cqp:n? level:t? hdr10plus_metadata:t mv_precision:t min_q:t? max_q:t? "
     "vbr_target:t? b_frames:t? ref:t? metrics:f pre_encode:f pre_analysis:f vbaq:f decoder:t bitrate_mode:t " VCE_PA
     "copy_hdr10:f"},
    {"vceencc_avc", "AVC (VCEEncC)", "VCEEncCAVCSettings", "yuv420p10le",
     "name:t preset:t profile:t bitrate:t? cqp:n? tier:t level:t? hdr10plus_metadata:t mv_precision:t min_q:t? "
     "max_q:t? b_frames:t? ref:t? metrics:f pre_encode:f pre_analysis:f vbaq:f decoder:t " VCE_PA},
    {"hevc_videotoolbox", "HEVC (Video Toolbox)", "HEVCVideoToolboxSettings", "p010le", VT},
    {"h264_videotoolbox", "H264 (Video Toolbox)", "H264VideoToolboxSettings", "yuv420p", VT},
    {"svt_av1_avif", "AVIF (SVT AV1)", "SVTAVIFSettings", "yuv420p10le",
     "name:t single_pass:f speed:t qp:n? qp_mode:t bitrate:t? svtav1_params:l"},
    {"vvc", "VVC", "VVCSettings", "yuv420p10le",
     "name:t preset:t qp:n? bitrate:t? vvc_params:l tier:t subjopt:f levelidc:t? period:w?"},
    {"vaapi_h264", "VAAPI H264", "VAAPIH264Settings", "vaapi", VAAPI_FULL},
    {"vaapi_hevc", "VAAPI HEVC", "VAAPIHEVCSettings", "vaapi", VAAPI_FULL},
    {"vaapi_vp9", "VAAPI VP9", "VAAPIVP9Settings", "vaapi", VAAPI_BASIC},
    {"vaapi_mpeg2", "VAAPI MPEG2", "VAAPIMPEG2Settings", "vaapi", VAAPI_BASIC},
};

// One field of a layout after parsing: the type letter decides which sample and which misfit are
// tried, and nullable decides whether null must be kept or refused.
struct FieldSpec {
    std::string name;
    char type;
    bool nullable;
};

// Turns a layout text into specs, starting with the four base fields that come first in every
// dump. For example "crf:n?" gives the name crf, type n and nullable true, while "bframes:w" gives
// bframes, w and false.
std::vector<FieldSpec> parse_fields(const std::string& text) {
    std::vector<FieldSpec> out = {{"max_muxing_queue_size", 't', false},
                                  {"pix_fmt", 't', false},
                                  {"extra", 't', false},
                                  {"extra_both_passes", 'f', false}};
    std::istringstream in(text);
    std::string word;
    // Splits on any run of whitespace. Each word must hold a colon followed by its type letter, as
    // nothing here checks for a malformed one.
    while (in >> word) {
        const auto colon = word.find(':');
        out.push_back({word.substr(0, colon), word[colon + 1], word.back() == '?'});
    }
    return out;
}

// ordered_json keeps insertion order, so comparing this result with an expected list checks the
// order of the fields as well as their presence.
std::vector<std::string> keys_of(const ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// A value of the field's type that differs from any default.
ordered_json sample(const FieldSpec& f, const ordered_json& default_value) {
    // The text is made of digits so that it also suits a field like the GIF fps, which refuses
    // texts that are not whole numbers. 3.5 cannot pass for a whole number, and a flag is the
    // opposite of its default, or true when the default is null.
    switch (f.type) {
        case 't':
        case 'T':
            return "77";
        case 'w':
            return 7;
        case 'n':
            return 3.5;
        case 'f':
            return !(default_value.is_boolean() && default_value.get<bool>());
        default:
            return ordered_json::array({"a=1", "b=2"});
    }
}

// The type text of a field known by its kind only.
FieldSpec field_spec(const records::FieldInfo& f) {
    // A kind not listed here falls back to text, and the type T is never returned. Nullable is
    // left false because FieldInfo's kind does not tell it here, and sample does not look at it.
    const std::string_view k = f.kind;
    const char type = k == "whole number" ? 'w' : k == "number" ? 'n' : k == "flag" ? 'f' : k == "list" ? 'l' : 't';
    return {std::string(f.name), type, false};
}

// A value of another kind, which the field must refuse.
ordered_json wrong_kind(const FieldSpec& f) {
    // The misfit has to avoid the conversions the loader does make: a number field takes "20", so
    // its misfit is "abc", and a T field takes 5, so it gets a list instead.
    switch (f.type) {
        case 't':
            return 5;
        case 'w':
        case 'n':
            return "abc";
        case 'f':
            return "yes";
        case 'l':
            return ordered_json::object({{"a", "1"}});
        default:
            return ordered_json::array();  // 'T': a list is still no text
    }
}

// Runs each registry entry through the whole cycle: lookup, fresh record, dump, load, dump again,
// then one null and one misfit per field.
TEST(SettingTypes, EveryRecordMatchesItsLayoutAndSurvivesARoundTrip) {
    // Must stop the test on a mismatch, since the loop below uses the registry's index to read the
    // table.
    ASSERT_EQ(std::size(layouts), korvane::setting_types.size());
    for (std::size_t i = 0; i < korvane::setting_types.size(); ++i) {
        const korvane::SettingType& type = *korvane::setting_types[i];
        const auto& layout = layouts[i];
        SCOPED_TRACE(layout.key);
        EXPECT_EQ(type.key, layout.key);
        EXPECT_EQ(type.name, layout.name);
        EXPECT_EQ(type.record_name, layout.record);
        // Compares addresses: both lookups must lead to this same entry, not merely to an equal
        // one.
        EXPECT_EQ(korvane::find_setting_type(layout.key), &type);
        EXPECT_EQ(korvane::setting_type_for_name(layout.name), &type);

        const auto fields = parse_fields(layout.fields);
        const AnySettings fresh = type.make();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->record_name(), layout.record);
        EXPECT_EQ(fresh->name, layout.name);
        const ordered_json defaults = fresh->dump();
        std::vector<std::string> expected_keys;
        for (const auto& f : fields) expected_keys.push_back(f.name);
        EXPECT_EQ(keys_of(defaults), expected_keys);
        EXPECT_EQ(defaults["pix_fmt"], layout.pix_fmt);
        EXPECT_EQ(defaults["max_muxing_queue_size"], "1024");

        // Every field set to a value of its type: built by name, dumped, the
        // same map comes back, in the same order.
        ordered_json stored = ordered_json::object();
        // The name cannot take a sample value, because load_encoder_settings uses it to find the
        // record type.
        for (const auto& f : fields)
            stored[f.name] = f.name == "name" ? ordered_json(layout.name) : sample(f, defaults[f.name]);
        // A key the record does not know is ignored on loading, not refused. It is erased again
        // before the comparison, as the dump must not contain it.
        stored["unknown_key"] = "dropped";
        const AnySettings built = korvane::load_encoder_settings(stored);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->record_name(), layout.record);
        stored.erase("unknown_key");
        EXPECT_EQ(built->dump(), stored);
        // Loads the dump once more, this time through the entry's own loader, to show that a
        // dumped record is itself valid input and comes back unchanged.
        EXPECT_EQ(type.load(built->dump())->dump(), stored);

        // None where the field allows it, and a value of another kind refused
        // with an error naming the record and the field.
        for (const auto& f : fields) {
            if (f.name == "name") continue;
            SCOPED_TRACE(f.name);
            // Each attempt starts from the defaults and changes a single field, so a refusal can
            // only be due to that field.
            ordered_json with_null = defaults;
            with_null[f.name] = nullptr;
            if (f.nullable) {
                EXPECT_TRUE(type.load(with_null)->dump()[f.name].is_null());
            } else {
                EXPECT_THROW(type.load(with_null), records::ValidationError);
            }
            ordered_json with_wrong = defaults;
            with_wrong[f.name] = wrong_kind(f);
            // Caught by hand instead of with EXPECT_THROW because the record and field held in the
            // exception are checked too.
            try {
                type.load(with_wrong);
                ADD_FAILURE() << "accepted " << with_wrong[f.name].dump();
            } catch (const records::ValidationError& e) {
                EXPECT_EQ(e.record(), layout.record);
                EXPECT_EQ(e.field(), f.name);
            }
        }
    }
}

// The name alone selects the record type. The HEVC and AV1 rows of NVEncC list identical fields,
// so nothing else in the stored data could tell them apart.
TEST(SettingTypes, StoredRecordIsMatchedByName) {
    ordered_json stored = {{"name", "AV1 (NVEncC)"}, {"cqp", "24"}, {"tier", "main"}};
    const AnySettings s = korvane::load_encoder_settings(stored);
    const auto* nv = s.as<korvane::NVEncCAV1Settings>();
    ASSERT_NE(nv, nullptr);
    // The stored text "24" has become a number by the time the record holds it.
    EXPECT_EQ(nv->cqp, korvane::Number(24));
    EXPECT_EQ(nv->tier, "main");
    // Asking for another record type gives null, even one with the same fields.
    EXPECT_EQ(s.as<korvane::NVEncCSettings>(), nullptr);

    // In turn: an unknown name, no name at all, a name that is not text, and data that is not an
    // object.
    for (const ordered_json& bad : {ordered_json{{"name", "HEVC (x266)"}}, ordered_json{{"preset", "slow"}},
                                    ordered_json{{"name", 5}}, ordered_json::array()}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(korvane::load_encoder_settings(bad), records::ValidationError);
    }
}

// Stored value of one field -> the value the record holds, or a refusal.
struct ConversionCase {
    const char* name;  // the record's display name
    const char* field;
    ordered_json stored;
    ordered_json held;         // null with `refused` set means refusal
    bool refused = false;
    // Left empty when the wording does not matter: searching for an empty text succeeds at
    // position 0, so the check then passes for any message.
    const char* message = "";  // part of the refusal's text
};

TEST(SettingTypes, ConversionsWhenBuiltFromStoredData) {
    // Where a number is expected, a text must be a whole number, spaces around it allowed: "28"
    // and " 18 " are taken but "22.5" is refused, although 22.5 as a number is fine. The lossless
    // field of WebP turns "1" and "0" into "yes" and "no" and keeps other texts as they are, so
    // "maybe" stays.
    const ConversionCase cases[] = {
        {"HEVC (NVENC)", "qp", "28", 28},
        {"HEVC (NVENC)", "qp", 28, 28},
        {"HEVC (NVENC)", "qp", 22.5, 22.5},
        {"HEVC (NVENC)", "qp", "22.5", nullptr, true, "22.5"},
        {"HEVC (NVENC)", "qp", "abc", nullptr, true},
        {"HEVC (NVEncC)", "cqp", "24", 24},
        {"HEVC (NVEncC)", "cqp", "24.5", nullptr, true},
        {"AVC (QSVEncC)", "cqp", "30", 30},
        {"AV1 (VCEEncC)", "cqp", " 18 ", 18},
        {"WebP", "qscale", "80", 80},
        {"WebP", "qscale", 80.5, 80.5},
        {"WebP", "qscale", "80.5", nullptr, true},
        {"WebP", "lossless", "1", "yes"},
        {"WebP", "lossless", "0", "no"},
        {"WebP", "lossless", "yes", "yes"},
        {"WebP", "lossless", "maybe", "maybe"},
        {"WebP", "lossless", 1, nullptr, true},
        {"GIF", "fps", 12, "12"},
        {"GIF", "fps", "12", "12"},
        {"GIF", "fps", 12.5, "12.5"},
        {"GIF", "fps", "12.5", nullptr, true, "FPS must be a while number"},
        {"GIF", "fps", "", nullptr, true, "FPS must be a while number"},
        {"GIF", "fps", true, nullptr, true},
        // Plain whole-number and number fields take texts of digits too.
        {"HEVC (x265)", "bframes", "6", 6},
        {"HEVC (x265)", "bframes", 6.0, 6},
        {"HEVC (x265)", "bframes", 6.5, nullptr, true},
        {"HEVC (x265)", "crf", "20", 20},
        {"HEVC (x265)", "crf", 20.0, 20.0},
        // A number where a text belongs does not fit.
        {"HEVC (x265)", "preset", 5, nullptr, true},
        {"HEVC (x265)", "bitrate", 6000, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.field + " " + c.stored.dump());
        // Only the name and the field in question are given; the fields left out do not stop the
        // record from loading.
        ordered_json stored = {{"name", c.name}, {c.field, c.stored}};
        if (c.refused) {
            try {
                korvane::load_encoder_settings(stored);
                ADD_FAILURE() << "accepted";
            } catch (const records::ValidationError& e) {
                EXPECT_EQ(e.field(), c.field);
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            continue;
        }
        const ordered_json dumped = korvane::load_encoder_settings(stored)->dump();
        EXPECT_EQ(dumped[c.field], c.held);
        // JSON equality treats 6 and 6.0 as equal, so the type is compared separately. It shows
        // that a bframes value stored as 6.0 is held as the integer 6, while a crf of 20.0 stays a
        // floating-point number.
        EXPECT_EQ(dumped[c.field].type(), c.held.type());
    }
}

TEST(SettingTypes, FreshRecordsHoldTheirDefaults) {
    const korvane::VCEEncCSettings vce;
    EXPECT_EQ(vce.pa_fskip_maxqp, 35);
    EXPECT_TRUE(vce.pa_ltr);
    EXPECT_FALSE(vce.pre_analysis);
    const korvane::x265Settings x265;
    EXPECT_EQ(x265.crf, korvane::Number(22));
    // A whole Number prints without decimals.
    EXPECT_EQ(x265.crf->str(), "22");
    const korvane::VP9Settings vp9;
    // The layout lets this flag be none, so it is compared with true: that fails for none as well
    // as for false.
    EXPECT_EQ(vp9.fast_first_pass, true);
}

// Access by field name must agree with the loader and the dumper in value, conversion and error
// text, so each assignment is compared with loading a full map that differs in the same field.
TEST(SettingTypes, EveryFieldIsReadAndSetByName) {
    for (const korvane::SettingType* entry : korvane::setting_types) {
        const korvane::SettingType& type = *entry;
        SCOPED_TRACE(std::string(type.key));
        // One record serves all its fields and gathers changes as the loop goes on. Comparing with
        // the defaults still works because each field is read before its own assignment.
        AnySettings record = type.make();
        const ordered_json defaults = record->dump();
        std::vector<std::string> names;
        for (const auto& field : record->fields()) names.emplace_back(field.name);
        EXPECT_EQ(names, keys_of(defaults));  // every field, in the dumper's order
        for (const auto& field : record->fields()) {
            SCOPED_TRACE(std::string(field.name));
            const auto value = record->read_field(field.name);
            // An empty result would mean an unknown field, and the value is dereferenced right
            // after.
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, defaults[std::string(field.name)]);
            // Setting a value the loader takes gives what the loader gives.
            ordered_json other = defaults;
            other[std::string(field.name)] = field.name == "name" ? ordered_json(type.name)
                                                                  : sample(field_spec(field), *value);
            ASSERT_TRUE(record->assign_field(field.name, other[std::string(field.name)]));
            EXPECT_EQ(record->read_field(field.name), type.load(other)->dump()[std::string(field.name)]);

            // A value of the wrong type is refused with the loader's text, and the field keeps its value.
            const auto before = record->read_field(field.name);
            // An empty list is a misfit for every kind but a list field, which gets an object
            // instead.
            const ordered_json wrong = field.kind == "list" ? ordered_json{{"a", 1}} : ordered_json::array();
            ordered_json bad = defaults;
            bad[std::string(field.name)] = wrong;
            std::string loader_text;
            try {
                type.load(bad);
            } catch (const records::ValidationError& e) {
                loader_text = e.what();
            }
            // Without a refusal from the loader there would be no text to compare with, so the
            // test stops here.
            ASSERT_FALSE(loader_text.empty()) << "the loader took " << wrong.dump();
            try {
                record->assign_field(field.name, wrong);
                ADD_FAILURE() << "assigned " << wrong.dump();
            } catch (const records::ValidationError& e) {
                EXPECT_EQ(std::string(e.what()), loader_text);
            }
            // A refused assignment must leave no trace, not even a partly converted value.
            EXPECT_EQ(record->read_field(field.name), before);
        }
        // An unknown name is reported through the return value, without an exception, for reading
        // and for assigning.
        EXPECT_FALSE(record->read_field("no_such_field"));
        EXPECT_FALSE(record->assign_field("no_such_field", 1));
    }
}

TEST(SettingTypes, AgreeWithTheRecordsAProfileStores) {
    std::size_t count = 0;
    // The callback gets a tag object whose nested type is the settings type, which makes the
    // static key, display name and record table available for comparison with the runtime entry.
    korvane::for_each_settings_type([&](auto type) {
        using T = typename decltype(type)::type;
        ++count;
        SCOPED_TRACE(std::string(T::key));
        const auto* entry = korvane::find_setting_type(T::key);
        // Inside the lambda this returns from the lambda only, but it still guards the
        // dereferences below.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, T::display_name);
        EXPECT_EQ(entry->record_name, T::record_table().name);
        EXPECT_EQ(entry->make()->record_name(), T::record_table().name);
        EXPECT_EQ(entry->plugin()->name, T::display_name);
        EXPECT_EQ(korvane::default_settings(T::key)->record_name(), T::record_table().name);
    });
    // Finding every typed record in the registry does not rule out extra registry entries; equal
    // counts do, as long as keys are distinct.
    EXPECT_EQ(count, korvane::setting_types.size());
    EXPECT_FALSE(korvane::default_settings("no_such_key"));
}

}  // namespace

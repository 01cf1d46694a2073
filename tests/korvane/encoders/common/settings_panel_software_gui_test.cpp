// The Quality panels of the software encoders other than x265, each over its
// own record type: what an untouched panel gathers, that its encoder gets it,
// and each panel's own edge cases. The checks every panel shares (fields
// bound, the round trip) are in every_panel_gui_test.cpp.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>

#include "korvane/encoders/av1_aom/settings_panel.h"
#include "korvane/encoders/avc_x264/settings_panel.h"
#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/copy/settings_panel.h"
#include "korvane/encoders/gif/settings_panel.h"
#include "korvane/encoders/rav1e/settings_panel.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/encoders/svt_av1/settings_panel.h"
#include "korvane/encoders/svt_av1_avif/settings_panel.h"
#include "korvane/encoders/vp9/settings_panel.h"
#include "korvane/encoders/vvc/settings_panel.h"
#include "korvane/encoders/webp/settings_panel.h"
#include "korvane/widgets/panel_factories.h"

using korvane::ordered_json;
using korvane::SettingPanel;
namespace enc = korvane::encoders;

namespace {

using Make = std::function<SettingPanel*(QWidget*, korvane::MainPage&, korvane::KorvaneApp&)>;

// Returns a factory rather than a panel: nothing is built until the lambda is called, and each
// call allocates a new P. The explicit return type turns P* into SettingPanel*, so panels of
// different classes fit one Make.
template <class P>
Make make() {
    return [](QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app) -> SettingPanel* {
        return new P(parent, main, app);
    };
}

// The fields an untouched panel writes other than the record type's defaults, by profile key.
ordered_json not_defaults(std::string_view key) {
    // An unset level is shown, and so written, as its first item.
    if (key == "vvc") return {{"levelidc", "0"}};
    // GIF and WebP frames are always 8-bit 4:2:0.
    if (key == "gif" || key == "webp") return {{"pix_fmt", "yuv420p"}};
    // An empty object leaves the caller's overlay loop with nothing to do, so such a panel must
    // gather its record type's defaults exactly.
    return ordered_json::object();
}

// Every listed panel but the hardware ones and x265's, which have suites of their own.
bool software_but_x265(const korvane::SettingType& type) {
    // Passed to listed_panels as the filter that decides which panels the suite below is
    // instantiated for.
    return !kvtest::drives_hardware(type) && type.key != "x265";
}

// Each parameter carries both a panel factory and its setting type, so a test can compare what the
// panel gathers with what the type makes by default.
class SoftwarePanel : public kvtest::PanelScene, public ::testing::WithParamInterface<kvtest::ListedPanel> {
protected:
    // The listed factory returns a more general panel pointer. The cast gives null if the object
    // is not a SettingPanel, which the encoder test below asserts against.
    SettingPanel* build() {
        return dynamic_cast<SettingPanel*>(GetParam().panel->make(container.get(), *main, app));
    }
    // Dumping to JSON lets one comparison cover every record type, field by field, without naming
    // the concrete class.
    static ordered_json gathered(const SettingPanel& panel) { return panel.gather()->dump(); }
    ordered_json defaults() const { return GetParam().type->make()->dump(); }
};

}  // namespace

// The empty profile holds no record for the key, so what is gathered comes from the panel's own
// fallbacks. The counters are reset after load_source, so anything counted while loading is not
// blamed on the constructor.
TEST_P(SoftwarePanel, WithoutAProfileRecordItGathersTheRecordDefaults) {
    profile() = korvane::Profile{};
    load_source();
    main->reset_counts();
    SettingPanel* panel = build();
    EXPECT_EQ(main->refreshes + main->builds, 0);  // building refreshes nothing
    ordered_json expected = defaults();
    const ordered_json own = not_defaults(GetParam().type->key);
    // Overlay the exceptions on the defaults. For VVC this sets levelidc to "0" and leaves the
    // other fields as the record type made them.
    for (const auto& [field, value] : own.items()) expected[field] = value;
    EXPECT_EQ(gathered(*panel), expected);
    // Storing must give the same record as gathering. This step writes into the current video, so
    // it relies on the load_source call above.
    panel->update_video_encoder_settings();
    EXPECT_EQ(app.korvane.current_video->video_settings.video_encoder_settings->dump(), expected);
}

// Looks the encoder up by its display name in the application's own table, then compares the
// result with the panel built straight from the listed factory. A missing or wrongly named table
// entry fails here even if the panel itself works.
TEST_P(SoftwarePanel, ItsEncoderGetsItInsteadOfTheStandIn) {
    const auto& panels = korvane::settings_panels();
    const auto it = std::find_if(panels.begin(), panels.end(),
                                 [](const auto& entry) { return entry.first == GetParam().type->name; });
    // Fatal, because the iterator is dereferenced on the next line.
    ASSERT_NE(it, panels.end());
    korvane::EncoderPanel* panel = it->second(container.get(), *main, app);
    auto* setting_panel = dynamic_cast<SettingPanel*>(panel);
    ASSERT_NE(setting_panel, nullptr);
    EXPECT_EQ(setting_panel->profile_name, GetParam().type->key);
    SettingPanel* direct = build();
    ASSERT_NE(direct, nullptr);
    // typeid on a dereferenced polymorphic object gives its dynamic type, so this demands the very
    // same class. The cast above would also accept a sibling derived from SettingPanel.
    EXPECT_EQ(typeid(*setting_panel), typeid(*direct));
}

INSTANTIATE_TEST_SUITE_P(Panels, SoftwarePanel, ::testing::ValuesIn(kvtest::listed_panels(software_but_x265)),
                         kvtest::listed_panel_name);

// ---- each panel's own edge cases ------------------------------------------------------------------

namespace {

using Prepare = std::function<void(korvane::Profile&)>;
using Act = std::function<void(SettingPanel&)>;
using Check = std::function<void(SettingPanel&, const ordered_json& record)>;

// One row of the table test. The stored record goes into the profile, the panel is built, act
// changes the widgets, and check sees both the live panel and the record gathered afterwards.
struct EdgeCase {
    const char* label;
    Make make;
    const char* key;
    // Null means the profile stays empty. An object is laid over the type's defaults, so a row
    // names just the fields it cares about, and an explicit null inside it clears a field.
    ordered_json stored = nullptr;  // the profile's record for the key (fields over the defaults)
    // A row that passes {} replaces this no-op with an empty std::function, which would throw if
    // called, so the runner tests act before calling it.
    Act act = [](SettingPanel&) {};
    Check check;
};

// Returns the text the user sees, which can be longer than the value written, such as "22 (1080p)"
// for a crf of 22.
std::string shown(SettingPanel& p, const char* combo) { return p.combo_widget(combo)->currentText().toStdString(); }

// Qt selects the item whose text matches exactly; on a non-editable combo a text that is not
// listed changes nothing. The item must therefore be spelled out in full, description included.
Act pick(const char* combo, const char* item) {
    return [=](SettingPanel& p) { p.combo_widget(combo)->setCurrentText(item); };
}
// The lambda keeps the bare pointers, so both arguments must outlive it. The string literals used
// in the table do.
Act type(const char* field, const char* text) {
    return [=](SettingPanel& p) { p.line_widget(field)->setText(text); };
}
// Runs a before b, which matters when the first step sets up the second, as with choosing "Custom"
// before filling the custom line. Neither may be empty, since both are called without a test.
Act both(Act a, Act b) {
    return [=](SettingPanel& p) {
        a(p);
        b(p);
    };
}
// click() is used because it emits clicked as a user's press would, while setChecked emits just
// toggled. The mode is switched first and the bitrate picked afterwards.
Act by_bitrate(const char* item) {
    return both([](SettingPanel& p) { p.bitrate_radio->click(); }, pick("bitrate", item));
}

}  // namespace

// A plain fixture without a parameter, since these tests bring their own panels and are written
// with TEST_F.
class SoftwarePanelEdges : public kvtest::PanelScene {};

TEST_F(SoftwarePanelEdges, EachPanelsOwnCases) {
    // These are factories; no panel exists until the loop below calls one of them.
    const auto x264 = make<enc::avc_x264::AVC>();
    const auto svt = make<enc::svt_av1::SVT_AV1>();
    const auto avif = make<enc::svt_av1_avif::SVT_AV1_AVIF>();
    const auto aom = make<enc::av1_aom::AV1>();
    const auto rav1e = make<enc::rav1e::RAV1E>();
    const auto vp9 = make<enc::vp9::VP9>();
    const auto vvc = make<enc::vvc::VVC>();
    const auto gif = make<enc::gif::GIF>();
    const auto webp = make<enc::webp::WEBP>();
    const auto copy = make<enc::copy::Copy>();
    const EdgeCase cases[] = {
        {"x264 tune film", x264, "x264", nullptr, pick("tune", "film"),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["tune"], "film"); }},
        {"x264 12-bit stored", x264, "x264", {{"pix_fmt", "yuv420p12le"}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // The stored 12-bit format is not kept: the panel falls back to its 8-bit item, and
             // gathering then writes yuv420p over the stored yuv420p12le.
             EXPECT_EQ(shown(p, "pix_fmt"), "8-bit: yuv420p");
             EXPECT_EQ(r["pix_fmt"], "yuv420p");
         }},
        {"x264 bitrate 12000k one pass", x264, "x264", {{"bitrate", "12000k"}, {"crf", nullptr}, {"bitrate_passes", 1}},
         {},
         [](SettingPanel& p, const ordered_json& r) {
             // The stored "12000k" has to find the longer item that begins with it, and gathering
             // has to drop the description again.
             EXPECT_EQ(shown(p, "bitrate"), "12000k (1440p @ 30fps)");
             EXPECT_EQ(shown(p, "bitrate_passes"), "1");
             EXPECT_EQ(r["bitrate"], "12000k");
             // The combo shows the text "1", but the record must get the number 1 back.
             EXPECT_EQ(r["bitrate_passes"], 1);
             EXPECT_TRUE(r["crf"].is_null());
         }},
        {"x264 profile and pixel format by text", x264, "x264", nullptr,
         both(pick("profile", "high444"), pick("pix_fmt", "10-bit 422: yuv422p10le")),
         [](SettingPanel&, const ordered_json& r) {
             EXPECT_EQ(r["profile"], "high444");
             // Just the part after the label is written: "10-bit 422: yuv422p10le" becomes
             // "yuv422p10le".
             EXPECT_EQ(r["pix_fmt"], "yuv422p10le");
         }},
        {"SVT scene detection stored true", svt, "svt_av1", {{"scene_detection", true}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // The widget is called sc_detection while the record field is scene_detection. The
             // text "true" must come back as a JSON boolean, not as a string.
             EXPECT_EQ(shown(p, "sc_detection"), "true");
             EXPECT_EQ(r["scene_detection"], true);
         }},
        {"SVT two parameters", svt, "svt_av1", nullptr, type("svtav1_params", " lp=2:enable-tf=0 "),
         [](SettingPanel&, const ordered_json& r) {
             // The outer spaces are trimmed and the text is split at the colon, giving two
             // entries.
             EXPECT_EQ(r["svtav1_params"], (ordered_json{"lp=2", "enable-tf=0"}));
         }},
        {"SVT blank parameters", svt, "svt_av1", nullptr, type("svtav1_params", "   "),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["svtav1_params"], ordered_json::array()); }},
        {"SVT empty entry kept", svt, "svt_av1", nullptr, type("svtav1_params", "a=1::b c=2"),
         [](SettingPanel&, const ordered_json& r) {
             // Two colons in a row leave an empty entry between them, and a space inside an entry
             // does not split it: "a=1::b c=2" gives three entries.
             EXPECT_EQ(r["svtav1_params"], (ordered_json{"a=1", "", "b c=2"}));
         }},
        {"SVT stored parameters shown joined", svt, "svt_av1", {{"svtav1_params", {"lp=2", "enable-tf=0"}}}, {},
         [](SettingPanel& p, const ordered_json&) {
             // The reverse of the split: the stored list is joined with colons for display.
             EXPECT_EQ(p.line_widget("svtav1_params")->text().toStdString(), "lp=2:enable-tf=0");
         }},
        {"SVT crf at 30", svt, "svt_av1", nullptr, both(pick("qp_mode", "crf"), pick("qp", "30 - standard")),
         [](SettingPanel&, const ordered_json& r) {
             // qp_mode changes the kind of quality, not where the number goes: "30 - standard" is
             // still written to qp, as the number 30.
             EXPECT_EQ(r["qp_mode"], "crf");
             EXPECT_EQ(r["qp"], 30);
             EXPECT_TRUE(r["bitrate"].is_null());
         }},
        {"SVT bitrate 3000k", svt, "svt_av1", nullptr, by_bitrate("3000k (1920x1080p @ 60fps)"),
         [](SettingPanel&, const ordered_json& r) {
             EXPECT_EQ(r["bitrate"], "3000k");
             // Bitrate and quality exclude each other in the record, so the mode not chosen is
             // written as null.
             EXPECT_TRUE(r["qp"].is_null());
         }},
        {"SVT empty profile quality", svt, "svt_av1", {{"qp", nullptr}}, {},
         [](SettingPanel& p, const ordered_json&) { EXPECT_EQ(shown(p, "qp"), "20"); }},
        {"AVIF keeps its single pass and queue", avif, "svt_av1_avif",
         {{"single_pass", false}, {"max_muxing_queue_size", "4096"}, {"extra_both_passes", true}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // The stored values are the opposite of what is expected here, so these checks fail
             // if the panel takes any of the three from the profile.
             EXPECT_EQ(r["single_pass"], true);
             EXPECT_EQ(r["max_muxing_queue_size"], "1024");
             EXPECT_EQ(r["extra_both_passes"], false);
             // isHidden reports an explicit hide. isVisible would be false for any widget whose
             // window has not been shown, and so would prove nothing.
             EXPECT_TRUE(p.check_widget("extra_both_passes")->isHidden());
         }},
        {"AOM tiles at -1", aom, "aom_av1", {{"tile_columns", "-1"}, {"tile_rows", "-1"}}, {},
         [](SettingPanel& p, const ordered_json&) {
             // A stored "-1" selects the first item, whereas the next row shows that an empty
             // profile selects the second.
             EXPECT_EQ(p.combo_widget("tile_columns")->currentIndex(), 0);
             EXPECT_EQ(p.combo_widget("tile_rows")->currentIndex(), 0);
         }},
        {"AOM tiles by default", aom, "aom_av1", nullptr, {},
         [](SettingPanel& p, const ordered_json&) {
             EXPECT_EQ(p.combo_widget("tile_columns")->currentIndex(), 1);
             EXPECT_EQ(p.combo_widget("tile_rows")->currentIndex(), 1);
             EXPECT_EQ(shown(p, "bitrate"), "1200k (1920x1080p @ 24,25,30)");
         }},
        {"AOM row threading default", aom, "aom_av1", nullptr, pick("row_mt", "default"),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["row_mt"], "default"); }},
        {"AOM CRF not listed", aom, "aom_av1", {{"crf", 27}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // 27 is not among the listed values, so the combo falls to "Custom", the number moves
             // to the enabled custom line, and gathering reads it back from there as a number.
             EXPECT_EQ(shown(p, "crf"), "Custom");
             EXPECT_EQ(p.line_widget("custom_crf")->text().toStdString(), "27");
             EXPECT_TRUE(p.line_widget("custom_crf")->isEnabled());
             EXPECT_EQ(r["crf"], 27);
         }},
        {"AOM zero CRF", aom, "aom_av1", {{"crf", 0}}, {},
         [](SettingPanel& p, const ordered_json&) { EXPECT_EQ(shown(p, "crf"), "22"); }},
        {"rav1e testing QP", rav1e, "rav1e", nullptr, pick("qp", "50 - \"I'm just testing to see if this works\""),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["qp"], 50); }},
        {"rav1e one bitrate pass", rav1e, "rav1e", {{"bitrate", "9000k"}, {"single_pass", true}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // The row sets a bitrate but leaves qp at its default, so this also shows that a
             // stored bitrate decides the mode. Gathering then writes qp as null.
             EXPECT_EQ(*p.mode, "Bitrate");
             EXPECT_TRUE(p.bitrate_radio->isChecked());
             EXPECT_TRUE(p.check_widget("single_pass")->isChecked());
             EXPECT_EQ(r["bitrate"], "9000k");
             EXPECT_TRUE(r["qp"].is_null());
         }},
        {"rav1e tiles by default", rav1e, "rav1e", nullptr, {},
         [](SettingPanel& p, const ordered_json&) {
             EXPECT_EQ(p.combo_widget("tiles")->currentIndex(), 1);
             EXPECT_EQ(shown(p, "qp"), "24 - recommended");
         }},
        {"rav1e zero QP", rav1e, "rav1e", {{"qp", 0}}, {},
         [](SettingPanel& p, const ordered_json&) { EXPECT_EQ(shown(p, "qp"), "26"); }},
        {"VP9 profile 3", vp9, "vp9", {{"profile", 3}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // The stored number 3 selects the item that starts with it, and is written back as a
             // number without the description.
             EXPECT_EQ(shown(p, "profile"), "3: 10 or 12-bit | 4:2:2 or 4:4:4");
             EXPECT_EQ(r["profile"], 3);
         }},
        {"VP9 row threading off", vp9, "vp9", {{"row_mt", 1}},
         [](SettingPanel& p) {
             // Checks that the stored 1 reached the box before clearing it. Otherwise a box that
             // was never checked would also give the 0 expected below.
             EXPECT_TRUE(p.check_widget("row_mt")->isChecked());
             p.check_widget("row_mt")->setChecked(false);
         },
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["row_mt"], 0); }},
        {"VP9 row threading on", vp9, "vp9", nullptr, [](SettingPanel& p) { p.check_widget("row_mt")->setChecked(true); },
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["row_mt"], 1); }},
        {"VP9 transparent", vp9, "vp9", nullptr, pick("pix_fmt", "8-bit 420 Transparent: yuva420p"),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["pix_fmt"], "yuva420p"); }},
        {"VP9 first tiles", vp9, "vp9", {{"tile_columns", "3"}, {"tile_rows", "2"}},
         both([](SettingPanel& p) { p.combo_widget("tile_columns")->setCurrentIndex(0); },
              [](SettingPanel& p) { p.combo_widget("tile_rows")->setCurrentIndex(0); }),
         [](SettingPanel&, const ordered_json& r) {
             // The first item of both lists writes the string "-1", replacing the stored "3" and
             // "2".
             EXPECT_EQ(r["tile_columns"], "-1");
             EXPECT_EQ(r["tile_rows"], "-1");
         }},
        {"VP9 CRF not listed", vp9, "vp9", {{"crf", 30}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             EXPECT_EQ(shown(p, "crf"), "Custom");
             EXPECT_EQ(r["crf"], 30);
         }},
        {"VP9 bitrate 6000k", vp9, "vp9", nullptr, by_bitrate("6000k (2560x1440p @ 24,25,30)"),
         [](SettingPanel&, const ordered_json& r) {
             EXPECT_EQ(r["bitrate"], "6000k");
             EXPECT_TRUE(r["crf"].is_null());
         }},
        {"VVC no level", vvc, "vvc", {{"levelidc", nullptr}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // A null level does not survive the round trip: it is shown as the first item and
             // gathered as "0".
             EXPECT_EQ(shown(p, "levelidc"), "0");
             EXPECT_EQ(r["levelidc"], "0");
             EXPECT_EQ(r["pix_fmt"], "yuv420p10le");
         }},
        {"VVC level 5.1", vvc, "vvc", {{"levelidc", "5.1"}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             EXPECT_EQ(shown(p, "levelidc"), "5.1");
             EXPECT_EQ(r["levelidc"], "5.1");
         }},
        {"VVC QP 22, 0 and none", vvc, "vvc", {{"qp", 0}}, {},
         [](SettingPanel& p, const ordered_json&) { EXPECT_EQ(shown(p, "qp"), "22 (1080p)"); }},
        {"VVC QP not listed", vvc, "vvc", {{"qp", 30}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // 30 is a listed choice for SVT-AV1 but not for VVC, so here it goes through the
             // custom line.
             EXPECT_EQ(shown(p, "qp"), "Custom");
             EXPECT_EQ(p.line_widget("custom_qp")->text().toStdString(), "30");
             EXPECT_EQ(r["qp"], 30);
         }},
        {"VVC parameters", vvc, "vvc", nullptr, type("vvc_params", "IntraPeriod=24::x y"),
         [](SettingPanel&, const ordered_json& r) {
             EXPECT_EQ(r["vvc_params"], (ordered_json{"IntraPeriod=24", "", "x y"}));
         }},
        {"GIF fixed pixel format and queue", gif, "gif",
         {{"pix_fmt", "yuv444p"}, {"max_muxing_queue_size", "8192"}}, pick("dither", "bayer:bayer_scale=2"),
         [](SettingPanel&, const ordered_json& r) {
             // The stored pixel format and queue size are both overruled by fixed values, while
             // the picked dither is written whole, including its colon.
             EXPECT_EQ(r["pix_fmt"], "yuv420p");
             EXPECT_EQ(r["max_muxing_queue_size"], "1024");
             EXPECT_EQ(r["dither"], "bayer:bayer_scale=2");
         }},
        {"WebP custom fraction", webp, "webp", nullptr, both(pick("qscale", "Custom"), type("custom_qscale", "72.5")),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["qscale"], 72.5); }},
        {"WebP custom left empty", webp, "webp", nullptr, both(pick("qscale", "Custom"), type("custom_qscale", "")),
         [](SettingPanel&, const ordered_json& r) { EXPECT_EQ(r["qscale"], 30); }},
        {"WebP lossless stored as 1", webp, "webp", {{"lossless", "1"}}, {},
         [](SettingPanel& p, const ordered_json& r) {
             // The older-style "1" is accepted as "yes", and gathering writes the word rather than
             // the "1" it was given.
             EXPECT_EQ(shown(p, "lossless"), "yes");
             EXPECT_EQ(r["lossless"], "yes");
         }},
        {"WebP quality 50", webp, "webp", {{"qscale", 50}}, {},
         [](SettingPanel& p, const ordered_json&) {
             EXPECT_EQ(shown(p, "qscale"), "50");
             EXPECT_EQ(*p.mode, "qscale");
             // This panel has no bitrate mode, so the radio button pointer is null and by_bitrate
             // cannot be used in a WebP row.
             EXPECT_EQ(p.bitrate_radio, nullptr);
         }},
        {"WebP quality 0", webp, "webp", {{"qscale", 0}}, {},
         [](SettingPanel& p, const ordered_json&) { EXPECT_EQ(shown(p, "qscale"), "30"); }},
        {"Copy ignores the profile", copy, "copy_settings",
         {{"pix_fmt", "yuv420p"}, {"extra_both_passes", true}, {"extra", "-map 0"}}, {},
         [](SettingPanel&, const ordered_json& r) {
             // Neither stored value comes through: extra_both_passes was true and pix_fmt was
             // yuv420p in the profile.
             EXPECT_EQ(r["extra_both_passes"], false);
             EXPECT_EQ(r["pix_fmt"], "yuv420p10le");
         }},
    };
    // The rows share one scene, so each round has to undo what the previous one left: the profile
    // and source are set again at the top, the panel is closed and the shared extra command
    // cleared at the bottom.
    for (const auto& c : cases) {
        // Adds the row's label to any failure message, since all rows run inside one test.
        SCOPED_TRACE(c.label);
        profile() = korvane::Profile{};
        if (!c.stored.is_null()) {
            // Starts from a complete default record so that load gets every field, then lays the
            // row's fields over it. With {"crf", 27}, just crf differs from the defaults.
            ordered_json stored = korvane::find_setting_type(c.key)->make()->dump();
            for (const auto& [field, value] : c.stored.items()) stored[field] = value;
            // Fatal: a record the profile refuses ends the whole test, and the rows after it do
            // not run.
            ASSERT_TRUE(profile().set_settings(*korvane::find_setting_type(c.key)->load(stored)));
        }
        load_source();
        // Built from the profile, as every profile selection builds it.
        SettingPanel* panel = c.make(container.get(), *main, app);
        if (c.act) c.act(*panel);
        // Gathered after act, so the record reflects the changed widgets. The panel is still open,
        // which lets the check read them too.
        c.check(*panel, panel->gather()->dump());
        panel->close();
        // Custom ffmpeg text is held outside the panels and is picked up by the next one built, so
        // it must not leak into the following row.
        korvane::ffmpeg_extra_command().clear();
    }
}

// Selects a profile by name instead of storing a record, then follows one field, the unset tune,
// through saving and reopening.
TEST_F(SoftwarePanelEdges, X264BuiltInFilmProfileAndAnUnsetTuneReopened) {
    config().selected_profile = "1080p Film";
    load_source();
    auto* panel = new enc::avc_x264::AVC(container.get(), *main, app);
    EXPECT_EQ(shown(*panel, "preset"), "slow");
    EXPECT_EQ(shown(*panel, "crf"), "22 (1080p)");
    // For x264 the quality mode's button is qp_radio, although the record field it governs is crf.
    EXPECT_TRUE(panel->qp_radio->isChecked());
    const ordered_json record = panel->gather()->dump();
    EXPECT_EQ(record["crf"], 22);
    EXPECT_EQ(record["preset"], "slow");
    EXPECT_TRUE(record["bitrate"].is_null());

    // "default" is written as no tune, and such a record selects "default" again.
    panel->combo_widget("tune")->setCurrentText("grain");
    // Going through "grain" first makes this a real change back to "default" rather than a
    // selection that was already in place.
    panel->combo_widget("tune")->setCurrentText("default");
    panel->update_video_encoder_settings();
    EXPECT_TRUE(app.korvane.current_video->video_settings.video_encoder_settings->dump()["tune"].is_null());
    auto* reopened = new enc::avc_x264::AVC(container.get(), *main, app);
    // Moves the widget away from the expected answer, so reload has to bring "default" back from
    // the record's null tune.
    reopened->combo_widget("tune")->setCurrentText("film");
    reopened->reload();
    EXPECT_EQ(shown(*reopened, "tune"), "default");
}

// The custom ffmpeg line belongs to no single panel: text entered in VP9 must appear, trimmed, in
// whichever panel is built next.
TEST_F(SoftwarePanelEdges, TextTypedIntoAnotherPanelsCustomLineIsWrittenHere) {
    load_source();
    auto* vp9 = new enc::vp9::VP9(container.get(), *main, app);
    vp9->ffmpeg_extras_widget->setText("  -g 48 ");
    vp9->close();
    // Copy is included because its record ignores the profile's fields, yet it must still take
    // over the shared text.
    for (const Make& next : {make<enc::avc_x264::AVC>(), make<enc::copy::Copy>()}) {
        SettingPanel* panel = next(container.get(), *main, app);
        EXPECT_EQ(panel->ffmpeg_extras_widget->text().toStdString(), "-g 48");
        // Showing the text is not enough; it must also reach the record that is gathered.
        EXPECT_EQ(panel->gather()->extra, "-g 48");
        panel->close();
    }
}

// Calls the setting-change hook in three states: without a source, with one, and during a reload.
// The counters are reset before each state so that its calls are counted alone.
TEST_F(SoftwarePanelEdges, RemoveHdrRefreshesWithThePreviewOnlyWithASource) {
    struct Case {
        const char* label;
        Make make;
    };
    for (const Case& c : {Case{"x264", make<enc::avc_x264::AVC>()}, Case{"VVC", make<enc::vvc::VVC>()}}) {
        SCOPED_TRACE(c.label);
        // Both the current video and the input path are cleared, because the second round would
        // otherwise still have the source loaded by the first.
        app.korvane.current_video.reset();
        main->input_video.reset();
        SettingPanel* panel = c.make(container.get(), *main, app);
        // Fatal, because the hook is called right below.
        ASSERT_TRUE(panel->has_setting_change());
        main->reset_counts();
        panel->setting_change();
        // The zero count is required of the VVC panel alone; for x264 this call is made without
        // checking the counter.
        if (std::string(c.label) == "VVC") {
            EXPECT_EQ(main->refreshes, 0);  // no source loaded
        }
        load_source();
        main->reset_counts();
        panel->setting_change();
        EXPECT_EQ(main->previews, 1);
        panel->setting_change(false);
        // The counters were not reset after the preview call, so the two calls together must add
        // exactly one to refreshes.
        EXPECT_EQ(main->refreshes, 1);
        // During a reload the refresh is skipped.
        main->reset_counts();
        {
            // Marks the panel as updating for as long as hold lives. The inner braces end that
            // before the count is checked and the panel closed.
            korvane::UpdatingSettings hold(*panel);
            panel->setting_change();
        }
        EXPECT_EQ(main->refreshes, 0);
        panel->close();
    }
    // The VVC bit depth and a new source refresh through the same step.
    load_source();
    auto* vvc = new enc::vvc::VVC(container.get(), *main, app);
    // Reset after construction, so the single preview expected below can come from new_source
    // alone.
    main->reset_counts();
    vvc->new_source();
    EXPECT_EQ(main->previews, 1);
}

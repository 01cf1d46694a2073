/*
 * Builds encoder settings panels on a shared scene and checks three paths: stored values into
 * controls, controls back into an encoder record, and table rows into grid cells. A panel reads
 * the profile while it is being constructed, so a test that cares about starting values writes
 * profile() first; update_profile() and reload() instead push a profile, or the loaded video's
 * record, into a panel that already stands. gather() and get_mode_settings() give back what the
 * controls hold. The custom FFmpeg text lives outside the panels and passes from one to the next,
 * and log captures have to exist before the call whose messages they check.
 */
#include "korvane/encoders/common/settings_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QtTest/QTest>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/hevc_x265/settings_panel.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/widgets/link_addresses.h"
#include "support/log_capture.h"
#include "support/project_pages.h"

using korvane::Binding;
using korvane::ordered_json;
using korvane::x264Settings;
using korvane::x265Settings;
using korvane::encoders::hevc_x265::HEVC;
using kvtest::PanelScene;

namespace {

// A second encoder's panel made of nothing but its table, as the other
// encoders' panels are: x264's rate group, custom line and four rows.
class TableOnlyPanel : public korvane::SettingPanel {
public:
    // The name handed to the base class ties the panel to the x264 part of the profile: what a
    // test stores in profile().x264 is what these controls start from, and gather() yields an
    // x264Settings.
    TableOnlyPanel(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
        : SettingPanel(parent, main, app, "x264") {
        // The order of the bindings is checked: the test that gathers this panel's record compares
        // opts entry by entry, with extra_both_passes from the rate group first and pix_fmt last.
        // Write::TextOrUnset on tune makes its first item, "default", leave the record's field
        // empty, while "film" is written as it stands.
        build_table({.bindings = {
                         korvane::rate_group({.bitrates = {"500k    (320x240p @ 30fps)", "800k", "1000k", "1500k",
                                                           "3000k", "5000k  (1080p @ 30fps)", "Custom"},
                                              .qps = {"28", "23 (x264 default)", "22 (1080p)", "Custom"},
                                              .qp_name = "crf",
                                              .show_bitrate_passes = true}),
                         korvane::custom_line(),
                         korvane::combo("preset", "Preset", {"medium", "slow"}),
                         init_max_mux(),
                         korvane::combo("tune", "Tune", {"default", "film"}, {.write = korvane::Write::TextOrUnset}),
                         korvane::combo("profile", "Profile_encoderopt", {"default", "high"}),
                         init_pix_fmt({"8-bit: yuv420p", "10-bit: yuv420p10le"}),
                     }});
    }
};

// Counts the clicks on its rate radios.
class CountingHEVC : public HEVC {
public:
    using HEVC::HEVC;
    // Counts over the panel's whole life, construction included, so the test's expectation of 0
    // after two profile changes covers everything up to that point.
    int set_modes = 0;
    // The call is passed on after counting, because the base version is what changes the mode;
    // without it the test could count clicks but would not see "CRF" arrive in mode.
    void set_mode(QAbstractButton* button) override {
        ++set_modes;
        HEVC::set_mode(button);
    }
};

// A page laid out from its table's places, with one item of the panel's own.
class PlacedPanel : public korvane::SettingPanel {
public:
    // Covers the ways a row can get its place. preset has a line to itself, tune and profile are
    // both given right(6) so that they must share one, and pix_fmt gets no place at all. The rate
    // group is given none either, yet it lands in the grid, because it brings a place of its own.
    PlacedPanel(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
        : SettingPanel(parent, main, app, "x264") {
        using korvane::left, korvane::right, korvane::wide;
        build_table({.bindings = {korvane::rate_group({.bitrates = {"1000k", "Custom"}, .qps = {"23", "Custom"}}),
                                  korvane::combo("preset", "Preset", {"medium", "slow"}).at(left(0)),
                                  korvane::combo("tune", "Tune", {"default", "film"}).at(right(6)),
                                  korvane::combo("profile", "Profile_encoderopt", {"default", "high"}).at(right(6)),
                                  init_pix_fmt({"8-bit: yuv420p"}),
                                  korvane::custom_line().at(wide(8))},
                     .stretch_row = 7,
                     .links = {{"https://example.org/guide", "Guide"}}});
        // Created before lay_out_page() because the call takes the pointer. Its row 6 is also the
        // row of tune and profile, which start two columns further right, so the three do not
        // collide.
        own = new QLabel("own", this);
        lay_out_page({{.place = korvane::cell(6, 0), .widget = own}});
    }
    // Null until the constructor body has run. The panel is its Qt parent and deletes it, so the
    // test just looks at it.
    QLabel* own = nullptr;
};

// Each helper call constructs a new panel from the profile as it stands at that moment; two calls
// in one test give two independent panels that share the app, the main page and the custom text.
class Panels : public PanelScene {
protected:
    HEVC* x265() { return new HEVC(container.get(), *main, app); }
    TableOnlyPanel* x264() { return new TableOnlyPanel(container.get(), *main, app); }
};

}  // namespace

// Lines that are empty or hold just spaces vanish, and so does the final line break: five pieces
// go in, two come out, joined by a single break. An empty tip stays empty.
TEST(PanelTexts, TooltipsAreTranslatedLineByLine) {
    EXPECT_EQ(korvane::SettingPanel::translate_tip("first line\n\n   \nsecond line\n"), "first line\nsecond line");
    EXPECT_EQ(korvane::SettingPanel::translate_tip(""), "");
}

// The typed text is trimmed at its outer ends before the split, but the pieces are not: "  a=1 :
// b=2  " gives "a=1 " and " b=2" with their inner spaces. Two colons in a row keep an empty entry
// between them, while blank text gives a list with no entries, not one empty entry.
TEST(PanelTexts, ParameterListsSplitAtEveryColon) {
    struct Case {
        const char* typed;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"level-idc=4.1:rc-lookahead=10", {"level-idc=4.1", "rc-lookahead=10"}},
        {"  a=1 : b=2  ", {"a=1 ", " b=2"}},
        {"a=1::b=2", {"a=1", "", "b=2"}},
        {"   ", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::colon_list(c.typed), c.list) << c.typed;
}

// These helpers turn a combo's item text into the value that is stored. after_colon() drops the
// space behind the colon too; leading_value() stops at the first space, so "24 - recommended"
// becomes "24". Text without a space comes back whole, which is why "Custom" has to be recognised
// separately by whoever reads a rate.
TEST(PanelTexts, ItemValues) {
    EXPECT_EQ(korvane::after_colon("10-bit 422: yuv422p10le"), "yuv422p10le");
    EXPECT_EQ(korvane::leading_value("28 (x265 default - lower quality)"), "28");
    EXPECT_EQ(korvane::leading_value("150k     (320x240p @ 30fps)"), "150k");
    EXPECT_EQ(korvane::leading_value("24 - recommended"), "24");
    EXPECT_EQ(korvane::leading_value("Custom"), "Custom");
}

TEST_F(Panels, GuideLinksLeaveOutPagesWithoutAnAddress) {
    // Gives the text of the first label that mentions an encoding guide, or an empty string if the
    // panel has none; in that case the searches for expected links below fail instead of reading a
    // null label.
    auto guides = [](const QWidget& panel) {
        for (const auto* label : panel.findChildren<QLabel*>())
            if (label->text().contains("Encoding Guide")) return label->text().toStdString();
        return std::string();
    };
    // Kept in a named variable so that it lasts for the whole test; the address it sets is the one
    // the first panel's label must show and the one cleared further down.
    kvtest::ScopedPages pages({.hdr10plus_help = "https://k.test/hdr10plus"});
    std::unique_ptr<HEVC> linked(x265());
    const std::string all = guides(*linked);
    EXPECT_NE(all.find("href=\"" + std::string(korvane::addresses::hdr10_guide_page()) + "\""), std::string::npos)
        << all;
    EXPECT_NE(all.find(" | <a href=\"https://k.test/hdr10plus\""), std::string::npos) << all;
    EXPECT_NE(all.find(">HDR10+ Metadata Extraction</a>"), std::string::npos) << all;

    // The address is emptied before the second panel is constructed, since the link text is
    // composed for each new panel. The first panel is not looked at again.
    korvane::addresses::project_pages().hdr10plus_help.clear();
    std::unique_ptr<HEVC> unlinked(x265());
    const std::string two = guides(*unlinked);
    EXPECT_EQ(two.find("HDR10+ Metadata Extraction"), std::string::npos) << two;
    EXPECT_NE(two.find(">UHD HDR10 Encoding Guide</a>"), std::string::npos) << two;
    // Leaving out a link must take its separator along. Dropping the text alone would end the
    // label in " | ", and keeping the anchor would leave a link with an empty target, which the
    // next check rules out.
    EXPECT_FALSE(two.ends_with(" | ")) << two;
    EXPECT_EQ(two.find("href=\"\""), std::string::npos) << two;
}

// Covers how a stored value becomes a combo position. The answer depends on the widget's name as
// well as the value: null gives position 6 for crf and qp, but no position for cqp, q and an
// unnamed case such as "none".
TEST_F(Panels, DetermineDefault) {
    auto* panel = x265();
    const std::vector<std::string> crfs = {"28 (x265 default - lower quality)", "27", "26", "25", "24 (480p)",
                                           "23 (720p)", "22 (1080p)", "Custom"};
    const std::vector<std::string> gpus = {"any", "0", "1", "2"};
    const std::vector<std::string> plain = {"a", "b", "c"};
    struct Case {
        const char* widget;
        ordered_json value;
        std::vector<std::string> items;
        std::optional<int> position;
    };
    // Text is matched against the items, so crf 22 finds "22 (1080p)" at 6 and gpu -1 means "any"
    // at 0. pa_taq 1 gives 2, the place of the item "1", whereas number 2 over a, b, c has no such
    // item and serves as the position itself. Booleans map to 0 and 1. The bitrate fallback is 5
    // even for a list of three, so the position is not checked against the list's length.
    const Case cases[] = {
        {"crf", 22, crfs, 6},
        {"crf", 28, crfs, 0},
        {"crf", nullptr, crfs, 6},
        {"crf", 0, crfs, 6},
        {"qp", nullptr, crfs, 6},
        {"cqp", nullptr, crfs, std::nullopt},
        {"q", nullptr, crfs, std::nullopt},
        {"bitrate", nullptr, plain, 5},
        {"bitrate", "", plain, 5},
        {"pix_fmt", "yuv420p10le", korvane::pix_fmts, 1},
        {"gpu", -1, gpus, 0},
        {"gpu", 0, gpus, 1},
        {"gpu", 2, gpus, 3},
        {"pa_taq", 1, {"Auto", "0", "1", "2"}, 2},
        {"tune", "b", plain, 1},
        {"flag", true, plain, 1},
        {"flag", false, plain, 0},
        {"number", 2, plain, 2},
        {"none", nullptr, plain, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel->determine_default(c.widget, c.value, c.items), c.position) << c.widget << " " << c.value;

    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    // Without the fourth argument a value that is not listed falls back to the first item and is
    // logged. With it set to true, as in the last two checks, the same situation throws, so a
    // caller can tell a miss from a real match at position 0.
    EXPECT_EQ(panel->determine_default("tune", "z", plain), 0);
    EXPECT_NE(log.text().find("ERROR|Could not set default for tune to z as it's not in the list: ['a', 'b', 'c']"),
              std::string::npos)
        << log.text();
    EXPECT_THROW(panel->determine_default("crf", 2, crfs, true), korvane::KorvaneInternalException);
    EXPECT_THROW(panel->determine_default("bitrate", "3500k", plain, true), korvane::KorvaneInternalException);
}

// Each stored rate enters by two routes, construction and profile selection, which agree on the
// item and on the gathered value but not on the custom field's text: for 3500k it shows "3500k"
// after construction and "3500" after selection, and both are read back as "3500k".
TEST_F(Panels, StoredRatesFindTheirItemOrBecomeCustom) {
    struct Case {
        const char* what;
        std::optional<korvane::Number> crf;
        std::optional<std::string> bitrate;
        const char* built_item;    // when the panel is built from the profile
        const char* built_custom;  // the custom field then
        const char* selected_custom;  // after a profile selection
        ordered_json kind_value;   // what the record gets
    };
    const Case cases[] = {
        {"a listed CRF", 22, std::nullopt, "22 (1080p)", "30", "30", {"qp", 22}},
        {"CRF 2", 2, std::nullopt, "Custom", "2", "2", {"qp", 2}},
        {"CRF 22.5", 22.5, std::nullopt, "Custom", "22.5", "22.5", {"qp", 22.5}},
        {"a listed bitrate", std::nullopt, "3000k", "3000k   (1920x1080p @ 30fps)", "3000", "3000",
         {"bitrate", "3000k"}},
        {"bitrate 3500k", std::nullopt, "3500k", "Custom", "3500k", "3500", {"bitrate", "3500k"}},
    };
    for (const auto& c : cases) {
        // A fresh record already selects quality mode, so crf is overwritten in every case.
        // Assigning nullopt clears it for the bitrate cases and leaves exactly one of the two
        // rates set.
        x265Settings stored;
        stored.crf = c.crf;
        stored.bitrate = c.bitrate;
        const bool by_bitrate = c.bitrate.has_value();
        const char* combo = by_bitrate ? "bitrate" : "crf";
        const char* custom = by_bitrate ? "custom_bitrate" : "custom_crf";

        profile().x265 = stored;
        HEVC* built = x265();
        EXPECT_EQ(text(built->combo_widget(combo)), c.built_item) << c.what;
        EXPECT_EQ(text(built->line_widget(custom)), c.built_custom) << c.what;
        // The custom field can be edited just while the combo stands on "Custom". A listed item
        // leaves the field disabled, holding 30 for CRF 22, or 3000 for the 3000k case.
        EXPECT_EQ(built->line_widget(custom)->isEnabled(), std::string(c.built_item) == "Custom") << c.what;
        // A profile sets the mode to lower-case "crf", while a click on the radio sets its caption
        // "CRF". get_mode_settings() answers "qp" for both, so code that compares the mode
        // directly has to allow for the two spellings.
        EXPECT_EQ(*built->mode, by_bitrate ? "Bitrate" : "crf") << c.what;
        const auto [kind, value] = built->get_mode_settings();
        EXPECT_EQ((ordered_json{kind, value}), c.kind_value) << c.what;

        // The second panel is constructed from a default profile, and the stored one is put in
        // place afterwards. In the other order construction would already have set the controls
        // and update_profile() would have nothing to prove.
        profile().x265 = x265Settings{};
        HEVC* selected = x265();
        profile().x265 = stored;
        selected->update_profile();
        EXPECT_EQ(text(selected->combo_widget(combo)), c.built_item) << c.what;
        EXPECT_EQ(text(selected->line_widget(custom)), c.selected_custom) << c.what;
        EXPECT_EQ(selected->line_widget(custom)->isEnabled(), std::string(c.built_item) == "Custom") << c.what;
        const auto [kind2, value2] = selected->get_mode_settings();
        EXPECT_EQ((ordered_json{kind2, value2}), c.kind_value) << c.what;
    }
}

TEST_F(Panels, TypedRateValues) {
    auto* panel = x265();
    struct Case {
        const char* mode;
        const char* typed;
        ordered_json kind_value;
        const char* logged;  // empty: nothing
    };
    // A point with no digits after it is accepted: "22." and "22.0" both equal 22. Empty text and
    // a lone point fall back to 30 with different messages. A bitrate gets its "k" when it lacks
    // one, so 4500 becomes "4500k" but "3500k" is not doubled, and an empty one becomes 3000k.
    const Case cases[] = {
        {"CRF", "22.5", {"qp", 22.5}, ""},
        {"CRF", "22.", {"qp", 22}, ""},
        {"CRF", "22.0", {"qp", 22}, ""},
        {"CRF", "", {"qp", 30}, "ERROR|No value provided for custom QP/CRF value, defaulting to 30"},
        {"CRF", ".", {"qp", 30}, "ERROR|Custom QP/CRF value is not a number, defaulting to 30"},
        {"Bitrate", "4500", {"bitrate", "4500k"}, ""},
        {"Bitrate", "3500k", {"bitrate", "3500k"}, ""},
        {"Bitrate", "", {"bitrate", "3000k"}, "ERROR|No custom bitrate provided, defaulting to 3000k"},
    };
    // Both combos are set to "Custom" once; in the loop the clicked radio decides which of the two
    // custom fields get_mode_settings() reads.
    panel->combo_widget("crf")->setCurrentText("Custom");
    panel->combo_widget("bitrate")->setCurrentText("Custom");
    for (const auto& c : cases) {
        // A new capture for each case, so an error logged for one typed value cannot satisfy or
        // spoil the check of the next.
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        const bool bitrate = std::string(c.mode) == "Bitrate";
        (bitrate ? static_cast<QAbstractButton*>(panel->bitrate_radio) : panel->qp_radio)->click();
        EXPECT_EQ(*panel->mode, c.mode);
        panel->line_widget(bitrate ? "custom_bitrate" : "custom_crf")->setText(c.typed);
        const auto [kind, value] = panel->get_mode_settings();
        EXPECT_EQ((ordered_json{kind, value}), c.kind_value) << c.typed;
        if (*c.logged) EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        else EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
    }
    // A listed item gives its leading value.
    panel->combo_widget("bitrate")->setCurrentText("12000k (3840x2160p @ 30fps)");
    // Bitrate mode is still on here because the last case of the loop clicked that radio; the
    // quality check below has to click the other one first.
    EXPECT_EQ(panel->get_mode_settings().second, "12000k");
    panel->qp_radio->click();
    panel->combo_widget("crf")->setCurrentText("28 (x265 default - lower quality)");
    // Quality is returned as a number and bitrate as text with its unit, so this compares with 28
    // and not with "28".
    EXPECT_EQ(panel->get_mode_settings().second, 28);
}

TEST_F(Panels, ADecimalFieldReadsAPointUnderAGermanDesktop) {
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back at the end.
    const QLocale before;
    // The switch comes before the panel is constructed, so that widgets and validators taking the
    // default locale get German, whose decimal sign is a comma. Under such a locale a validator
    // would by itself refuse the point in "22.5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* panel = x265();
    panel->show();
    load_source();
    // Needed before typing: the field is disabled for listed items, and a disabled line edit
    // ignores key presses.
    panel->combo_widget("crf")->setCurrentText("Custom");
    QLineEdit* field = panel->line_widget("custom_crf");
    field->clear();
    QTest::keyClicks(field, "22.5");  // typed, so the validator has its say
    EXPECT_EQ(text(field), "22.5");
    EXPECT_EQ(panel->gather().as<x265Settings>()->crf, korvane::Number(22.5));
    // The default locale belongs to the whole process. The checks above are EXPECT, which carry on
    // after a failure, so this line is reached; an ASSERT there could return early and leave later
    // tests running in German.
    QLocale::setDefault(before);
}

TEST_F(Panels, RadiosTickedByAProfileNeverRunSetMode) {
    auto* panel = new CountingHEVC(container.get(), *main, app);
    x265Settings by_bitrate;
    by_bitrate.bitrate = "6000k";
    // A default record carries a CRF, so it is cleared to leave the bitrate as the single stored
    // rate.
    by_bitrate.crf.reset();
    profile().x265 = by_bitrate;
    panel->update_profile();
    EXPECT_EQ(*panel->mode, "Bitrate");
    EXPECT_TRUE(panel->bitrate_radio->isChecked());
    profile().x265 = x265Settings{};
    panel->update_profile();
    EXPECT_EQ(*panel->mode, "crf");
    EXPECT_TRUE(panel->qp_radio->isChecked());
    // Both radios have been ticked by now, one by each profile, and neither tick went through
    // set_mode(). An override can therefore rely on being called for clicks, but must not count on
    // it to learn of a profile change.
    EXPECT_EQ(panel->set_modes, 0);

    // A click does, with the radio's text as the mode.
    load_source();
    // Loading a source comes before the reset, so that the one build counted below can be due to
    // the click alone.
    main->reset_counts();
    // This radio is already ticked, yet the click still runs set_mode() and turns "crf" into
    // "CRF": the panel responds to the click, not to a change of the tick.
    panel->qp_radio->click();
    EXPECT_EQ(panel->set_modes, 1);
    EXPECT_EQ(*panel->mode, "CRF");
    EXPECT_EQ(main->builds, 1);
    EXPECT_EQ(panel->get_mode_settings().first, "qp");
}

TEST_F(Panels, TheCustomTextIsSharedByEveryPanel) {
    load_source();
    auto* first = x265();
    // The outer spaces stay in the field but not in the shared text, which is stored trimmed; the
    // next panel shows that trimmed form.
    first->ffmpeg_extras_widget->setText("  -tag:v hvc1 ");
    EXPECT_EQ(korvane::ffmpeg_extra_command(), "-tag:v hvc1");
    first->close();

    auto* second = x264();
    EXPECT_EQ(text(second->ffmpeg_extras_widget), "-tag:v hvc1");
    // Writes the panel's state into the current video as an x264Settings. as<>() answers null for
    // a record of another type, so the pointer is asserted before it is used.
    second->update_video_encoder_settings();
    const auto* record = app.korvane.current_video->video_settings.video_encoder_settings.as<x264Settings>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->extra, "-tag:v hvc1");

    // A profile whose record has no custom text empties it, whatever was typed.
    second->update_profile();
    EXPECT_EQ(text(second->ffmpeg_extras_widget), "");
    EXPECT_EQ(korvane::ffmpeg_extra_command(), "");
}

// No code of the panel's own takes part: the table alone has to supply construction from the
// profile, the link from widget to record field, and the gathered record.
TEST_F(Panels, ATableOnlyPanelGathersItsRecord) {
    load_source();
    x264Settings stored;
    stored.preset = "slow";
    stored.tune = "film";
    stored.pix_fmt = "yuv420p12le";  // not an item: the first one, logged
    stored.bitrate = "3000k";
    stored.crf.reset();
    stored.bitrate_passes = 1;
    profile().x264 = stored;
    // Set up before the panel, because the unlisted pixel format is reported while the controls
    // get their starting positions.
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    auto* panel = x264();
    EXPECT_NE(log.text().find("Could not set default for pix_fmt to yuv420p12le"), std::string::npos);
    // Pairs of widget name and record field, in table order; max_mux shows that the two names can
    // differ. The rate controls and the custom line are absent, since their values reach the
    // record by other means than this list.
    EXPECT_EQ(panel->opts, (std::vector<std::pair<std::string, std::string>>{
                               {"extra_both_passes", "extra_both_passes"},
                               {"preset", "preset"},
                               {"max_mux", "max_muxing_queue_size"},
                               {"tune", "tune"},
                               {"profile", "profile"},
                               {"pix_fmt", "pix_fmt"}}));
    const auto record = *panel->gather().as<x264Settings>();
    EXPECT_EQ(record.preset, "slow");
    EXPECT_EQ(record.tune, "film");
    // The fallback to the first item is what gets stored: "8-bit: yuv420p" is cut at its colon,
    // and the profile's yuv420p12le is gone from the gathered record.
    EXPECT_EQ(record.pix_fmt, "yuv420p");
    EXPECT_EQ(record.bitrate, "3000k");
    EXPECT_FALSE(record.crf);
    EXPECT_EQ(record.bitrate_passes, 1);

    panel->combo_widget("tune")->setCurrentText("default");
    EXPECT_FALSE(panel->gather().as<x264Settings>()->tune);  // the first item is unset
}

TEST_F(Panels, OnePassBitrateEncodesStayOnePass) {
    x265Settings one_pass;
    one_pass.bitrate = "6000k";
    one_pass.crf.reset();
    one_pass.bitrate_passes = 1;

    // Chosen by a profile.
    auto* selected = x265();
    profile().x265 = one_pass;
    selected->update_profile();
    EXPECT_EQ(text(selected->combo_widget("bitrate_passes")), "1");
    EXPECT_EQ(selected->gather().as<x265Settings>()->bitrate_passes, 1);

    // And a queued video reopened with the selected profile at its defaults.
    profile().x265 = x265Settings{};
    load_source()->video_settings.video_encoder_settings = one_pass;
    // The profile is back at its defaults when this panel is constructed, so the "1" checked below
    // must come from the video's record through reload().
    auto* reopened = x265();
    reopened->reload();
    EXPECT_EQ(text(reopened->combo_widget("bitrate_passes")), "1");
    reopened->update_video_encoder_settings();
    EXPECT_EQ(app.korvane.current_video->video_settings.video_encoder_settings.as<x265Settings>()->bitrate_passes, 1);
}

// A record belongs to one encoder, and a panel refuses any other type by throwing. The flag must
// be down again even when reload() is left by an exception, so its reset cannot simply stand as
// the last statement of a normal run.
TEST_F(Panels, ReloadingAnotherEncodersRecordFailsAndLetsGo) {
    auto* panel = x265();
    load_source()->video_settings.video_encoder_settings = x264Settings{};
    EXPECT_THROW(panel->reload(), korvane::KorvaneInternalException);
    EXPECT_FALSE(panel->updating_settings);
}

TEST_F(Panels, ReloadKeepsAComboWhoseStoredTextIsNotAnItem) {
    auto* panel = x265();
    // Picks an item by hand first, so that a combo left alone can be told from one reset to its
    // start. "insane" is not an item and leaves "slow" standing, while the valid tune of the same
    // record is still applied.
    panel->combo_widget("preset")->setCurrentText("slow");
    x265Settings stored;
    stored.preset = "insane";
    stored.tune = "grain";
    load_source()->video_settings.video_encoder_settings = stored;
    panel->reload();
    EXPECT_EQ(text(panel->combo_widget("preset")), "slow");
    EXPECT_EQ(text(panel->combo_widget("tune")), "grain");
}

TEST_F(Panels, AControlWithoutAFieldIsLoggedAndKeepsItsStart) {
    // With no record field to read from, the starting item comes from default_position, which
    // counts from zero: 1 selects "two". Such a control does not appear in opts, so whoever adds
    // one has to carry its value into the record separately.
    struct Unbound : korvane::SettingPanel {
        Unbound(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
            : SettingPanel(parent, main, app, "x264") {
            build_table({.bindings = {korvane::combo("look", "Look", {"one", "two"},
                                                     {.field = "", .default_position = 1})}});
        }
    };
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    Unbound panel(container.get(), *main, app);
    EXPECT_EQ(text(panel.combo_widget("look")), "two");
    EXPECT_TRUE(panel.opts.empty());
    EXPECT_NE(log.text().find("WARNING|No opt provided for widget"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" look"), std::string::npos);
}

TEST_F(Panels, AClosedPanelLetsGoOfItsMaps) {
    auto* panel = x265();
    EXPECT_FALSE(panel->widgets.empty());
    // Closing empties all three maps, so anything looked up by widget name has to be read before
    // close().
    panel->close();
    EXPECT_TRUE(panel->widgets.empty());
    EXPECT_TRUE(panel->labels.empty());
    EXPECT_TRUE(panel->opts.empty());
}

TEST_F(Panels, ThePageStandsWhereTheTableSays) {
    PlacedPanel panel(container.get(), *main, app);
    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    ASSERT_TRUE(grid);
    struct Cell {
        int row, column, row_span, column_span;
        bool operator==(const Cell&) const = default;
    };
    // indexOf() knows just the grid's direct items and answers -1 for others. A row inside a
    // nested line, or one not laid out, therefore keeps the starting value of row -1 and column
    // -1.
    auto cell_of = [grid](const QLayoutItem* item) {
        Cell c{-1, -1, 0, 0};
        const int at = grid->indexOf(item);
        if (at >= 0) grid->getItemPosition(at, &c.row, &c.column, &c.row_span, &c.column_span);
        return c;
    };
    // A captioned row of the left column: its caption in the first cell, its
    // control in the second, so the controls of that column start at one place.
    EXPECT_EQ(cell_of(panel.row("preset")), (Cell{0, 1, 1, 1}));
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), panel.labels.at("preset"));
    // The grid has six columns: captions in 0, the left controls in 1, the right side in 2 to 5.
    // The rate group fills the right side over rows 0 to 4, and wide(8) takes all six columns of
    // row 8.
    EXPECT_EQ(cell_of(panel.row("modes")), (Cell{0, 2, 5, 4}));
    EXPECT_EQ(cell_of(panel.row("custom")), (Cell{8, 0, 1, 6}));
    // Two rows of one place are one line, in the table's order.
    QLayout* line = grid->itemAtPosition(6, 2)->layout();
    ASSERT_TRUE(line);
    EXPECT_EQ(cell_of(line), (Cell{6, 2, 1, 4}));
    EXPECT_LT(line->indexOf(panel.row("tune")), line->indexOf(panel.row("profile")));
    // indexOf() gives -1 for an absent row, which would also pass the less-than check above, so
    // tune must be shown to be there.
    EXPECT_GE(line->indexOf(panel.row("tune")), 0);
    // A row without a place is the panel's to lay out.
    EXPECT_EQ(cell_of(panel.row("pix_fmt")).row, -1);
    EXPECT_EQ(grid->itemAtPosition(6, 0)->widget(), panel.own);
    // The links stand under the custom line, at its bottom.
    QLayoutItem* links = grid->itemAtPosition(9, 0);
    ASSERT_TRUE(links && links->widget());
    EXPECT_EQ(cell_of(links), (Cell{9, 0, 1, 6}));
    EXPECT_EQ(links->alignment(), Qt::AlignBottom);
    EXPECT_TRUE(qobject_cast<QLabel*>(links->widget())->text().contains("Guide"));
    // The table's stretch_row takes the spare height. It lies between the controls and the custom
    // line in row 8, so extra height pushes the custom line and links downwards.
    EXPECT_EQ(grid->rowStretch(7), 1);
    // Laying out the page does not show it; a panel stays hidden until its owner makes it visible.
    EXPECT_TRUE(panel.isHidden());
}

TEST_F(Panels, ARateRadioSetsTheModeWithoutAnOverride) {
    struct PlainRate : korvane::SettingPanel {
        PlainRate(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
            : SettingPanel(parent, main, app, "x264") {
            build_table({.bindings = {korvane::rate_group({.bitrates = {"1000k", "Custom"}, .qps = {"23", "Custom"}})}});
        }
    };
    PlainRate panel(container.get(), *main, app);
    // Reset after construction, so that the two builds counted at the end belong to the two
    // clicks, one each.
    main->reset_counts();
    panel.bitrate_radio->click();
    // mode is optional, and comparing it without dereferencing makes an unset mode a failed check
    // instead of undefined behaviour.
    EXPECT_EQ(panel.mode, "Bitrate");
    EXPECT_EQ(panel.get_mode_settings().first, "bitrate");
    panel.qp_radio->click();
    EXPECT_EQ(panel.mode, "CRF");
    EXPECT_EQ(panel.get_mode_settings().first, "qp");
    EXPECT_EQ(main->builds, 2);
}

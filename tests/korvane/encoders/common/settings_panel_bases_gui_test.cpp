/*
 * Builds small panels from the shared VAAPI, VCE and QSV rows and compares what their widgets show
 * with the record that gather() returns. Each panel class hands its rows to build_table in its
 * constructor, so the widgets can be looked up by name right after construction. Device lists go
 * into config() and stored records into profile() before the panel that should show them is built;
 * update_profile() and reload() then refill an existing panel. The last test builds the listed
 * hardware panels instead and looks at their labels.
 */
#include "korvane/encoders/common/settings_panel_bases.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "korvane/base/language.h"
#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"
#include "korvane/models/encc_settings.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/widgets/link_addresses.h"

using korvane::Binding;
using korvane::ordered_json;
using kvtest::PanelScene;

namespace {

// Panels made of the bases' rows only, as the hardware panels will list them.
class VaapiRows : public korvane::VAAPIPanel {
public:
    // The key passed to the base goes with the record type: this panel's gather() is read as
    // VAAPIH264Settings, so changing one means changing the other.
    VaapiRows(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
        : VAAPIPanel(parent, main, app, "vaapi_h264") {
        build_table({.bindings = {init_modes(), korvane::custom_line("Custom ffmpeg options", true), init_max_mux(),
                                  init_vaapi_device(), init_low_power(), init_idr_interval(), init_b_depth(),
                                  init_async_depth(), init_aud(), init_level(), init_rc_mode()}});
    }
};

class VceRows : public korvane::VCEPanel {
public:
    VceRows(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
        : VCEPanel(parent, main, app, "vceencc_hevc") {
        // A vector rather than a braced list in the call, because the pre-analysis rows arrive as
        // a list of their own and are appended in between.
        std::vector<Binding> rows = {init_modes(), korvane::custom_line("Custom VCEEncC options", true),
                                     korvane::combo("min_q", "Min Q", {"I", "20", "30"}, {.write = korvane::Write::TextOrUnset}),
                                     korvane::combo("max_q", "Max Q", {"I", "40", "50"}, {.write = korvane::Write::TextOrUnset}),
                                     init_decoder(), init_output_depth(), init_pre_analysis()};
        for (auto& b : pa_bindings()) rows.push_back(std::move(b));
        // The fixed item list is empty and the items come from the configured devices. What is
        // written is the device's number, not its position: "5: Radeon F" as second item gives 5,
        // not 1.
        rows.push_back(korvane::combo("device", "Device", {},
                                      {.write = korvane::Write::DeviceNumber,
                                       .item_source = device_items("vceencc_devices")}));
        rows.push_back(init_dhdr10_info());
        build_table({.bindings = rows});
        // These are the names of the two combos bound above. The base locks the controls named
        // here while the quality mode is chosen and frees them again for the bitrate mode.
        rate_limits = {"min_q", "max_q"};
        init_pa_row();
        // Placed as the encoder's own panel places it, so the panel owns the rows in it.
        (new QVBoxLayout(this))->addLayout(pa_area);
    }
};

class QsvRows : public korvane::QSVEncPanel {
public:
    QsvRows(QWidget* parent, korvane::MainPage& main, korvane::KorvaneApp& app)
        : QSVEncPanel(parent, main, app, "qsvencc_hevc") {
        // The 10-bit row is a plain check box; its name, force_ten_bit, is what the ten-bit test
        // below looks up to see it ticked and locked.
        build_table({.bindings = {init_modes(), korvane::custom_line("Custom QSVEncC options", true), init_adapt_ref(),
                                  init_adapt_ltr(), init_adapt_cqm(), korvane::check_box("force_ten_bit", "10-bit")}});
    }
};

class Bases : public PanelScene {};

}  // namespace

TEST_F(Bases, VaapiRowsGiveTheRecordsDefaults) {
    auto* panel = new VaapiRows(container.get(), *main, app);
    EXPECT_EQ(*panel->mode, "qp");
    EXPECT_TRUE(panel->qp_radio->isChecked());
    EXPECT_EQ(text(panel->combo_widget("qp")), "26");
    // The bitrate combo has a value to show even though the panel starts in the quality mode. The
    // record below leaves bitrate unset, so a shown value is no proof of a written one.
    EXPECT_EQ(text(panel->combo_widget("bitrate")), "3000k");
    EXPECT_EQ(text(panel->combo_widget("level")), "auto");
    EXPECT_EQ(text(panel->combo_widget("async_depth")), "2");
    EXPECT_EQ(text(panel->line_widget("vaapi_device")), "/dev/dri/renderD128");
    // Dereferencing copies the record, so later changes to the panel do not show in it until
    // gather() is called again.
    auto record = *panel->gather().as<korvane::VAAPIH264Settings>();
    EXPECT_EQ(record.qp, korvane::Number(26));
    EXPECT_FALSE(record.bitrate);
    EXPECT_FALSE(record.level);  // "auto" is unset
    EXPECT_EQ(record.rc_mode, "auto");
    EXPECT_EQ(record.async_depth, "2");
    EXPECT_EQ(record.b_depth, "1");
    EXPECT_EQ(record.idr_interval, "0");
    EXPECT_EQ(record.pix_fmt, "vaapi");

    // From here the bitrate side is chosen, so qp must become unset in its turn. The custom field
    // takes a bare number and the record carries the unit: "2500" becomes "2500k".
    panel->bitrate_radio->click();
    panel->combo_widget("bitrate")->setCurrentText("Custom");
    panel->line_widget("custom_bitrate")->setText("2500");
    // A cleared device line is written as an empty string and does not fall back to the default
    // path.
    panel->line_widget("vaapi_device")->clear();
    // The text rows are written as typed, with no check that they hold a number.
    panel->line_widget("b_depth")->setText("two");
    panel->combo_widget("rc_mode")->setCurrentText("CBR");
    record = *panel->gather().as<korvane::VAAPIH264Settings>();
    EXPECT_EQ(record.bitrate, "2500k");
    EXPECT_FALSE(record.qp);
    EXPECT_EQ(record.vaapi_device, "");
    EXPECT_EQ(record.b_depth, "two");
    EXPECT_EQ(record.rc_mode, "CBR");
}

TEST_F(Bases, PreAnalysisShowsAndEnablesItsRowsAndRefreshesNothing) {
    auto* panel = new VceRows(container.get(), *main, app);
    auto pa_shown = [](VceRows* panel, bool on) {
        for (const auto& [name, control] : panel->widgets)
            if (name.starts_with("pa_")) {
                // isHidden() tells whether the control itself was hidden. isVisible() would also
                // be false for a control whose window was never shown.
                EXPECT_EQ(!control->isHidden(), on) << name;
                EXPECT_EQ(control->isEnabled(), on) << name;
            }
        // Captions are kept apart from the controls, in labels, and have to follow the same
        // switch. A key missing there makes at() throw.
        for (const char* caption : {"pa_row1", "pa_row2", "pa_sc", "pa_fskip_maxqp"})
            EXPECT_EQ(!panel->labels.at(caption)->isHidden(), on) << caption;
    };
    pa_shown(panel, false);
    load_source();
    // Loading the source may count refreshes or builds of its own, so the counters start again
    // here and the check below sees the tick alone.
    main->reset_counts();
    panel->check_widget("pre_analysis")->setChecked(true);
    pa_shown(panel, true);
    EXPECT_EQ(main->refreshes + main->builds, 0);

    panel->combo_widget("pa_initqpsc")->setCurrentText("12");
    panel->combo_widget("pa_lookahead")->setCurrentText("120");
    panel->combo_widget("pa_taq")->setCurrentText("1");
    // The skip threshold takes no sign: "-5" cannot be typed.
    QLineEdit* fskip = panel->line_widget("pa_fskip_maxqp");
    fskip->clear();
    // Typed one character at a time because insert() validates the whole result: "-" is refused
    // and leaves the field empty, then "5" is accepted.
    for (QChar c : QString("-5")) fskip->insert(QString(c));
    EXPECT_EQ(fskip->text(), "5");
    // Zero and an empty field both leave the threshold unset; 20 further down is written as a
    // number.
    fskip->setText("0");
    EXPECT_FALSE(panel->gather().as<korvane::VCEEncCSettings>()->pa_fskip_maxqp);
    fskip->clear();
    EXPECT_FALSE(panel->gather().as<korvane::VCEEncCSettings>()->pa_fskip_maxqp);
    fskip->setText("20");
    auto record = *panel->gather().as<korvane::VCEEncCSettings>();
    EXPECT_EQ(record.pa_initqpsc, 12);
    EXPECT_EQ(record.pa_lookahead, 120);
    EXPECT_EQ(record.pa_taq, 1);
    EXPECT_EQ(record.pa_fskip_maxqp, 20);
    EXPECT_TRUE(record.pre_analysis);

    // Stored values come back, "TAQ" by its text.
    profile().vceencc_hevc = record;
    // A new panel reads the stored record while it is built, so its pre-analysis rows must be
    // shown and enabled without a click on the box.
    auto* again = new VceRows(container.get(), *main, app);
    EXPECT_EQ(text(again->combo_widget("pa_taq")), "1");
    EXPECT_EQ(text(again->combo_widget("pa_initqpsc")), "12");
    pa_shown(again, true);
}

TEST_F(Bases, DevicesAndRateLimits) {
    // The keys of this object are the device numbers, and each item's text is made of the key and
    // the name, as in "1: Radeon B".
    config().vceencc_devices = korvane::Tessel(ordered_json{{"0", {{"name", "Radeon A"}, {"encoders", {"hevc"}}}},
                                                            {"1", {{"name", "Radeon B"}, {"encoders", {"hevc"}}}}});
    korvane::VCEEncCSettings stored;
    stored.device = 1;
    profile().vceencc_hevc = stored;
    auto* panel = new VceRows(container.get(), *main, app);
    EXPECT_EQ(text(panel->combo_widget("device")), "1: Radeon B");
    EXPECT_EQ(panel->gather().as<korvane::VCEEncCSettings>()->device, 1);
    // The record's default bitrate: the bitrate mode.
    EXPECT_EQ(*panel->mode, "Bitrate");
    EXPECT_EQ(text(panel->combo_widget("bitrate")), "5000k   (1920x1080p @ 60fps)");
    // The quality combo keeps its default while the bitrate mode is on; choosing the quality mode
    // below writes this 28.
    EXPECT_EQ(text(panel->combo_widget("cqp")), "28");

    panel->qp_radio->click();
    EXPECT_FALSE(panel->combo_widget("min_q")->isEnabled());
    EXPECT_FALSE(panel->combo_widget("max_q")->isEnabled());
    // Disabling a widget stops the user, not a call from code, so the value can still be set here
    // and gather() must not skip it.
    panel->combo_widget("min_q")->setCurrentText("20");
    const auto by_quality = *panel->gather().as<korvane::VCEEncCSettings>();
    EXPECT_EQ(by_quality.cqp, korvane::Number(28));
    EXPECT_FALSE(by_quality.bitrate);
    EXPECT_EQ(by_quality.min_q, "20");  // written while locked too
    panel->bitrate_radio->click();
    EXPECT_TRUE(panel->combo_widget("min_q")->isEnabled());

    // Numbers the tool gave, not positions: device 5 is the second item.
    config().vceencc_devices = korvane::Tessel(ordered_json{{"2", {{"name", "Radeon C"}, {"encoders", {"hevc"}}}},
                                                            {"5", {{"name", "Radeon F"}, {"encoders", {"hevc"}}}}});
    stored.device = 5;
    profile().vceencc_hevc = stored;
    auto* numbered = new VceRows(container.get(), *main, app);
    EXPECT_EQ(text(numbered->combo_widget("device")), "5: Radeon F");
    EXPECT_EQ(numbered->gather().as<korvane::VCEEncCSettings>()->device, 5);
    // The first item is device 2, so index 0 must write 2.
    numbered->combo_widget("device")->setCurrentIndex(0);
    EXPECT_EQ(numbered->gather().as<korvane::VCEEncCSettings>()->device, 2);
    stored.device = 1;  // no such device: no selection
    profile().vceencc_hevc = stored;
    // The combo still lists devices 2 and 5, so the stored 1 matches no item. The selection is
    // cleared rather than left on the earlier device, and gather() then writes 0.
    numbered->update_profile();
    EXPECT_EQ(numbered->combo_widget("device")->currentIndex(), -1);
    EXPECT_EQ(numbered->gather().as<korvane::VCEEncCSettings>()->device, 0);
    auto queued = load_source();
    stored.device = 5;
    // The profile still says device 1 at this point. Finding device 5 after reload() shows that
    // the record came from the queued video and not from the profile.
    queued->video_settings.video_encoder_settings = stored;
    numbered->reload();
    EXPECT_EQ(text(numbered->combo_widget("device")), "5: Radeon F");

    // With no devices at all the combo is empty, and the record still gets device 0, as it does
    // without a selection.
    config().vceencc_devices = korvane::Tessel(ordered_json::object());
    auto* none = new VceRows(container.get(), *main, app);
    EXPECT_EQ(none->combo_widget("device")->count(), 0);
    EXPECT_EQ(none->gather().as<korvane::VCEEncCSettings>()->device, 0);
}

TEST_F(Bases, TheTenBitRuleFollowsTheSourceAndRemoveHdr) {
    auto* panel = new QsvRows(container.get(), *main, app);
    QCheckBox* ten_bit = panel->check_widget("force_ten_bit");
    // Called before any source is loaded: it must return without touching the box or asking for a
    // refresh.
    panel->setting_change();  // no video: nothing
    EXPECT_TRUE(ten_bit->isEnabled());
    EXPECT_EQ(main->refreshes, 0);

    load_source("bt2020nc", 10);
    // A 10-bit bt2020nc source ticks the box and locks it, so the user cannot turn it off while
    // HDR is kept.
    panel->new_source();
    EXPECT_TRUE(ten_bit->isChecked());
    EXPECT_FALSE(ten_bit->isEnabled());
    // Removing HDR gives the choice back but does not make it: the box is unlocked and keeps its
    // tick.
    main->hdr_removed = true;
    panel->setting_change();
    EXPECT_TRUE(ten_bit->isChecked());
    EXPECT_TRUE(ten_bit->isEnabled());
    EXPECT_EQ(main->previews, 1);

    main->hdr_removed = false;
    // The box is cleared by hand first, so the check after the 8-bit source shows that
    // new_source() does not tick it again.
    ten_bit->setChecked(false);
    load_source("bt709", 8);
    panel->new_source();
    EXPECT_FALSE(ten_bit->isChecked());
    EXPECT_TRUE(ten_bit->isEnabled());

    panel->check_widget("adapt_ltr")->setChecked(true);
    const auto record = *panel->gather().as<korvane::QSVEncCSettings>();
    EXPECT_TRUE(record.adapt_ltr);
    EXPECT_FALSE(record.adapt_ref);
    EXPECT_EQ(record.bitrate, "5000k");
}

// The hardware tools' warning sign says what it warns of: it stands beside
// the "still experimental" notice, or beside the tool's options link, and
// goes with the link where the build has no address for it.
TEST_F(Bases, TheWarningSignNeverStandsAlone) {
    struct Case {
        const char* key;
        // Empty where the build has no address for the page, in which case neither the link nor a
        // sign beside it is expected.
        std::string_view options_page;
        // Says where the sign belongs, not that it is there: the expectation below also needs an
        // address.
        bool sign_beside_link;
        bool notice;
    };
    namespace pages = korvane::addresses;
    const Case cases[] = {
        {"nvencc_hevc", pages::nvencc_options_page(), false, false},
        {"nvencc_avc", pages::nvencc_options_page(), false, false},
        {"nvencc_av1", pages::nvencc_options_page(), true, false},
        {"qsvencc_hevc", pages::qsvencc_options_page(), false, true},
        {"qsvencc_avc", pages::qsvencc_options_page(), false, true},
        {"qsvencc_av1", pages::qsvencc_options_page(), true, false},
        {"vceencc_hevc", pages::vceencc_options_page(), false, false},
        {"vceencc_avc", pages::vceencc_options_page(), false, false},
        {"vceencc_av1", pages::vceencc_options_page(), true, false},
    };
    // Translated the same way as a panel's own text, so the comparison does not depend on the
    // language in use.
    const QString notice = QString::fromStdString(korvane::t("QSVEncC Encoder support is still experimental!"));
    for (const auto& c : cases) {
        QWidget* panel = kvtest::listed_panel(c.key).panel->make(container.get(), *main, app);
        int signs = 0;
        bool has_notice = false, has_link = false;
        // findChildren() searches the whole tree below the panel, so labels inside nested widgets
        // count too.
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            // A label that holds text has a null pixmap, so each label with a picture is counted
            // as a sign.
            if (!label->pixmap().isNull()) ++signs;
            has_notice = has_notice || label->text() == notice;
            has_link = has_link || label->text().contains("<a ");
        }
        // For nvencc_av1 this gives one sign with an options address and none without. For
        // qsvencc_hevc the notice alone gives one sign, whatever the address.
        const bool sign = c.notice || (c.sign_beside_link && !c.options_page.empty());
        EXPECT_EQ(signs, sign ? 1 : 0) << c.key;
        EXPECT_EQ(has_notice, c.notice) << c.key;
        if (signs) {
            EXPECT_TRUE(has_notice || has_link) << c.key << ": a sign without words";
        }
    }
}

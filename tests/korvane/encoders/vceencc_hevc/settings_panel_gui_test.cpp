/*
 * Operates the VCEEncC settings panels through their widgets and checks both what they show and
 * what gather() writes to the record. The PanelScene fixture supplies the surroundings, including
 * the profile and the config. A panel takes its starting values from these when it is built, so
 * tests that need stored values write them first and construct the panel afterwards. The HEVC
 * panel gets most of the attention; one test covers its AVC and AV1 counterparts, and the last
 * measures the laid-out rows.
 */
#include "korvane/encoders/vceencc_hevc/settings_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/vceencc_av1/settings_panel.h"
#include "korvane/encoders/vceencc_avc/settings_panel.h"
#include "korvane/models/encc_settings.h"
#include "korvane/tools/zemrik_helpers.h"
#include "support/test_support.h"

using korvane::VCEEncCSettings;
using korvane::encoders::vceencc_hevc::VCEENCC;

namespace {

class VCEEncCPanel : public kvtest::PanelScene {
protected:
    VCEENCC* build() { return new VCEENCC(container.get(), *main, app); }
    static VCEEncCSettings gathered(const korvane::SettingPanel& p) { return *p.gather().as<VCEEncCSettings>(); }
    // Uses isHidden() because most tests never show the panel: isVisible() would be false for a
    // child of an unshown window, even for a row that is switched on.
    static void expect_pre_analysis(const korvane::SettingPanel& p, bool on) {
        int controls = 0;
        for (const auto& [name, control] : p.widgets)
            if (name.starts_with("pa_")) {
                ++controls;
                EXPECT_EQ(!control->isHidden(), on) << name;
                EXPECT_EQ(control->isEnabled(), on) << name;
                // Some controls have no label under their own name, so a missing one is not an
                // error.
                if (p.labels.count(name)) {
                    EXPECT_EQ(!p.labels.at(name)->isHidden(), on) << name;
                }
            }
        // Guards the loop: without the count, renamed or missing pa_ widgets would let it pass
        // having checked too little.
        EXPECT_EQ(controls, 11);
        for (const char* caption : {"pa_row1", "pa_row2"}) EXPECT_EQ(!p.labels.at(caption)->isHidden(), on) << caption;
    }
};

}  // namespace

TEST_F(VCEEncCPanel, AProfileWithoutVCEEncCSettingsGivesTheRecordsDefaults) {
    VCEENCC* p = build();
    EXPECT_EQ(*p->mode, "Bitrate");
    // The item's text carries a resolution hint after the number, and the record must keep just
    // "5000k".
    EXPECT_EQ(text(p->combo_widget("bitrate")), "5000k   (1920x1080p @ 60fps)");
    EXPECT_EQ(text(p->line_widget("pa_fskip_maxqp")), "35");
    EXPECT_EQ(p->combo_widget("cqp")->minimumWidth(), 250);
    const auto record = gathered(*p);
    EXPECT_EQ(record.bitrate, "5000k");
    EXPECT_FALSE(record.cqp);
    EXPECT_EQ(record.preset, "slow");
    EXPECT_EQ(record.mv_precision, "q-pel");
    EXPECT_EQ(record.pa_fskip_maxqp, 35);
    EXPECT_TRUE(record.pa_ltr);
    EXPECT_EQ(record.pa_paq, "none");  // an item's text, always
    EXPECT_EQ(record.pa_motion_quality, "none");
    for (const auto& unset : {record.output_depth, record.level, record.ref, record.min_q, record.max_q})
        EXPECT_FALSE(unset);
    // These are optional numbers, so the test is whether a value is present; a stored 0 would
    // count as set and fail.
    EXPECT_FALSE(record.pa_initqpsc || record.pa_lookahead || record.pa_taq);
}

TEST_F(VCEEncCPanel, PreAnalysisShowsItsRowsWithoutRebuildingAndKeepsTheirValues) {
    VCEENCC* p = build();
    expect_pre_analysis(*p, false);
    load_source();
    // Building the panel and loading the source may raise the counters, so they are cleared here
    // to measure the checkbox alone.
    main->reset_counts();
    p->check_widget("pre_analysis")->setChecked(true);
    expect_pre_analysis(*p, true);
    EXPECT_EQ(main->refreshes + main->builds, 0);
    p->combo_widget("pa_initqpsc")->setCurrentText("12");
    p->combo_widget("pa_taq")->setCurrentText("1");
    p->check_widget("pre_analysis")->setChecked(false);
    expect_pre_analysis(*p, false);
    auto record = gathered(*p);
    EXPECT_FALSE(record.pre_analysis);
    EXPECT_EQ(record.pa_initqpsc, 12);  // hidden, still written
    EXPECT_EQ(record.pa_taq, 1);

    // A profile saved with pre-analysis on opens with the rows shown.
    record.pre_analysis = true;
    // The profile has to hold the record before the second panel is built, because its rows are
    // set up from it during construction.
    profile().vceencc_hevc = record;
    VCEENCC* again = build();
    expect_pre_analysis(*again, true);
    EXPECT_EQ(text(again->combo_widget("pa_taq")), "1");
}

TEST_F(VCEEncCPanel, TheCqpModeLocksMinAndMaxQ) {
    VCEENCC* p = build();
    load_source();
    p->qp_radio->click();
    EXPECT_FALSE(p->combo_widget("min_q")->isEnabled());
    EXPECT_FALSE(p->combo_widget("max_q")->isEnabled());
    // The lock covers just the two quantiser limits; a neighbouring control such as ref stays
    // usable.
    EXPECT_TRUE(p->combo_widget("ref")->isEnabled());
    p->bitrate_radio->click();
    EXPECT_TRUE(p->combo_widget("min_q")->isEnabled());
}

TEST_F(VCEEncCPanel, DevicesComeFromTheToolsReports) {
    // Has to be set before the tool is run by the query below, and stays in force until the test
    // ends.
    kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "several");
    const auto query =
        korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool("VCEEncC64"), false, false, true);
    // The panel fills its device combo from this list, so it must be in place before build().
    config().vceencc_devices = korvane::Tessel(query.devices);
    VCEEncCSettings stored;
    stored.device = 1;
    profile().vceencc_hevc = stored;
    VCEENCC* p = build();
    EXPECT_EQ(p->combo_widget("device")->count(), 3);
    // The stored number 1 selects the item whose text starts with "1: ", and gather() turns that
    // item back into the number.
    EXPECT_TRUE(text(p->combo_widget("device")).starts_with("1: ")) << text(p->combo_widget("device"));
    EXPECT_EQ(gathered(*p).device, 1);
}

TEST_F(VCEEncCPanel, TheTwinsDifferWhereTheySay) {
    auto* avc = new korvane::encoders::vceencc_avc::VCEENCCAVC(container.get(), *main, app);
    EXPECT_FALSE(avc->widgets.count("tier"));
    EXPECT_FALSE(avc->widgets.count("copy_hdr10"));
    EXPECT_EQ(avc->combo_widget("level")->count(), 11);
    EXPECT_EQ(text(avc->combo_widget("profile")), "Auto");
    avc->combo_widget("b_frames")->setCurrentText("2");
    const auto avc_record = *avc->gather().as<korvane::VCEEncCAVCSettings>();
    EXPECT_EQ(avc_record.profile, "Auto");  // written always
    EXPECT_EQ(avc_record.b_frames, "2");
    // The panel has no tier widget, so the record keeps its default value for that field.
    EXPECT_EQ(avc_record.tier, "high");

    // The AV1 class has the same name as the HEVC one brought in by the using declaration, so it
    // needs its full namespace.
    auto* av1 = new korvane::encoders::vceencc_av1::VCEENCC(container.get(), *main, app);
    EXPECT_EQ(text(av1->combo_widget("preset")), "slower");
    av1->combo_widget("bitrate_mode")->setCurrentText("qvbr");
    EXPECT_EQ(av1->gather().as<korvane::VCEEncCAV1Settings>()->bitrate_mode, "qvbr");
}

// Shown, the CQP combo is at least 250 wide, starts where the bitrate combo
// does and reaches its row's "Custom:" as that one does: no empty stretch
// leaves the caption standing alone.
TEST_F(VCEEncCPanel, TheCQPRowLinesUpWithTheBitrateRow) {
    VCEENCC* p = build();
    p->resize(1300, 380);
    p->show();
    // Layout work is posted as events, so several rounds run before positions are read; measuring
    // straight after show() could see unfinished geometry.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The widgets may have different parents, so positions are converted to the panel's
    // coordinates before being compared.
    auto span = [p](QWidget* w) { return QRect(w->mapTo(p, QPoint()), w->size()); };
    QComboBox* cqp_combo = p->combo_widget("cqp");
    const QRect cqp = span(cqp_combo), bitrate = span(p->combo_widget("bitrate"));
    EXPECT_GE(cqp.width(), 250);
    EXPECT_EQ(cqp.left(), bitrate.left());
    QLabel* custom = nullptr;
    // The search starts at the CQP combo's parent because the bitrate row has a "Custom:" caption
    // as well.
    for (QLabel* label : cqp_combo->parentWidget()->findChildren<QLabel*>())
        if (label->text() == "Custom:") custom = label;
    // Stops the test here, since the next check dereferences the pointer.
    ASSERT_NE(custom, nullptr);
    // QRect::right() is the last pixel inside the rectangle, so a difference of 12 leaves 11 free
    // pixels between the two.
    EXPECT_LE(span(custom).left() - cqp.right(), 12) << "the CQP row's Custom: stands apart from its combo";
}

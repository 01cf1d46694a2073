/*
 * Builds the QSVEncC settings panels as real widgets, operates their combo boxes and radio
 * buttons, and compares what they show with the record that gather() returns. The shared scene
 * supplies the container, main window and app, and can load a source and hold a stored profile. A
 * stored profile is set before the panel is built, while later changes to the main window reach a
 * panel through new_source() or setting_change().
 */
#include "korvane/encoders/qsvencc_hevc/settings_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/qsvencc_av1/settings_panel.h"
#include "korvane/encoders/qsvencc_avc/settings_panel.h"
#include "korvane/models/encc_settings.h"

using korvane::QSVEncCH264Settings;
using korvane::QSVEncCSettings;
using korvane::encoders::qsvencc_avc::QSVEncH264;
using korvane::encoders::qsvencc_hevc::QSVEnc;

namespace {

class QSVEncCPanel : public kvtest::PanelScene {
protected:
    QSVEnc* build() { return new QSVEnc(container.get(), *main, app); }
    // Copies the record out, so a test can keep it after the object returned by gather() is gone.
    // The panel passed in must gather a QSVEncCSettings.
    static QSVEncCSettings gathered(const korvane::SettingPanel& p) { return *p.gather().as<QSVEncCSettings>(); }
};

const char* const q_limits[] = {"min_q_i", "min_q_p", "min_q_b", "max_q_i", "max_q_p", "max_q_b"};

}  // namespace

TEST_F(QSVEncCPanel, AProfileWithoutQSVEncCSettingsGivesTheRecordsDefaults) {
    QSVEnc* p = build();
    EXPECT_EQ(text(p->combo_widget("preset")), "best");
    EXPECT_EQ(text(p->combo_widget("lookahead")), "off");
    EXPECT_EQ(text(p->combo_widget("qp_mode")), "cqp");
    EXPECT_EQ(text(p->combo_widget("decoder")), "Auto");
    EXPECT_EQ(text(p->combo_widget("level")), "Auto");
    EXPECT_EQ(text(p->combo_widget("min_q_p")), "P");
    EXPECT_EQ(text(p->combo_widget("bitrate")), "5000k   (1920x1080p @ 60fps)");
    EXPECT_EQ(text(p->combo_widget("cqp")), "28");
    // Comparing the whole dump also covers the fields that have no check of their own above.
    EXPECT_EQ(p->gather()->dump(), QSVEncCSettings{}.dump());
}

TEST_F(QSVEncCPanel, TheCqpModeLocksTheQLimitsButStillWritesThem) {
    QSVEnc* p = build();
    load_source();
    p->combo_widget("min_q_p")->setCurrentText("20");
    p->combo_widget("lookahead")->setCurrentText("10");
    p->combo_widget("level")->setCurrentText("6.2");
    // click() emits clicked as a user's press does, whereas setChecked() would emit only toggled.
    p->qp_radio->click();
    for (const char* name : q_limits) EXPECT_FALSE(p->combo_widget(name)->isEnabled()) << name;
    const auto record = gathered(*p);
    EXPECT_EQ(record.cqp, korvane::Number(28));
    EXPECT_FALSE(record.bitrate);
    // min_q_i was left alone and stays unset, while min_q_p keeps its "20": the lock disables the
    // combo box but does not discard its value.
    EXPECT_FALSE(record.min_q_i);
    EXPECT_EQ(record.min_q_p, "20");
    EXPECT_EQ(record.lookahead, "10");
    EXPECT_EQ(record.level, "6.2");
    p->bitrate_radio->click();
    for (const char* name : q_limits) EXPECT_TRUE(p->combo_widget(name)->isEnabled()) << name;
}

TEST_F(QSVEncCPanel, TheTenBitRuleHoldsInAllThree) {
    load_source("bt2020nc", 10);
    std::vector<korvane::SettingPanel*> panels = {
        build(), new QSVEncH264(container.get(), *main, app),
        new korvane::encoders::qsvencc_av1::QSVAV1Enc(container.get(), *main, app)};
    for (auto* p : panels) {
        // The panels share one main window, and the previous round left this flag true.
        main->hdr_removed = false;
        p->new_source();
        EXPECT_FALSE(p->check_widget("force_ten_bit")->isEnabled()) << p->profile_name;
        EXPECT_TRUE(p->check_widget("force_ten_bit")->isChecked()) << p->profile_name;
        main->hdr_removed = true;
        // hdr_removed is a plain member, so assigning it notifies nobody; this call makes the
        // panel look at it again.
        p->setting_change();
        EXPECT_TRUE(p->check_widget("force_ten_bit")->isEnabled()) << p->profile_name;
    }
}

TEST_F(QSVEncCPanel, TheAvcPanelHasItsProfileAndLevels) {
    auto* avc = new QSVEncH264(container.get(), *main, app);
    EXPECT_FALSE(avc->widgets.count("copy_hdr10"));
    EXPECT_EQ(avc->labels.at("profile")->text(), "Profile");
    EXPECT_EQ(avc->combo_widget("level")->count(), 20);
    avc->combo_widget("level")->setCurrentText("4");
    avc->combo_widget("profile")->setCurrentText("high");
    const auto record = *avc->gather().as<QSVEncCH264Settings>();
    EXPECT_EQ(record.level, "4");
    EXPECT_EQ(record.profile, "high");
    // The HEVC list holds "5.0", not "5": a stored "5" gives "Auto".
    QSVEncCSettings stored;
    stored.level = "5";
    profile().qsvencc_hevc = stored;
    // "Auto" is gathered as a level without a value.
    EXPECT_FALSE(gathered(*build()).level);
}

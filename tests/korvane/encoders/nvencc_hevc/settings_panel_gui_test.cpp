#include "korvane/encoders/nvencc_hevc/settings_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/nvencc_av1/settings_panel.h"
#include "korvane/encoders/nvencc_avc/settings_panel.h"
#include "korvane/models/encc_settings.h"
#include "korvane/tools/zemrik_helpers.h"
#include "support/test_support.h"

using korvane::NVEncCAVCSettings;
using korvane::NVEncCSettings;
using korvane::encoders::nvencc_avc::NVENCCAVC;
using korvane::encoders::nvencc_hevc::NVENCC;

namespace {

// Adds the HEVC panel and its record type to the common scene; the AV1 and AVC panels are created
// directly in the tests that need them.
class NVEncCPanel : public kvtest::PanelScene {
protected:
    NVENCC* build() { return new NVENCC(container.get(), *main, app); }
    // Returns a copy, so the values stay usable after the temporary returned by gather is gone.
    static NVEncCSettings gathered(const korvane::SettingPanel& p) { return *p.gather().as<NVEncCSettings>(); }
};

// The controls that apply to bitrate mode alone: the VBR target and the I, P and B values of the
// three limits. The names are the widgets' keys in the panel.
const char* const rate_limits[] = {"vbr_target", "init_q_i", "init_q_p", "init_q_b", "min_q_i",
                                   "min_q_p",    "min_q_b",  "max_q_i",  "max_q_p",  "max_q_b"};

}  // namespace

// With nothing stored, the panel must open on the defaults of the record itself.
TEST_F(NVEncCPanel, AProfileWithoutNVEncCSettingsGivesTheRecordsDefaults) {
    NVENCC* p = build();
    EXPECT_EQ(text(p->combo_widget("preset")), "quality");
    EXPECT_EQ(text(p->combo_widget("tier")), "high");
    EXPECT_EQ(text(p->combo_widget("multipass")), "2pass-full");
    EXPECT_EQ(text(p->combo_widget("lookahead")), "off");
    EXPECT_EQ(text(p->combo_widget("aq_strength")), "Auto");
    EXPECT_EQ(text(p->combo_widget("mv_precision")), "Auto");
    EXPECT_EQ(text(p->combo_widget("b_ref_mode")), "disabled");
    // An unset quantiser shows its own letter as the placeholder, so "B" here means no value.
    EXPECT_EQ(text(p->combo_widget("init_q_b")), "B");
    EXPECT_EQ(*p->mode, "Bitrate");
    EXPECT_EQ(text(p->combo_widget("bitrate")), "5000k   (1920x1080p @ 60fps)");
    EXPECT_EQ(text(p->combo_widget("cqp")), "28");
    // Comparing the full dump also covers the fields that are not looked at one by one above.
    EXPECT_EQ(p->gather()->dump(), NVEncCSettings{}.dump());
}

TEST_F(NVEncCPanel, TheModeSwitchesTheRateLimitsAndTheyStayReadable) {
    NVENCC* p = build();
    for (const char* name : rate_limits) {
        EXPECT_TRUE(p->combo_widget(name)->isEnabled()) << name;
        EXPECT_GE(p->combo_widget(name)->minimumSizeHint().width(), 45) << name;
        // QWIDGETSIZE_MAX is Qt's value for no maximum, so this fails as soon as a fixed width is
        // set on the box.
        EXPECT_EQ(p->combo_widget(name)->maximumWidth(), QWIDGETSIZE_MAX) << name << " has a fixed width";
    }
    load_source();
    // Loading a source may move the counters, so they are cleared to let the next check see just
    // the click.
    main->reset_counts();
    p->qp_radio->click();
    EXPECT_EQ(*p->mode, "CQP");
    EXPECT_EQ(main->builds, 1);
    // The limits have no effect with constant QP, so they are greyed out but keep their contents.
    for (const char* name : rate_limits) EXPECT_FALSE(p->combo_widget(name)->isEnabled()) << name;
    // Setting the text from code works on a disabled box as well, and the value is still gathered:
    // disabling does not clear a limit.
    p->combo_widget("init_q_p")->setCurrentText("20");
    p->combo_widget("lookahead")->setCurrentText("16");
    const auto record = gathered(*p);
    EXPECT_EQ(record.cqp, korvane::Number(28));
    // In CQP mode the bitrate must be unset, because the command builder prefers a bitrate over a
    // constant QP whenever one is there.
    EXPECT_FALSE(record.bitrate);
    EXPECT_FALSE(record.init_q_i);  // "I" is unset
    EXPECT_EQ(record.init_q_p, "20");
    EXPECT_EQ(record.lookahead, 16);
    p->bitrate_radio->click();
    for (const char* name : rate_limits) EXPECT_TRUE(p->combo_widget(name)->isEnabled()) << name;
}

TEST_F(NVEncCPanel, StoredQualityValuesOpenInTheCqpMode) {
    struct Case {
        double cqp;
        const char* item;
        const char* custom;
    };
    // 20 is an entry of the list and is selected directly, leaving the custom field at its 30. 35
    // is not, so the list shows "Custom" and the field carries the number. Both must gather back
    // to the stored value.
    for (const Case c : {Case{20, "20", "30"}, Case{35, "Custom", "35"}}) {
        NVEncCSettings stored;
        stored.bitrate.reset();
        stored.cqp = korvane::Number(static_cast<int>(c.cqp));
        // Stored before build, since the panel reads the profile while it is being created.
        profile().nvencc_hevc = stored;
        NVENCC* p = build();
        EXPECT_TRUE(p->qp_radio->isChecked()) << c.cqp;
        EXPECT_EQ(text(p->combo_widget("cqp")), c.item);
        EXPECT_EQ(text(p->line_widget("custom_cqp")), c.custom);
        EXPECT_EQ(text(p->combo_widget("bitrate")), "4000k   (1920x1080p @ 30fps)");
        EXPECT_EQ(gathered(*p).cqp, stored.cqp);
    }
}

TEST_F(NVEncCPanel, TheTenBitRuleOnTheHevcAndAv1PanelsOnly) {
    auto* av1 = new korvane::encoders::nvencc_av1::NVENCC(container.get(), *main, app);
    // The casts give both panels one common pointer type, which the braced list needs.
    for (korvane::SettingPanel* p : {static_cast<korvane::SettingPanel*>(build()), static_cast<korvane::SettingPanel*>(av1)}) {
        main->hdr_removed = false;
        // The previous round loaded a source, so it has to be removed again for the check without
        // a video.
        app.korvane.current_video.reset();
        p->setting_change();  // no video: nothing
        EXPECT_EQ(main->refreshes, 0);
        load_source("bt2020nc", 10);
        p->new_source();
        QCheckBox* ten_bit = p->check_widget("force_ten_bit");
        EXPECT_TRUE(ten_bit->isChecked());
        // While HDR is kept, a 10-bit source forces the box on and locks it. Removing HDR unlocks
        // it below without clearing the tick.
        EXPECT_FALSE(ten_bit->isEnabled());
        main->hdr_removed = true;
        p->setting_change();
        EXPECT_TRUE(ten_bit->isChecked());
        EXPECT_TRUE(ten_bit->isEnabled());
        EXPECT_EQ(main->previews, 1);
        main->reset_counts();
    }

    // The AVC panel has none: a deep source changes nothing, Remove HDR only refreshes.
    load_source("bt2020nc", 10);
    auto* avc = new NVENCCAVC(container.get(), *main, app);
    EXPECT_FALSE(avc->widgets.count("force_ten_bit"));
    EXPECT_FALSE(avc->widgets.count("tier"));
    EXPECT_FALSE(avc->widgets.count("copy_hdr10"));
    avc->new_source();
    avc->setting_change();
    // The counter was cleared at the end of the loop, so this one preview comes from the two AVC
    // calls together.
    EXPECT_EQ(main->previews, 1);
    // The AVC record still has a tier although the panel offers no control for it; the default has
    // to pass through.
    EXPECT_EQ(avc->gather().as<NVEncCAVCSettings>()->tier, "high");
}

TEST_F(NVEncCPanel, TheTwinsOfferTheirOwnBFrames) {
    NVEncCAVCSettings avc_stored;
    avc_stored.b_frames = "5";  // beyond the AVC list: "Auto"
    profile().nvencc_avc = avc_stored;
    auto* avc = new NVENCCAVC(container.get(), *main, app);
    EXPECT_EQ(text(avc->combo_widget("b_frames")), "Auto");
    EXPECT_EQ(avc->combo_widget("b_frames")->itemText(avc->combo_widget("b_frames")->count() - 1), "4");
    // The stored 5 is not carried along unseen: what the list shows as "Auto" is gathered as
    // unset.
    EXPECT_FALSE(avc->gather().as<NVEncCAVCSettings>()->b_frames);

    auto* av1 = new korvane::encoders::nvencc_av1::NVENCC(container.get(), *main, app);
    // A list that cannot be edited takes a text only if it has that entry, so gathering "7" shows
    // that AV1 offers it.
    av1->combo_widget("b_frames")->setCurrentText("7");
    EXPECT_EQ(av1->gather().as<korvane::NVEncCAV1Settings>()->b_frames, "7");
}

TEST_F(NVEncCPanel, DevicesComeFromTheToolsReports) {
    const struct {
        const char* mode;
        std::vector<std::string> items;
    } cases[] = {
        {"several", {"0: Fixture GPU 0", "1: Fixture GPU 1", "2: Fixture GPU 2"}},
        {"one", {"0: Fixture GPU 0"}},
    };
    for (const auto& c : cases) {
        // Selects which devices the fixture tool reports. The variable is set for this round only.
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", c.mode);
        const auto query =
            korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool("NVEncC64"), false, true, false);
        config().nvencc_devices = korvane::Tessel(query.devices);
        NVEncCSettings stored;
        // Device 2 exists in the first report but not in the second, so one stored value covers
        // both outcomes.
        stored.device = 2;
        profile().nvencc_hevc = stored;
        NVENCC* p = build();
        QComboBox* device = p->combo_widget("device");
        std::vector<std::string> items;
        for (int i = 0; i < device->count(); ++i) items.push_back(device->itemText(i).toStdString());
        EXPECT_EQ(items, c.items) << c.mode;
        // Device 2 where the tool has one, else no selection and device 0.
        const bool present = c.items.size() > 2;
        EXPECT_EQ(text(device), present ? "2: Fixture GPU 2" : "") << c.mode;
        EXPECT_EQ(gathered(*p).device, present ? 2 : 0) << c.mode;
        if (present) {
            device->setCurrentIndex(1);
            EXPECT_EQ(gathered(*p).device, 1);
        }
    }
    // An empty report must give an empty list and not an invented device.
    config().nvencc_devices = korvane::Tessel(korvane::ordered_json::object());
    EXPECT_EQ(build()->combo_widget("device")->count(), 0);
}

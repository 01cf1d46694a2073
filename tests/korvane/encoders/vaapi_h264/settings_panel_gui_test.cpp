/*
 * Builds the four VAAPI settings panels, reads their widgets and compares the record that gather()
 * collects from them. The first test pins the starting values the panels share and the fields that
 * two of them lack. The second drives the H.264 panel through rate control and a custom bitrate,
 * stores the gathered record on the current video and reloads a fresh panel from it.
 */
#include "korvane/encoders/vaapi_h264/settings_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/vaapi_hevc/settings_panel.h"
#include "korvane/encoders/vaapi_mpeg2/settings_panel.h"
#include "korvane/encoders/vaapi_vp9/settings_panel.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::SettingPanel;
namespace enc = korvane::encoders;

namespace {

class VaapiPanels : public kvtest::PanelScene {};

}  // namespace

TEST_F(VaapiPanels, TheBuiltInProfilesStartInTheQpMode) {
    struct Case {
        SettingPanel* panel;
        // True for the panels that have the level, async_depth and aud widgets; the other two must
        // not have them at all.
        bool full;
    };
    const Case cases[] = {
        {new enc::vaapi_h264::VAAPIH264(container.get(), *main, app), true},
        {new enc::vaapi_hevc::VAAPIHEVC(container.get(), *main, app), true},
        {new enc::vaapi_mpeg2::VAAPIMPEG2(container.get(), *main, app), false},
        {new enc::vaapi_vp9::VAAPIVP9(container.get(), *main, app), false},
    };
    for (const auto& c : cases) {
        SettingPanel* p = c.panel;
        SCOPED_TRACE(p->profile_name);
        EXPECT_EQ(*p->mode, "qp");
        EXPECT_EQ(text(p->combo_widget("qp")), "26");
        EXPECT_EQ(text(p->combo_widget("bitrate")), "3000k");
        EXPECT_EQ(text(p->combo_widget("rc_mode")), "auto");
        EXPECT_EQ(text(p->combo_widget("max_mux")), "1024");
        EXPECT_EQ(text(p->line_widget("vaapi_device")), "/dev/dri/renderD128");
        EXPECT_EQ(text(p->line_widget("b_depth")), "1");
        EXPECT_EQ(text(p->line_widget("idr_interval")), "0");
        for (const char* name : {"level", "async_depth", "aud"}) EXPECT_EQ(p->widgets.count(name), c.full ? 1u : 0u);
        const auto record = p->gather();
        EXPECT_EQ(record->read_field("qp"), korvane::ordered_json(26));
        // The bitrate combo shows 3000k, but in the QP mode the record's bitrate is null, so one
        // rate field is set at a time.
        EXPECT_TRUE(record->read_field("bitrate")->is_null());
        EXPECT_EQ(record->read_field("pix_fmt"), korvane::ordered_json("vaapi"));
        // Starting from the panel's own defaults and changing just the fields named below makes
        // the final comparison catch a difference in any other field too.
        auto expected = korvane::default_settings(p->profile_name)->dump();
        expected["qp"] = 26;
        expected["bitrate"] = nullptr;
        if (c.full) expected["level"] = nullptr;  // "auto" is unset
        EXPECT_EQ(record->dump(), expected);
    }
}

TEST_F(VaapiPanels, TheRateModeAndTheRateControlAreIndependent) {
    auto* p = new enc::vaapi_h264::VAAPIH264(container.get(), *main, app);
    load_source();
    p->combo_widget("rc_mode")->setCurrentText("CBR");
    // Dereferencing copies the record, so later widget changes do not reach it until gather() is
    // called again.
    auto record = *p->gather().as<korvane::VAAPIH264Settings>();
    EXPECT_EQ(record.rc_mode, "CBR");
    // Choosing CBR leaves the panel in its QP mode: rc_mode is a separate field and does not
    // switch the rate.
    EXPECT_EQ(record.qp, korvane::Number(26));
    p->bitrate_radio->click();
    EXPECT_EQ(*p->mode, "Bitrate");
    p->combo_widget("bitrate")->setCurrentText("Custom");
    // The number is typed without a unit. gather() writes 2500 as "2500k", and the reload below
    // turns it back into "Custom" with "2500".
    p->line_widget("custom_bitrate")->setText("2500");
    record = *p->gather().as<korvane::VAAPIH264Settings>();
    EXPECT_EQ(record.bitrate, "2500k");
    EXPECT_FALSE(record.qp);
    EXPECT_FALSE(record.level);  // "auto" is unset

    // A queued record comes back whatever the profile holds.
    app.korvane.current_video->video_settings.video_encoder_settings = record;
    auto* reloaded = new enc::vaapi_h264::VAAPIH264(container.get(), *main, app);
    // The new panel takes its widgets from the current video's record here, so that record must be
    // stored before this call.
    reloaded->reload();
    EXPECT_TRUE(reloaded->bitrate_radio->isChecked());
    EXPECT_EQ(text(reloaded->combo_widget("bitrate")), "Custom");
    EXPECT_EQ(text(reloaded->line_widget("custom_bitrate")), "2500");
    EXPECT_EQ(text(reloaded->combo_widget("level")), "auto");
}

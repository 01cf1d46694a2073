/*
 * Checks the NVENC settings panel in both directions: what its widgets show for a stored record,
 * and what record it gathers from them. A test that needs stored values puts them into profile()
 * before it builds the panel, since the panel takes its starting values from there. Edits are then
 * made on the widgets and read back through gathered().
 */
#include "korvane/encoders/ffmpeg_hevc_nvenc/settings_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::FFmpegNVENCSettings;
using korvane::encoders::ffmpeg_hevc_nvenc::NVENC;

namespace {

class NvencPanel : public kvtest::PanelScene {
protected:
    NVENC* build() { return new NVENC(container.get(), *main, app); }
    // Returns a copy, so the record stays usable after the temporary result of gather() is gone.
    static FFmpegNVENCSettings gathered(const NVENC& p) { return *p.gather().as<FFmpegNVENCSettings>(); }
};

}  // namespace

TEST_F(NvencPanel, AProfileWithoutNvencSettingsGivesTheRecordsDefaults) {
    NVENC* p = build();
    EXPECT_EQ(text(p->combo_widget("preset")), "slow");
    EXPECT_EQ(text(p->combo_widget("pix_fmt")), "10-bit: p010le");
    EXPECT_EQ(text(p->combo_widget("rc")), "default");
    EXPECT_EQ(text(p->combo_widget("gpu")), "any");
    EXPECT_EQ(text(p->combo_widget("level")), "auto");
    EXPECT_EQ(text(p->line_widget("rc_lookahead")), "0");
    EXPECT_EQ(text(p->combo_widget("bitrate")), "6000k  (1080p @ 30fps)");
    EXPECT_FALSE(p->qp_radio->isEnabled());
    const auto record = gathered(*p);
    // Opening the panel and gathering at once must not change a setting. The shown words therefore
    // have to turn back into the stored values: "any" into -1 and "default" into an rc without a
    // value.
    EXPECT_EQ(record.dump(), FFmpegNVENCSettings{}.dump());
    EXPECT_EQ(record.gpu, -1);
    EXPECT_FALSE(record.rc);
}

// This panel has no usable quality mode. A stored qp of 22 without a bitrate therefore opens as
// bitrate mode with 6000k, and the gathered record no longer holds the qp.
TEST_F(NvencPanel, AStoredQualityStillGivesABitrate) {
    FFmpegNVENCSettings stored;
    stored.bitrate.reset();
    stored.qp = korvane::Number(22);
    profile().ffmpeg_hevc_nvenc = stored;
    NVENC* p = build();
    EXPECT_EQ(*p->mode, "Bitrate");
    EXPECT_TRUE(p->bitrate_radio->isChecked());
    EXPECT_EQ(gathered(*p).bitrate, "6000k");
    EXPECT_FALSE(gathered(*p).qp);
    // Updating the profile must not bring back the quality mode.
    p->update_profile();
    EXPECT_EQ(*p->mode, "Bitrate");
    EXPECT_EQ(gathered(*p).bitrate, "6000k");
}

TEST_F(NvencPanel, TheGpuIsFoundByItsNumber) {
    // Each number makes the round trip from record to shown text and back, with -1 shown as "any".
    for (int gpu : {0, 3, -1}) {
        FFmpegNVENCSettings stored;
        stored.gpu = gpu;
        profile().ffmpeg_hevc_nvenc = stored;
        NVENC* p = build();
        EXPECT_EQ(text(p->combo_widget("gpu")), gpu < 0 ? "any" : std::to_string(gpu));
        EXPECT_EQ(gathered(*p).gpu, gpu);
    }
}

TEST_F(NvencPanel, TypedAndChosenValues) {
    NVENC* p = build();
    load_source();
    p->combo_widget("bitrate")->setCurrentText("Custom");
    // The field holds the bare number; gathering adds the "k", so 7000 becomes 7000k.
    p->line_widget("custom_bitrate")->setText("7000");
    p->combo_widget("spatial_aq")->setCurrentText("on");
    p->check_widget("extra_both_passes")->setChecked(true);
    p->line_widget("rc_lookahead")->setText("-");  // typing a sign: 0 for now
    auto record = gathered(*p);
    EXPECT_EQ(record.bitrate, "7000k");
    EXPECT_EQ(record.spatial_aq, 1);
    EXPECT_TRUE(record.extra_both_passes);
    EXPECT_EQ(record.rc_lookahead, 0);
    p->line_widget("rc_lookahead")->setText("16");
    EXPECT_EQ(gathered(*p).rc_lookahead, 16);

    // The edits above may have asked for previews too. Clearing the counts first leaves just the
    // one from setting_change.
    main->reset_counts();
    p->setting_change();
    EXPECT_EQ(main->previews, 1);
}

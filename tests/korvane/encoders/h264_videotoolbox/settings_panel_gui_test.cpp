/*
 * Checks the H.264 and HEVC VideoToolbox settings panels, which are tested together because they
 * share the same kinds of fields. Stored values go into profile() before a panel is built; the
 * tests then read the chosen items and gather a record back. The main concern is how a stored
 * value finds its list item, and what happens when the list has no such item.
 */
#include "korvane/encoders/h264_videotoolbox/settings_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/hevc_videotoolbox/settings_panel.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::H264VideoToolboxSettings;
using korvane::HEVCVideoToolboxSettings;
using korvane::encoders::h264_videotoolbox::H264VideoToolbox;
using korvane::encoders::hevc_videotoolbox::HEVCVideoToolbox;

namespace {

// Each call makes a new panel in the shared container, so a changed profile shows up without
// touching a panel built earlier.
class VideoToolboxPanels : public kvtest::PanelScene {
protected:
    H264VideoToolbox* h264() { return new H264VideoToolbox(container.get(), *main, app); }
    HEVCVideoToolbox* hevc() { return new HEVCVideoToolbox(container.get(), *main, app); }
};

}  // namespace

TEST_F(VideoToolboxPanels, TheBuiltInProfilesGiveQ50) {
    H264VideoToolbox* a = h264();
    EXPECT_EQ(*a->mode, "q");
    EXPECT_EQ(text(a->combo_widget("q")), "50");
    EXPECT_FALSE(a->widgets.count("custom_q"));
    // This is the item shown when no bitrate is stored. Another item also starts with 1800k, so a
    // stored 1800k selects a different one, as a later test shows.
    EXPECT_EQ(text(a->combo_widget("bitrate")), "1800k (1920x1080p @ 24,25,30)");
    EXPECT_EQ(a->gather()->dump(), H264VideoToolboxSettings{}.dump());
    HEVCVideoToolbox* b = hevc();
    EXPECT_EQ(text(b->combo_widget("pix_fmt")), "10-bit: p010le");
    EXPECT_EQ(b->gather()->dump(), HEVCVideoToolboxSettings{}.dump());
}

TEST_F(VideoToolboxPanels, StoredQualityOutsideTheListKeepsTheFirstItem) {
    // One value lies below the list and one above it. Neither is clamped to the nearest end: 150
    // also shows "1".
    for (int q : {0, 150}) {
        H264VideoToolboxSettings stored;
        stored.q = q;
        profile().h264_videotoolbox = stored;
        EXPECT_EQ(text(h264()->combo_widget("q")), "1") << q;
    }
}

// The record keeps a number, not the profile's name. Moving an item in either list would change
// what already stored records mean.
TEST_F(VideoToolboxPanels, ProfilesAreWrittenByPosition) {
    H264VideoToolbox* a = h264();
    a->combo_widget("profile")->setCurrentText("main");
    EXPECT_EQ(a->gather().as<H264VideoToolboxSettings>()->profile, 2);
    HEVCVideoToolbox* b = hevc();
    b->combo_widget("profile")->setCurrentText("Main10");
    EXPECT_EQ(b->gather().as<HEVCVideoToolboxSettings>()->profile, 2);
}

TEST_F(VideoToolboxPanels, StoredBitratesFindTheFirstItemOrBecomeCustom) {
    // The first row matches two items by its bitrate and must take the earlier one, for 1280x720.
    // The last matches none and becomes "Custom", yet gathering still returns 2500k.
    const struct {
        const char* stored;
        const char* item;
    } cases[] = {{"1800k", "1800k (1280x720p @ 50,60)"}, {"3000k", "3000k (1920x1080p @ 50,60)"}, {"2500k", "Custom"}};
    for (const auto& c : cases) {
        H264VideoToolboxSettings stored;
        stored.bitrate = c.stored;
        profile().h264_videotoolbox = stored;
        H264VideoToolbox* p = h264();
        EXPECT_TRUE(p->bitrate_radio->isChecked()) << c.stored;
        EXPECT_EQ(text(p->combo_widget("bitrate")), c.item);
        const auto record = *p->gather().as<H264VideoToolboxSettings>();
        EXPECT_EQ(record.bitrate, c.stored);
        // A stored bitrate selects the bitrate mode, and gathering in that mode leaves the quality
        // without a value.
        EXPECT_FALSE(record.q);
    }
}

#include "korvane/widgets/windows/disposition.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>

#include "korvane/models/video.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/track_row.h"
#include "support/qt_app.h"

namespace {

// A row whose record sits at a position the test moves.
struct Row : korvane::TrackRowLink {
    int position = 0;
    int changes = 0;
    int track_position() const override { return position; }
    void page_update() override { ++changes; }
};

class Dispositions : public ::testing::Test {
protected:
    void SetUp() override {
        video = std::make_shared<korvane::Video>();
        app.korvane.current_video = video;
    }
    void TearDown() override { app.korvane.current_video.reset(); }

    korvane::KorvaneApp& app = kvtest::korvane_app();
    std::shared_ptr<korvane::Video> video;
    Row row;
};

}  // namespace

TEST_F(Dispositions, ASubtitleTracksFlagsShowAndSet) {
    korvane::SubtitleTrack track;
    track.dispositions = {{"default", true}, {"captions", true}, {"hearing_impaired", true}, {"forced", false}};
    video->subtitle_tracks = {korvane::SubtitleTrack{}, track};
    row.position = 1;
    korvane::Disposition dialog(app, row, "Subtitle Track 1", 1, false);
    EXPECT_EQ(row.changes, 1);  // once while the row is built
    EXPECT_EQ(dialog.extras.size(), 6u);
    EXPECT_TRUE(dialog.default_box->isChecked());
    EXPECT_FALSE(dialog.forced_box->isChecked());
    EXPECT_TRUE(dialog.extras.at("hearing_impaired")->isChecked());
    EXPECT_FALSE(dialog.no_extra->isChecked());

    dialog.no_extra->setChecked(true);
    dialog.forced_box->setChecked(true);
    dialog.set_dispositions();
    const auto& flags = video->subtitle_tracks[1].dispositions;
    EXPECT_FALSE(flags.at("hearing_impaired"));
    EXPECT_TRUE(flags.at("forced"));
    EXPECT_TRUE(flags.at("default"));
    EXPECT_TRUE(flags.at("captions"));  // not the dialog's to change
    EXPECT_FALSE(flags.at("karaoke"));
    EXPECT_EQ(row.changes, 2);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Dispositions, ClosingWithoutSetWritesNothing) {
    video->audio_tracks = {korvane::AudioTrack{}};
    korvane::Disposition dialog(app, row, "Audio Track 0", 0, true);
    EXPECT_EQ(dialog.extras.size(), 4u);
    EXPECT_TRUE(dialog.extras.contains("visual_impaired"));
    EXPECT_TRUE(dialog.no_extra->isChecked());
    dialog.show();
    dialog.forced_box->setChecked(true);
    dialog.extras.at("comment")->setChecked(true);
    dialog.hide();
    dialog.show();
    // The boxes keep their state, the extra flag follows the record again.
    EXPECT_TRUE(dialog.forced_box->isChecked());
    EXPECT_TRUE(dialog.no_extra->isChecked());
    EXPECT_TRUE(video->audio_tracks[0].dispositions.empty());
    dialog.hide();
}

TEST_F(Dispositions, TheRecordIsFoundByTheRowsCurrentPosition) {
    korvane::AudioTrack dub;
    dub.dispositions = {{"dub", true}, {"comment", true}};
    video->audio_tracks = {korvane::AudioTrack{}, dub};
    korvane::Disposition dialog(app, row, "Audio Track 0", 0, true);
    row.position = 1;  // the row was moved down
    dialog.show();
    // The last flag of the map that the dialog lists is the chosen one.
    EXPECT_TRUE(dialog.extras.at("comment")->isChecked());
    dialog.extras.at("original")->setChecked(true);
    dialog.set_dispositions();
    EXPECT_TRUE(video->audio_tracks[1].dispositions.at("original"));
    EXPECT_FALSE(video->audio_tracks[1].dispositions.at("dub"));
    EXPECT_TRUE(video->audio_tracks[0].dispositions.empty());
}

TEST_F(Dispositions, ShownThroughAPlainWidgetItFollowsTheRecordToo) {
    video->subtitle_tracks = {korvane::SubtitleTrack{}};
    korvane::Disposition dialog(app, row, "Subtitle Track 0", 0, false);
    ASSERT_TRUE(dialog.no_extra->isChecked());
    // Written after the dialog was built, as a loaded profile or a moved row does.
    video->subtitle_tracks[0].dispositions = {{"karaoke", true}};
    QWidget& window = dialog;
    window.show();
    EXPECT_TRUE(dialog.extras.at("karaoke")->isChecked());
    window.hide();

    video->subtitle_tracks[0].dispositions = {{"lyrics", true}};
    window.setVisible(true);
    EXPECT_TRUE(dialog.extras.at("lyrics")->isChecked());
    window.hide();
}

TEST_F(Dispositions, ClosedFromItsTitleBarItStaysWithTheRowUntilTheRowLetsGo) {
    video->audio_tracks = {korvane::AudioTrack{}};
    korvane::Disposition dialog(app, row, "Audio Track 0", 0, true);
    const int built = row.changes;
    // A plain close, as the title bar's button: hidden, shown again later, still the row's.
    dialog.show();
    EXPECT_TRUE(static_cast<QWidget&>(dialog).close());
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    ASSERT_NE(dialog.get_track(), nullptr);
    dialog.forced_box->setChecked(true);
    dialog.set_dispositions();
    EXPECT_TRUE(video->audio_tracks[0].dispositions.at("forced"));
    EXPECT_EQ(row.changes, built + 1);

    // The row goes: the dialog lets go of it and reaches neither it nor its record again.
    dialog.show();
    EXPECT_TRUE(dialog.release_and_close());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.get_track(), nullptr);
    dialog.forced_box->setChecked(false);
    dialog.set_dispositions();
    EXPECT_TRUE(video->audio_tracks[0].dispositions.at("forced"));
    EXPECT_EQ(row.changes, built + 1);
}

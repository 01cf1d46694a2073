/*
 * Checks the cover tab: which pictures of the source can be passed through, how a user's own file
 * takes a place, and which output stream number each attachment gets. Ticking a copy box or
 * setting a path changes the tab's attachments; a page update then brings the video's
 * attachment_tracks up to date, numbered after the video, audio and kept subtitle streams. A
 * source picture is offered when its stream is there and its extracted file lies in work_path.
 */
#include "korvane/widgets/panels/cover_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "korvane/widgets/panels/subtitle_list.h"
#include "korvane/widgets/track_scene.h"
#include "support/log_capture.h"
#include "support/project_pages.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using kvtest::TrackScene;

namespace {

class CoverTab : public TrackScene {
protected:
    korvane::CoverPanel& tab() { return *container->attachments; }

    // (kind, source stream index or -1, file name) of every attachment record, after a refresh.
    std::vector<std::tuple<std::string, int, std::string, int>> records() {
        // The numbers depend on other tabs, so the page is updated before the records are read;
        // this is how a change on the subtitle tab shows up here. The fourth value is the output
        // stream number.
        page->page_update(false, false);
        std::vector<std::tuple<std::string, int, std::string, int>> out;
        for (const auto& r : video().attachment_tracks)
            out.emplace_back(r.filename.value_or(""), r.index.value_or(-1),
                             r.file_path ? r.file_path->filename().string() : "", r.outdex);
        return out;
    }
    bool shows_picture(const korvane::CoverPanel::Column& column) { return !column.preview->pixmap().isNull(); }

    // A picture file of the user's, under this name.
    fs::path picture(const std::string& name) {
        const fs::path file = sandbox.root() / name;
        // The bytes are those of cover_file() whatever the name says. poster.gif is thus refused
        // for its extension, not for its content.
        fs::copy_file(kvtest::cover_file(), file, fs::copy_options::overwrite_existing);
        return file;
    }
};

using Records = std::vector<std::tuple<std::string, int, std::string, int>>;

}  // namespace

TEST_F(CoverTab, TheSourcesCoverIsPassedThroughAfterTheRealOutputStreams) {
    load(kvtest::track_tabs_clip());
    EXPECT_TRUE(tab().poster.copy->isChecked());
    EXPECT_TRUE(tab().poster.copy->isEnabled());
    EXPECT_FALSE(tab().poster.copy_small->isEnabled());
    EXPECT_FALSE(tab().landscape.copy->isEnabled());
    EXPECT_FALSE(tab().landscape.copy->isChecked());
    // The path field and the copy box exclude each other: while the source's poster is passed
    // through, no path can be typed.
    EXPECT_FALSE(tab().poster.path->isEnabled());
    EXPECT_TRUE(tab().landscape.path->isEnabled());
    EXPECT_TRUE(shows_picture(tab().poster));
    EXPECT_FALSE(shows_picture(tab().landscape));
    ASSERT_EQ(tab().attachments.count("cover"), 1u);
    EXPECT_EQ(tab().attachments.at("cover").index, 5);
    // The video and two audio tracks come first; the subtitles are not kept.
    EXPECT_EQ(records(), (Records{{"cover", 5, "cover.jpg", 3}}));
    EXPECT_EQ(video().attachment_tracks[0].file_path, *video().work_path / "cover.jpg");

    // Kept subtitles count; a burned-in one takes no stream.
    auto subtitle_rows = container->subtitles->subtitle_rows();
    // Both subtitles now count, so the cover moves from 3 to 5: video 0, audio 1 and 2, subtitles
    // 3 and 4. Burning one in leaves a single subtitle stream, and the cover gets 4.
    container->subtitles->preserve_all->click();
    EXPECT_EQ(records(), (Records{{"cover", 5, "cover.jpg", 5}}));
    subtitle_rows[0]->widgets.burn_in->setChecked(true);
    EXPECT_EQ(records(), (Records{{"cover", 5, "cover.jpg", 4}}));

    // Unticked with an empty path field: no poster.
    tab().poster.copy->setChecked(false);
    EXPECT_TRUE(tab().poster.path->isEnabled());
    EXPECT_FALSE(shows_picture(tab().poster));
    EXPECT_EQ(records(), Records{});
}

TEST_F(CoverTab, AUsersPosterWithThePassedThroughLandscapeAndSmallCovers) {
    auto video = probe(kvtest::track_tabs_clip());
    app.korvane.current_video = video;
    for (const char* name : {"cover_land.jpg", "small_cover.png", "small_cover_land.jpg"})
        fs::copy_file(kvtest::cover_file(), *video->work_path / name);
    // Stream 9 names a .gif while the file laid out above is a .jpg, so its picture counts as
    // missing. Stream 8 has a name close to cover_land and must not displace stream 7, and stream
    // 10 has no tags at all, which must be tolerated.
    const auto streams = korvane::ordered_json::parse(R"([
        {"index": 6, "tags": {"filename": "small_cover.png"}},
        {"index": 7, "tags": {"filename": "cover_land.jpg"}},
        {"index": 8, "tags": {"filename": "cover_land_other.jpg"}},
        {"index": 9, "tags": {"filename": "small_cover_land.gif"}},
        {"index": 10}
    ])");
    {
        korvane::LoadingGuard hold(*page);
        tab().new_source(streams);
    }
    EXPECT_FALSE(tab().poster.copy->isEnabled());
    EXPECT_TRUE(tab().landscape.copy->isChecked());
    EXPECT_TRUE(tab().poster.copy_small->isChecked());
    // Its extracted file is missing: not offered.
    EXPECT_FALSE(tab().landscape.copy_small->isEnabled());
    EXPECT_TRUE(shows_picture(tab().landscape));

    const fs::path mine = picture("Poster.JPG");
    tab().poster.path->setText(QString::fromStdString(mine.string()));
    EXPECT_TRUE(shows_picture(tab().poster));
    // No audio rows were loaded, so the video is output 0 and the covers start at 1. The order is
    // poster, landscape, small poster, not that of the source streams, where small_cover with
    // index 6 comes first.
    EXPECT_EQ(records(), (Records{{"cover", -1, "Poster.JPG", 1}, {"cover_land", 7, "cover_land.jpg", 2},
                                  {"small_cover", 6, "small_cover.png", 3}}));

    // A GIF is not taken: the preview and the records stay.
    tab().poster.path->setText(QString::fromStdString(picture("poster.gif").string()));
    EXPECT_TRUE(shows_picture(tab().poster));
    EXPECT_EQ(std::get<2>(records()[0]), "Poster.JPG");

    // A file that is no picture is logged and its path cleared.
    const fs::path broken = sandbox.root() / "broken.png";
    kvtest::write_file(broken, "not a picture");
    // The capture has to exist before the path is set, as the error is logged during setText().
    kvtest::LogCapture logs;
    tab().poster.path->setText(QString::fromStdString(broken.string()));
    EXPECT_TRUE(logs.has("ERROR:Bad image: " + broken.string()));
    EXPECT_TRUE(tab().poster.path->text().isEmpty());
    EXPECT_FALSE(shows_picture(tab().poster));
    // The landscape is now the first record: the earlier Poster.JPG is dropped with the bad path
    // and not kept as it was for the GIF.
    EXPECT_EQ(std::get<0>(records()[0]), "cover_land");
}

TEST_F(CoverTab, BrowsingPutsTheChosenFileInThePathField) {
    load(kvtest::track_tabs_clip());
    const fs::path mine = picture("land.png");
    dialogs.paths.push_back({mine});
    tab().landscape.browse->click();
    const auto requests = dialogs.of_kind<korvane::FileRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Landscape Cover");
    EXPECT_EQ(requests[0].filter, "Supported Image Files (*.png *.jpeg *.jpg)");
    EXPECT_EQ(tab().landscape.path->text().toStdString(), mine.string());
    EXPECT_TRUE(shows_picture(tab().landscape));
    // The user's file has no source stream, hence -1, and takes the number after the
    // passed-through poster.
    EXPECT_EQ(records(), (Records{{"cover", 5, "cover.jpg", 3}, {"cover_land", -1, "land.png", 4}}));
    // A cancelled dialog changes nothing; the next one starts in the chosen file's folder.
    tab().landscape.browse->click();
    // No path was queued for the second click, which is how the scripted dialog is cancelled.
    EXPECT_EQ(dialogs.of_kind<korvane::FileRequest>()[1].dir, sandbox.root());
    EXPECT_EQ(tab().landscape.path->text().toStdString(), mine.string());
}

TEST_F(CoverTab, AQueuedVideoComesBackAndClearingEmptiesEverything) {
    load(kvtest::track_tabs_clip());
    const fs::path mine = picture("mine.jpg");
    korvane::AttachmentTrack user;
    user.outdex = 3;
    user.file_path = mine;
    user.filename = "cover";
    const auto streams = video().streams->json();
    // What decides is the stored record's index: without one the file goes into the path field and
    // the copy box is unticked. With index 5 further down, the same call ticks the box instead.
    tab().reload_from_queue(streams, {user});
    EXPECT_FALSE(tab().poster.copy->isChecked());
    EXPECT_TRUE(tab().poster.path->isEnabled());
    EXPECT_EQ(tab().poster.path->text().toStdString(), mine.string());
    EXPECT_TRUE(shows_picture(tab().poster));
    EXPECT_EQ(records(), (Records{{"cover", -1, "mine.jpg", 3}}));

    korvane::AttachmentTrack passed = user;
    passed.index = 5;
    passed.file_path = *video().work_path / "cover.jpg";
    tab().reload_from_queue(streams, {passed});
    EXPECT_TRUE(tab().poster.copy->isChecked());
    EXPECT_EQ(records(), (Records{{"cover", 5, "cover.jpg", 3}}));

    app.korvane.current_video.reset();
    tab().clear_covers();
    for (QCheckBox* box : {tab().poster.copy, tab().poster.copy_small, tab().landscape.copy, tab().landscape.copy_small}) {
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_FALSE(shows_picture(tab().poster));
    EXPECT_FALSE(shows_picture(tab().landscape));
    EXPECT_TRUE(tab().poster.path->isEnabled() && tab().poster.path->text().isEmpty());
    EXPECT_TRUE(tab().attachments.empty());
}

TEST_F(CoverTab, TheGuideLinkOnlyWhereTheBuildHasTheGuide) {
    kvtest::ScopedPages pages({.cover_guide = "https://k.test/covers"});
    korvane::CoverPanel linked(container, container, app);
    ASSERT_NE(linked.guide_link, nullptr);
    EXPECT_TRUE(linked.guide_link->text().contains("href=\"https://k.test/covers\""));
    EXPECT_TRUE(linked.guide_link->text().contains("Enabling cover thumbnails on your system"));

    // A panel takes the address when it is built, so the address is cleared before plain is made.
    korvane::addresses::project_pages().cover_guide.clear();
    korvane::CoverPanel plain(container, container, app);
    EXPECT_EQ(plain.guide_link, nullptr);
    // A null guide_link does not rule out a label that was made without being stored, so the
    // labels themselves are searched.
    for (const auto* label : plain.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("Enabling cover thumbnails")) << label->text().toStdString();
}

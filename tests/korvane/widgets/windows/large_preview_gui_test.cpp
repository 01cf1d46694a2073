/*
 * Renders one frame of the loaded clip into the large preview window and checks what is shown
 * against the files left in the work folder. A click on the main window's small preview or a
 * direct generate_image() call starts the run, and success replaces both the picture and its file.
 * Missing encoder settings or a tool that overruns its time limit must leave the earlier picture
 * in place and no file behind.
 */
#include "korvane/widgets/windows/large_preview.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "korvane/widgets/main_scene.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kvtest::MainScene;

namespace {

// Lists the rendered files by name prefix, since other files may share the work folder. It throws
// if the folder doesn't exist.
std::vector<fs::path> previews(const fs::path& work) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(work))
        if (e.path().filename().string().starts_with("large_preview_")) out.push_back(e.path());
    return out;
}

class PreviewScene : public MainScene {
protected:
    std::unique_ptr<kvtest::CountingMain> loaded_main(const fs::path& clip) {
        auto main = make_main();
        // The member and the text field both get the clip before update_video_info() runs, so the
        // two agree when the video is loaded.
        main->input_video = clip;
        main->source_video_path_widget->setText(QString::fromStdString(clip.string()));
        main->update_video_info(true);
        main->page_update(false);
        return main;
    }
};

}  // namespace

TEST_F(PreviewScene, RendersOnePictureAtTheOutputSizeAndReplacesIt) {
    auto main = loaded_main(kvtest::h264_clip());
    kvtest::LogCapture logs;
    korvane::LargePreview& preview = korvane::attach_large_preview(app, *main);
    // Attaching twice must return the same window; a second one would make one click render twice.
    EXPECT_EQ(&korvane::attach_large_preview(app, *main), &preview);
    EXPECT_EQ(korvane::large_preview_of(*main), &preview);
    EXPECT_FALSE(preview.current_image.isNull());  // the placeholder

    // A click on the small preview renders and shows it.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(main->widgets.preview, &click);
    EXPECT_TRUE(preview.isVisible());
    // The lambda runs only when the assertion fails and puts the captured log into the message, as
    // the log holds the reason for a failed render.
    ASSERT_FALSE(preview.last_path.empty()) << [&] {
        std::string all;
        for (const auto& l : logs.records()) all += l.text + "\n";
        return all;
    }();
    EXPECT_EQ(preview.current_image.size(), QSize(128, 72));
    const fs::path first = preview.last_path;
    EXPECT_EQ(previews(config().work_path), std::vector<fs::path>{first});

    preview.generate_image();
    // Each render uses a new file name, and the check after this one shows that the earlier file
    // is gone.
    EXPECT_NE(preview.last_path, first);
    EXPECT_EQ(previews(config().work_path), std::vector<fs::path>{preview.last_path});

    QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
    QCoreApplication::sendEvent(&preview, &q);
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(PreviewScene, NoSettingsRecordStartsNothingAndAFailedRunKeepsThePicture) {
    auto main = loaded_main(kvtest::h264_clip());
    korvane::LargePreview& preview = korvane::attach_large_preview(app, *main);
    kvtest::LogCapture logs;
    // Rendering needs the encoder settings, so without them generate_image() has to return before
    // it logs a start or runs anything.
    app.korvane.current_video->video_settings.video_encoder_settings = nullptr;
    preview.generate_image();
    EXPECT_TRUE(preview.last_path.empty());
    EXPECT_FALSE(logs.has_prefix("INFO:Generating large thumbnail: "));

    main->page_update(false);  // the record again
    ASSERT_TRUE(app.korvane.current_video->video_settings.video_encoder_settings);
    // A tool that never ends is cut off by the time limit; the picture stays.
    const fs::path slow = sandbox.root() / "bin" / "slow-ffmpeg";
    kvtest::write_file(slow, "#!/bin/sh\nsleep 30\n");
    fs::permissions(slow, fs::perms::owner_all);
    config().ffmpeg = slow;
    preview.time_limit = std::chrono::milliseconds(300);
    // The cache key changes when the picture is replaced, even by one of equal size and content,
    // so an equal key proves it was left alone.
    const qint64 before = preview.current_image.cacheKey();
    preview.generate_image();
    EXPECT_EQ(preview.current_image.cacheKey(), before);
    EXPECT_TRUE(logs.has_prefix("WARNING:Could not generate large thumbnail: "));
    EXPECT_TRUE(previews(config().work_path).empty());
}

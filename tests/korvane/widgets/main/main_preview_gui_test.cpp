// The preview of the loaded source: its FFmpeg argument list, the key that
// decides when a refresh renders a new one, the thread's outcomes (the OpenCL
// retry included) and the settings gathered into the video.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSlider>

#include <algorithm>
#include <fstream>

#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/thumbnail_creator.h"
#include "korvane/widgets/windows/large_preview.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// FFmpeg runs for real here: longer than the scene's usual wait.
template <class F>
bool soon_within(F done, int ms = 10000) {
    return kvtest::soon(done, ms);
}

class Preview : public kvtest::MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        main = make_main();
        QObject::connect(main.get(), &korvane::MainPage::thumbnail_complete, main.get(),
                         [this](int s) { statuses.push_back(s); });
    }
    void TearDown() override {
        main.reset();
        MainScene::TearDown();
    }
    // Waits until no preview runs any more.
    bool settled() { return soon_within([&] { return main->preview_thread() == nullptr; }); }
    bool shows_image() const { return !main->widgets.preview->pixmap().isNull(); }

    std::unique_ptr<kvtest::CountingMain> main;
    std::vector<int> statuses;
};

}  // namespace

TEST_F(Preview, TheArgumentListOfAPreview) {
    load(*main, kvtest::h264_clip());
    ASSERT_TRUE(settled());
    const double duration = app.korvane.current_video->duration.to_double();
    const std::string ffmpeg = config().ffmpeg->string();
    const std::string thumb = main->thumb_file.string();
    const std::string source = kvtest::h264_clip().string();
    auto tail = [&](const std::string& graph) {
        return std::vector<std::string>{"-filter_complex", graph, "-map", "[v]", "-an", "-y", "-map_metadata", "-1",
                                        "-frames:v", "1", thumb};
    };
    auto joined = [](std::vector<std::string> head, const std::vector<std::string>& rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };

    // The default slider position shows the point at 10 %.
    EXPECT_EQ(main->widgets.thumb_time->value(), 2);
    EXPECT_DOUBLE_EQ(main->preview_place(), duration / 10);
    const auto at_ten = main->thumbnail_command();
    ASSERT_GE(at_ten.size(), 3u);
    EXPECT_EQ(at_ten[0], ffmpeg);
    EXPECT_EQ(at_ten[1], "-ss");
    EXPECT_EQ(std::vector<std::string>(at_ten.begin() + 3, at_ten.end()),
              joined({"-loglevel", "warning", "-i", source}, tail("[0:0]scale='min(440\\,iw):-8'[v]")));

    // At the start: no seek at all.
    main->widgets.thumb_time->setValue(1);
    EXPECT_EQ(main->thumbnail_command(),
              joined({ffmpeg, "-loglevel", "warning", "-i", source}, tail("[0:0]scale='min(440\\,iw):-8'[v]")));

    // Key frames only come before the scale; a custom size replaces it.
    main->widgets.thumb_key->setChecked(true);
    main->select_resolution("custom", std::string("1280:720"));
    main->get_all_settings();
    EXPECT_EQ(main->thumbnail_command(),
              joined({ffmpeg, "-loglevel", "warning", "-i", source},
                     tail("[0:0]select=eq(pict_type\\,I),scale=1280:720,setsar=1:1[v]")));

    // OpenCL asks for the device before the graph.
    app.korvane.opencl_support = true;
    const auto with_opencl = main->thumbnail_command();
    ASSERT_GE(with_opencl.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(with_opencl.begin() + 5, with_opencl.begin() + 9),
              (std::vector<std::string>{"-init_hw_device", "opencl:0.0=ocl", "-filter_hw_device", "ocl"}));
}

// The slider's place is a tenth of the duration per step, but never past
// the start of the last frame: FFmpeg finds no picture after it.
TEST_F(Preview, ThePlaceStaysWithinShortClips) {
    struct Case {
        const char* what;
        double duration;
        int frames;  // at 25 fps
        int position;
        double place;
    };
    const Case cases[] = {
        {"one frame at 10 %", 0.04, 1, 2, 0},
        {"one frame at 90 %", 0.04, 1, 10, 0},
        {"three frames at 10 %", 0.12, 3, 2, 0.012},
        {"three frames at 90 %", 0.12, 3, 10, 0.06},
        {"a second at 90 %", 1, 25, 10, 0.9},
        {"a second at the start", 1, 25, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto video = std::make_shared<korvane::Video>();
        video->source = "/v/short.mp4";
        video->duration = c.duration;
        video->streams = korvane::Tessel(korvane::ordered_json{
            {"video", {{{"index", 0}, {"avg_frame_rate", "25/1"}, {"nb_frames", std::to_string(c.frames)}}}}});
        app.korvane.current_video = video;
        main->widgets.thumb_time->setValue(c.position);
        EXPECT_NEAR(main->preview_place(), c.place, 1e-9);
    }
}

// A clip of a single picture (turned by its display matrix), opened as the
// user opens a file: its previews seek nowhere and show the picture.
TEST_F(Preview, AOneFrameClipShowsItsPicture) {
    dialogs.paths = {{kvtest::one_frame_clip()}};
    main->open_file();
    ASSERT_TRUE(app.korvane.current_video);
    ASSERT_TRUE(settled());
    EXPECT_EQ(statuses, std::vector<int>{1});
    EXPECT_TRUE(shows_image()) << main->widgets.preview->text().toStdString();
    for (int position = 1; position <= 10; ++position) {
        SCOPED_TRACE(position);
        main->widgets.thumb_time->setValue(position);
        const auto command = main->thumbnail_command();
        EXPECT_EQ(std::find(command.begin(), command.end(), "-ss"), command.end());
    }

    // Dragged to the end: the picture again.
    statuses.clear();
    main->thumb_time_change();
    ASSERT_TRUE(settled());
    EXPECT_EQ(statuses, std::vector<int>{1});
    EXPECT_TRUE(shows_image());

    korvane::LargePreview& large = korvane::attach_large_preview(app, *main);
    large.generate_image();
    EXPECT_FALSE(large.last_path.empty()) << "the large preview kept its cover picture";
    EXPECT_TRUE(fs::exists(large.last_path));
}

// A picture of one second whose subtitle runs to 1000 seconds: the slider's
// places are tenths of the picture, so the preview shows; the end field keeps
// the container's length.
TEST_F(Preview, ASubtitleFarPastThePictureLeavesThePreviewWithinIt) {
    dialogs.paths = {{kvtest::late_subtitle_clip()}};
    main->open_file();
    ASSERT_TRUE(app.korvane.current_video);
    ASSERT_NEAR(app.korvane.current_video->duration.to_double(), 1000, 1);
    EXPECT_NEAR(main->end_time(), 1000, 1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(statuses, std::vector<int>{1});
    EXPECT_TRUE(shows_image()) << main->widgets.preview->text().toStdString();
    for (int position = 1; position <= 10; ++position) {
        SCOPED_TRACE(position);
        main->widgets.thumb_time->setValue(position);
        EXPECT_NEAR(main->preview_place(), (position - 1) * 0.1, 1e-9);
    }
    statuses.clear();
    main->thumb_time_change();
    ASSERT_TRUE(settled());
    EXPECT_EQ(statuses, std::vector<int>{1});
    EXPECT_TRUE(shows_image());
}

TEST_F(Preview, OnlyAChangeOfThePictureRendersAgain) {
    load(*main, kvtest::h264_clip());
    ASSERT_TRUE(soon_within([&] { return shows_image(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(statuses, std::vector<int>{1});

    struct Case {
        const char* what;
        std::function<void()> change;
        bool renders;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"deinterlace", [&] { main->widgets.deinterlace->setChecked(!main->widgets.deinterlace->isChecked()); }, false},
        {"metadata", [&] { main->widgets.remove_metadata->setChecked(!main->widgets.remove_metadata->isChecked()); },
         false},
        {"rotation", [&] { main->widgets.rotate->setCurrentIndex(1); }, true},
        {"flip", [&] { main->widgets.flip->setCurrentIndex(1); }, true},
        {"start", [&] { main->widgets.start_time->setText("0:00:01"); }, true},
        {"crop", [&] { main->widgets.crop.top->setText("16"); }, true},
        // Tone mapping of this SDR clip fails in FFmpeg; the key still changes.
        {"Remove HDR", [&] { main->widgets.remove_hdr->setChecked(true); }, true},
        {"Remove HDR off", [&] { main->widgets.remove_hdr->setChecked(false); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = main->last_thumb_hash;
        c.change();
        main->page_update();
        EXPECT_EQ(main->last_thumb_hash != before, c.renders);
        EXPECT_EQ(main->preview_thread() != nullptr, c.renders);
        ASSERT_TRUE(settled());
        if (c.renders && std::string_view(c.what) != "Remove HDR") {
            EXPECT_EQ(statuses.back(), 1);
        }
    }
    // Forced, the same key renders once more.
    main->page_update(true, true);
    EXPECT_NE(main->preview_thread(), nullptr);
    ASSERT_TRUE(settled());

    // The slider renders at once and leaves the key, so the next refresh renders too.
    const std::string key = main->last_thumb_hash;
    main->widgets.thumb_time->setValue(5);
    main->thumb_time_change();
    EXPECT_NE(main->preview_thread(), nullptr);
    EXPECT_EQ(main->last_thumb_hash, key);
    ASSERT_TRUE(settled());
    main->page_update();
    EXPECT_NE(main->last_thumb_hash, key);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows_image());
}

TEST_F(Preview, ANewerRequestReplacesTheRunningOneAndClosingWaitsForIt) {
    load(*main, kvtest::h264_clip());
    ASSERT_TRUE(settled());
    statuses.clear();
    // Three at once: the running one is stopped, only the last asked for follows.
    main->generate_thumbnail();
    main->generate_thumbnail();
    main->generate_thumbnail();
    ASSERT_TRUE(settled());
    ASSERT_FALSE(statuses.empty());
    EXPECT_LE(statuses.size(), 2u);
    EXPECT_EQ(statuses.back(), 1);
    EXPECT_TRUE(shows_image());

    // Closing with a preview running stops it and waits: nothing reports afterwards.
    main->generate_thumbnail();
    ASSERT_NE(main->preview_thread(), nullptr);
    main->close(true, true);
    EXPECT_EQ(main->preview_thread(), nullptr);
    main.reset();
    QCoreApplication::processEvents();
}

TEST_F(Preview, TheOutcomesOfAPreviewRun) {
    struct Case {
        const char* what;
        int code;
        std::string output;
        std::vector<std::string> lines;
        std::vector<int> statuses;
    };
    const std::string failed = "ERROR:Could not generate thumbnail: ";
    const Case cases[] = {
        {"written", 0, "anything", {}, {1}},
        {"killed by a signal", -9, "", {}, {1}},
        {"failed", 1, "Invalid argument\n", {failed + "Invalid argument\n"}, {0}},
        {"OpenCL", 1, "x OpenCL mapping not usable y", {"ERROR trying to use OpenCL for thumbnail generation"}, {2, 0}},
        {"undecodable bytes dropped", 1, "bad \xff byte", {failed + "bad  byte"}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = korvane::judge_thumbnail_run(c.code, c.output);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.statuses, c.statuses);
    }
    // An FFmpeg without zscale gets the explanation besides the failure.
    const auto old = korvane::judge_thumbnail_run(1, "No such filter: 'zscale'");
    ASSERT_EQ(old.lines.size(), 2u);
    EXPECT_TRUE(old.lines[0].starts_with("ERROR:Could not generate thumbnail because you are using an outdated FFmpeg!"));
    EXPECT_TRUE(old.lines[1].starts_with(failed));
    EXPECT_EQ(old.statuses, std::vector<int>{0});
}

TEST_F(Preview, AnFFmpegWithoutOpenCLMappingIsRetriedWithoutIt) {
    // An FFmpeg that fails as one without OpenCL mapping does whenever OpenCL is asked for.
    const fs::path fake = sandbox.root() / "ffmpeg";
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = ocl ]; then\n"
                  "    echo 'OpenCL mapping not usable' >&2; exit 1\n  fi\ndone\nexec '"
               << config().ffmpeg->string() << "' \"$@\"\n";
    }
    fs::permissions(fake, fs::perms::owner_all);
    config().ffmpeg = fake;
    load(*main, kvtest::h264_clip());
    ASSERT_TRUE(settled());
    statuses.clear();

    kvtest::LogCapture logs;
    app.korvane.opencl_support = true;
    main->generate_thumbnail();
    ASSERT_TRUE(soon_within([&] { return statuses.size() >= 3; }));
    EXPECT_EQ(statuses, (std::vector<int>{2, 0, 1}));
    EXPECT_FALSE(app.korvane.opencl_support);
    EXPECT_TRUE(logs.has("WARNING:ERROR trying to use OpenCL for thumbnail generation"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows_image());
}

TEST_F(Preview, AFailingPreviewShowsTheErrorText) {
    load(*main, kvtest::h264_clip());
    ASSERT_TRUE(settled());
    statuses.clear();
    config().ffmpeg = "/bin/false";
    kvtest::LogCapture logs;
    main->generate_thumbnail();
    ASSERT_TRUE(settled());
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 0);
    EXPECT_EQ(main->widgets.preview->text().toStdString(), "Error Updating Thumbnail");
    EXPECT_TRUE(logs.has_prefix("DEBUG:Generating thumbnail: ['"));
}

TEST_F(Preview, GatheringTheEndTime) {
    load(*main, kvtest::h264_clip());
    const double duration = app.korvane.current_video->duration.to_double();
    struct Case {
        const char* what;
        double end;
        double stored;
    };
    const Case cases[] = {
        {"to the end", duration, 0},
        {"just short of the end", duration - 0.05, 0},
        {"half way", duration / 2, duration / 2},
        {"none", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main->widgets.end_time->setText(QString::number(c.end, 'f', 2));
        main->get_all_settings();
        EXPECT_NEAR(app.korvane.current_video->video_settings.end_time.to_double(), c.stored, 0.01);
        EXPECT_NEAR(app.korvane.current_video->video_settings.start_time.to_double(), 0, 0.001);
    }
}

namespace {

// Asks for a refresh from inside the first command build, as a panel's
// handler does when the refresh itself touches it.
class NestingMain : public kvtest::CountingMain {
public:
    using CountingMain::CountingMain;
    int builds = 0;
    int nest = 0;
    bool build_commands() override {
        ++builds;
        if (nest > 0) {
            --nest;
            page_update(true, true);
            page_update(false, false);
            // Coalesced: nothing ran yet, the refresh is still marked.
            EXPECT_EQ(builds, 1);
            EXPECT_TRUE(page_updating);
        }
        return Main::build_commands();
    }
};

}  // namespace

TEST_F(Preview, ARefreshAskedForDuringOneRunsOnceAfterIt) {
    main.reset();
    NestingMain nesting(nullptr, app);
    nesting.set_profile();
    load(nesting, kvtest::h264_clip());
    ASSERT_TRUE(soon_within([&] { return nesting.preview_thread() == nullptr; }));
    nesting.builds = 0;
    nesting.nest = 1;
    const std::string key = nesting.last_thumb_hash;
    nesting.page_update(false, false);
    // The two asked for inside became one more, with the preview forced.
    EXPECT_EQ(nesting.builds, 2);
    EXPECT_FALSE(nesting.page_updating);
    EXPECT_NE(nesting.preview_thread(), nullptr);
    EXPECT_EQ(nesting.last_thumb_hash, key);
    ASSERT_TRUE(soon_within([&] { return nesting.preview_thread() == nullptr; }));
    nesting.close(true, true);
}

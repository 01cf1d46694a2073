/*
 * Runs the subtitle and HDR10+ extraction threads against real child processes and checks what
 * they report back. The fixture builds a main widget, and a test hands a thread that widget
 * together with a receiver object and its signals. The receiver's slots record completions, paths
 * and progress lines, while the widget's log lines gather in a separate list. Because the signals
 * come from another thread, a test has to wait for their delivery before it reads those records.
 * The last test starts no thread and feeds lines straight to the widget's logger.
 */
#include "korvane/widgets/extraction_threads.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/stat.h>

#include "korvane/widgets/main_scene.h"
#include "support/log_capture.h"
#include "support/processes.h"

namespace fs = std::filesystem;
using kvtest::MainScene;

namespace {

// Stands for the subtitle row and the x265 panel: the signals they hand over.
class Caller : public QObject {
    Q_OBJECT
public:
    int completed = 0;
    std::vector<QString> ended;
    std::vector<QString> progress;
    // Starts true and can only fall, so it proves nothing unless a signal has arrived; the tests
    // check the recorded signals as well.
    bool on_gui_thread = true;

    Caller() {
        auto note = [this] { on_gui_thread = on_gui_thread && QThread::currentThread() == qApp->thread(); };
        // With this object as context, a signal emitted on a worker thread is queued and the slot
        // runs in the thread the object lives in.
        connect(this, &Caller::extract_completed_signal, this, [this, note] {
            note();
            ++completed;
        });
        // An empty path is recorded too, since it marks an end without a result.
        connect(this, &Caller::hdr10plus_signal, this, [this, note](const QString& path) {
            note();
            ended.push_back(path);
        });
        connect(this, &Caller::hdr10plus_ffmpeg_signal, this, [this](const QString& line) { progress.push_back(line); });
    }

signals:
    void extract_completed_signal();
    void hdr10plus_signal(const QString& path);
    void hdr10plus_ffmpeg_signal(const QString& line);
};

// FFmpeg runs for real here: longer than the scene's usual wait.
template <class F>
bool soon(F done, int ms = 10000) {
    return kvtest::soon(done, ms);
}

}  // namespace

class ExtractionThreads : public MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        config().hdr10plus_parser = kvtest::fixture_tool("hdr10plus_tool");
        main = make_main();
        connect_lines();
    }
    void TearDown() override {
        // The widget must go before the base tears its scene down; left to the fixture's
        // destructor, it would outlive that.
        main.reset();
        MainScene::TearDown();
    }
    void connect_lines() {
        QObject::connect(main.get(), &korvane::MainPage::thread_logging_signal, main.get(),
                         [this](const QString& line) { lines.push_back(line.toStdString()); });
    }
    // A current video for the HDR10+ thread.
    std::shared_ptr<korvane::Video> hdr_video(std::vector<int> marked) {
        auto video = std::make_shared<korvane::Video>();
        video->source = kvtest::hdr10_clip();
        video->work_path = main->get_temp_work_path();
        video->hdr10_plus = std::move(marked);
        // The thread is given no video of its own, so a test chooses one by making it current
        // here.
        app.korvane.current_video = video;
        return video;
    }

    std::unique_ptr<kvtest::CountingMain> main;
    std::vector<std::string> lines;
    Caller caller;
};

TEST_F(ExtractionThreads, SubtitleTrackBesideTheOutputVideo) {
    kvtest::LogCapture logs;
    main->input_video = kvtest::tracks_clip();
    main->widgets.output_directory->setText(QString::fromStdString(sandbox.root().string()));
    main->output_video_path_widget->setText("out");
    // Taken after directory and name are set, as both shape it; track 3 of out.mkv would give
    // out.mkv.3.srt.
    const std::string srt = main->output_video() + ".3.srt";

    korvane::ExtractSubtitleSRT thread(app, *main, 3, &caller, &Caller::extract_completed_signal);
    thread.start();
    ASSERT_TRUE(soon([&] { return caller.completed > 0; }));
    thread.wait();
    // Delivers whatever was still queued when the thread ended, so a second completion would be
    // counted below.
    QCoreApplication::processEvents();

    EXPECT_EQ(caller.completed, 1);
    EXPECT_TRUE(caller.on_gui_thread);
    ASSERT_TRUE(fs::exists(srt));
    EXPECT_NE(kvtest::read_file(srt).find("Hello"), std::string::npos);
    EXPECT_EQ(lines, (std::vector<std::string>{"INFO:Extracting subtitles to " + srt,
                                               "INFO:Extracted subtitles successfully"}));
    // The main widget writes its threads' lines into the GUI log at their level.
    EXPECT_TRUE(logs.has("INFO:Extracted subtitles successfully"));
}

TEST_F(ExtractionThreads, HdrMetadataWithProgressAndAnEndAlwaysReported) {
    kvtest::ScopedEnv version("KV_HDR10PLUS_VERSION", "1.2.0");
    const auto video = hdr_video({0});
    {
        korvane::ExtractHDR10 thread(app, *main, &caller, &Caller::hdr10plus_signal, &Caller::hdr10plus_ffmpeg_signal);
        thread.start();
        ASSERT_TRUE(soon([&] { return !caller.ended.empty(); }));
    }
    const fs::path metadata = *video->work_path / "metadata.json";
    EXPECT_EQ(caller.ended, (std::vector<QString>{QString::fromStdString(metadata.string())}));
    EXPECT_TRUE(fs::exists(metadata));
    EXPECT_TRUE(caller.on_gui_thread);
    // Stops the test here if nothing was recorded, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(caller.progress.empty());
    EXPECT_EQ(caller.progress.front(), "Extracting HDR10+ metadata");

    // Without a stream to extract the end still comes, so the busy animation stops.
    hdr_video({});
    // Without this the wait below would succeed at once on the first run's entry.
    caller.ended.clear();
    {
        korvane::ExtractHDR10 thread(app, *main, &caller, &Caller::hdr10plus_signal, &Caller::hdr10plus_ffmpeg_signal);
        thread.start();
        ASSERT_TRUE(soon([&] { return !caller.ended.empty(); }));
    }
    EXPECT_EQ(caller.ended, (std::vector<QString>{QString()}));
}

TEST_F(ExtractionThreads, DestroyingARunningHdrThreadEndsItsProcesses) {
    kvtest::ScopedEnv hang("KV_HDR10PLUS_MODE", "hang");
    // Shares the object with the current video, so the source set below is the one the thread
    // sees.
    const auto video = hdr_video({0});
    // FFmpeg waits on a source nobody writes, the tool sleeps.
    video->source = sandbox.root() / "source.mkv";
    ASSERT_EQ(::mkfifo(video->source.c_str(), 0600), 0);
    QElapsedTimer took;
    {
        korvane::ExtractHDR10 thread(app, *main, &caller, &Caller::hdr10plus_signal, &Caller::hdr10plus_ffmpeg_signal);
        thread.start();
        // Both processes must be running first, or the destructor would have less to end.
        ASSERT_TRUE(soon([&] { return kvtest::child_processes().size() == 2; }, 5000));
        // Started as the block's last statement, so it times the thread's destructor alone.
        took.start();
    }
    EXPECT_LT(took.elapsed(), 3000);
    EXPECT_TRUE(kvtest::child_processes().empty());
}

// A level name before the first colon, in any case, sets the level and is cut off: "debug:quiet"
// logs "quiet" at 10. "Running command" is no level, so that line stays whole at 30.
TEST_F(ExtractionThreads, ThreadLinesLoggedAtTheirLevel) {
    struct Case {
        const char* line;
        int level;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"ERROR:boom", 40, "boom"},
        {"debug:quiet", 10, "quiet"},
        {"Critical:worse", 50, "worse"},
        {"Running command: ffmpeg -i a | tool -o b -", 30, "Running command: ffmpeg -i a | tool -o b -"},
        {"ERROR trying to use OpenCL for thumbnail generation", 30,
         "ERROR trying to use OpenCL for thumbnail generation"},
        {"no colon at all", 30, "no colon at all"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so exactly one record is expected.
        kvtest::LogCapture logs;
        main->thread_logger(c.line);
        ASSERT_EQ(logs.records().size(), 1u) << c.line;
        EXPECT_EQ(logs.records()[0].level, c.level) << c.line;
        // Drops the text up to the first colon only, so later colons in the message survive;
        // without a colon, npos + 1 wraps to 0 and the whole text is compared.
        EXPECT_EQ(logs.records()[0].text.substr(logs.records()[0].text.find(':') + 1), c.logged) << c.line;
    }
}

#include "extraction_threads_gui_test.moc"

// The status tab fed through the log queue as the worker feeds it: its
// reader thread, the labels the encoders' status lines set, the ticker and
// the end of both threads.
#include "korvane/widgets/panels/status_panel.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <QCheckBox>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <thread>

#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/track_scene.h"
#include "korvane/worker/message_queue.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/string_manipulation_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::Video;
using kvtest::eventually;

namespace {

class StatusTab : public kvtest::MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        app.korvane.log_queue = korvane::MessageQueue::create();
        main = make_main();
        status = main->video_options->status;
    }
    void TearDown() override {
        main.reset();
        MainScene::TearDown();
    }

    // A queued video of `duration` seconds with one command.
    std::shared_ptr<Video> queued(double duration, double start = 0, double end = 0) {
        auto v = std::make_shared<Video>();
        v->source = "/videos/film.mkv";
        v->duration = korvane::Number(duration);
        v->video_settings.start_time = korvane::Number(start);
        v->video_settings.end_time = korvane::Number(end);
        v->video_settings.conversion_commands.emplace_back();
        app.korvane.conversion_list.push_back(v);
        return v;
    }
    void start_command(const Video& v) {
        put("CLEAR_WINDOW:" + v.uuid + ":" + v.video_settings.conversion_commands[0].uuid);
    }
    void put(const std::string& text) { app.korvane.log_queue->put(std::string_view(text)); }
    // Puts a marker line after what came before and waits until it is shown.
    void settle() {
        const std::string mark = "-- mark " + std::to_string(++marks);
        put(mark);
        ASSERT_TRUE(eventually([&] { return shown().contains(QString::fromStdString(mark)); }));
    }
    QString shown() const { return status->inner_widget->toPlainText(); }
    std::string eta() const { return status->eta_label->text().toStdString(); }
    std::string size() const { return status->size_label->text().toStdString(); }

    std::unique_ptr<kvtest::CountingMain> main;
    korvane::StatusPanel* status = nullptr;
    int marks = 0;
};

}  // namespace

TEST_F(StatusTab, FFmpegProgressLinesSetTheTimeLeftAndTheSize) {
    EXPECT_EQ(eta(), "Time Left: N/A");
    EXPECT_EQ(status->time_elapsed_label->text(), "Time Elapsed: N/A");
    EXPECT_EQ(size(), "Size Estimate: N/A");
    auto film = queued(1000);
    start_command(*film);
    struct Case {
        std::string line;
        std::string eta;
        std::string size;
    };
    const std::vector<Case> cases = {
        // FFmpeg's first lines know no speed yet.
        {"frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A", "Time Left: N/A",
         "Size Estimate: N/A"},
        {"frame=  240 fps= 48 q=28.0 size=    1536kB time=00:00:10.01 bitrate=1257.1kbits/s speed=2.01x",
         "Time Left: 0:08:12", "Size Estimate: 157.14MB"},
        // A speed of 0 leaves the time left as it was.
        {"frame=  241 fps= 48 q=28.0 size=    1536kB time=00:00:10.05 bitrate=1257.1kbits/s speed=   0x",
         "Time Left: 0:08:12", "Size Estimate: 157.14MB"},
        {"frame= 1200 fps= 50 q=28.0 size=   30000kB time=00:08:20.00 bitrate=2000.0kbits/s speed=5.00x",
         "Time Left: 0:01:40", "Size Estimate: 250.00MB"},
    };
    for (const auto& c : cases) {
        put(c.line);
        settle();
        EXPECT_EQ(eta(), c.eta) << c.line;
        EXPECT_EQ(size(), c.size) << c.line;
        EXPECT_TRUE(shown().contains(QString::fromStdString(c.line)));
    }
}

// A run of lines handed over at once becomes one paragraph per line, after
// what the view already shows, blank lines and carriage returns as they come.
TEST_F(StatusTab, ARunOfLinesIsOneParagraphEach) {
    auto* view = status->inner_widget;
    struct Case {
        const char* name;
        QString before;
        QStringList lines;
        QStringList paragraphs;
    };
    const std::vector<Case> cases = {
        {"into an empty view", "", {"one", "two"}, {"one", "two"}},
        {"after earlier text", "earlier", {"one", "", "three"}, {"earlier", "one", "", "three"}},
        {"a blank first line in an empty view", "", {"", "two"}, {"two"}},
        {"a line ending in a carriage return", "", {"a\r", "b"}, {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->clear();
        if (!c.before.isEmpty()) view->update_text(c.before);
        view->update_lines(c.lines);
        QStringList paragraphs;
        for (auto block = view->document()->begin(); block.isValid(); block = block.next())
            paragraphs.push_back(block.text());
        EXPECT_EQ(paragraphs, c.paragraphs);
    }
}

TEST_F(StatusTab, TheLengthIsTheSelectedPartOfTheSource) {
    struct Case {
        double duration, start, end, length;
    };
    for (const auto& c : std::vector<Case>{{300, 60, 160, 100}, {300, 60, 0, 240}, {300, 0, 0, 300}}) {
        status->current_video = queued(c.duration, c.start, c.end);
        EXPECT_DOUBLE_EQ(status->get_movie_length(), c.length);
    }
    status->current_video = nullptr;
    EXPECT_DOUBLE_EQ(status->get_movie_length(), 0);
}

TEST_F(StatusTab, HardwareEncoderLinesAndTheFFmpegLineThatAlsoSaysRemain) {
    start_command(*queued(600));
    // A line of the NVEncC stand-in, as the tool prints it.
    kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "encode");
    const auto r = kvtest::run({kvtest::fixture_tool("NVEncC64").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string last;
    for (auto line : tarvik::text::split_lines(r.err))
        if (line.find("remain") != std::string_view::npos) last = std::string(tarvik::text::rstrip(line));
    ASSERT_FALSE(last.empty()) << r.err;
    put(last);
    settle();
    EXPECT_NE(eta(), "Time Left: N/A") << last;
    EXPECT_TRUE(size().ends_with("MB")) << last;

    put("[12.5%] 1200 frames: 300.00 fps, 5000 kb/s, remain 0:05:10, GPU 40%, est out size 210.3MB");
    settle();
    EXPECT_EQ(eta(), "Time Left: 0:05:10");
    EXPECT_EQ(size(), "Size Estimate: 210.3MB");
    // Read only as FFmpeg's, never for its "remain" words (and its speed of three words reads as nothing).
    put("frame=  10 fps=5 q=1 size=1kB time=00:00:01.00 bitrate=8000.0kbits/s speed=1.00x remain 9:99:99");
    settle();
    EXPECT_EQ(eta(), "Time Left: 0:05:10");
    EXPECT_EQ(size(), "Size Estimate: 210.3MB");
}

// The worker passes the rest of a command's output on as one message; the
// view takes it line by line, in updates of at most 2,000 lines.
TEST_F(StatusTab, ACommandsLastMessageOfManyLinesIsReadLineByLine) {
    auto film = queued(1000);
    start_command(*film);
    settle();
    std::vector<qsizetype> updates;
    QObject::connect(status->inner_widget->log_updater.get(), &korvane::LogUpdater::lines, status,
                     [&](const QStringList& lines) { updates.push_back(lines.size()); });
    std::string rest;
    for (int i = 0; i < 4999; ++i) rest += "line " + std::to_string(i) + "\n";
    rest += "[hevc @ 0x55d] Skipping NAL unit 62\n";
    rest += "frame= 1200 fps= 50 q=28.0 size=   30000kB time=00:08:20.00 bitrate=2000.0kbits/s speed=5.00x\n";
    // The last line knows no speed: the time left stays the one before.
    rest += "frame= 1201 fps= 50 q=28.0 size=   30000kB time=00:08:20.04 bitrate=1000.0kbits/s speed=   0x";
    put(rest);
    settle();
    const QString text = shown();
    EXPECT_TRUE(text.contains("\nline 0\n"));
    EXPECT_TRUE(text.contains("\nline 4998\nframe= 1200"));
    EXPECT_FALSE(text.contains("Skipping NAL unit"));
    EXPECT_EQ(eta(), "Time Left: 0:01:40");
    EXPECT_EQ(size(), "Size Estimate: 125.00MB");
    ASSERT_FALSE(updates.empty());
    EXPECT_LE(*std::max_element(updates.begin(), updates.end()), 2000);
}

TEST_F(StatusTab, NalUnitNotesAreHiddenWhileTheBoxIsTicked) {
    const std::vector<std::string> notes = {"[hevc @ 0x55d] Skipping NAL unit 62", "[hevc @ 0x55d] Skipping NAL unit 63",
                                            "    Last message repeated 3 times"};
    EXPECT_TRUE(status->hide_nal->isChecked());
    for (const auto& n : notes) put(n);
    settle();
    for (const auto& n : notes) EXPECT_FALSE(shown().contains(QString::fromStdString(n))) << n;
    status->hide_nal->setChecked(false);
    for (const auto& n : notes) put(n);
    settle();
    for (const auto& n : notes) EXPECT_TRUE(shown().contains(QString::fromStdString(n))) << n;
}

TEST_F(StatusTab, EachCommandClearsTheViewAndTheTickerRunsUntilItEnds) {
    auto film = queued(100);
    put("left from before");
    settle();
    start_command(*film);
    settle();
    EXPECT_FALSE(shown().contains("left from before"));
    EXPECT_EQ(status->current_video, film);
    ASSERT_TRUE(status->started_at);
    // Twice a second while the command runs.
    status->started_at = std::chrono::system_clock::now() - 65s;
    ASSERT_TRUE(eventually([&] { return status->time_elapsed_label->text() == "Time Elapsed: 0:01:05"; }));
    put("STOP_TIMER");
    settle();
    ASSERT_TRUE(eventually([&] { return !status->ticker_thread->send_tick_signal; }));
    status->started_at = std::chrono::system_clock::now() - 3h;
    std::this_thread::sleep_for(700ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->time_elapsed_label->text(), "Time Elapsed: 0:01:05");

    // A command of a video that is not queued: logged, the view cleared, the estimates unknown.
    put("frame=  240 fps= 48 q=28.0 size=    1536kB time=00:00:10.01 bitrate=1257.1kbits/s speed=2.01x");
    settle();
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    put("CLEAR_WINDOW:no-such-video:no-such-command");
    settle();
    EXPECT_NE(log.text().find("ERROR|Couldn't find video or command for UUID no-such-video:no-such-command"),
              std::string::npos);
    EXPECT_EQ(status->current_video, nullptr);
    EXPECT_TRUE(status->ticker_thread->send_tick_signal);
    put("frame=  250 fps= 48 q=28.0 size=    1536kB time=00:00:10.41 bitrate=1257.1kbits/s speed=2.01x");
    settle();
    EXPECT_EQ(size(), "Size Estimate: N/A");
}

TEST_F(StatusTab, AWorkerReplySetsTheStartAndCleanupEndsBothThreadsAtOnce) {
    status->started_at.reset();
    {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        status->update_time_elapsed();
        EXPECT_NE(log.text().find("WARNING|Unable to update time elapsed because start time isn't set"),
                  std::string::npos);
    }
    emit main->status_update_signal({"complete", "v", "c"});
    EXPECT_TRUE(status->started_at);

    // The reader waits without a limit and the ticker half a second at a time:
    // both must be woken, not waited for. The bound only proves the wait ends.
    const auto begun = std::chrono::steady_clock::now();
    status->cleanup();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
    EXPECT_FALSE(status->inner_widget->log_updater->isRunning());
    EXPECT_FALSE(status->ticker_thread->isRunning());
    // Nothing is read any more.
    put("after the end");
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown().contains("after the end"));
}

TEST_F(StatusTab, TheRealFFmpegsOutputThroughTheView) {
    const auto film = queued(2);
    start_command(*film);
    kvtest::TempDir dir;
    const auto r = kvtest::run({kvtest::ffmpeg_tool().string(), "-hide_banner", "-nostdin", "-f", "lavfi", "-i",
                                "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                                "-stats_period", "0.1", "-y", (dir / "out.mkv").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int progress = 0;
    for (auto line : tarvik::text::split_lines(r.err)) {
        const std::string text(tarvik::text::rstrip(line));
        if (text.empty()) continue;
        if (text.starts_with("frame=")) ++progress;
        put(text);
    }
    ASSERT_GE(progress, 1) << r.err;
    settle();
    // The last line covers the whole clip: nothing left.
    EXPECT_EQ(eta(), "Time Left: 0:00:00") << r.err;
    EXPECT_TRUE(size().ends_with("MB")) << size();
    EXPECT_TRUE(shown().contains("libx264"));
}

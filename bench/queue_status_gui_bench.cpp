// The queue and status tabs under load, in the GUI's own process:
// - a queue file of 1,000 videos recovered by the queue tab's start-up check
//   in the whole window, until the tab is painted with its rows, against
//   reading the same file alone; then the list scrolled to its end a page at
//   a time, the rows that come into view being built;
// - 100,000 FFmpeg progress lines put on the log queue and shown by the
//   status tab (reader thread, parsing, labels, view), against reading them
//   into estimates without any widget; a timer firing every 5 ms meanwhile
//   measures the longest stall of the event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

#include "korvane/encoders/registry.h"
#include "korvane/models/config.h"
#include "korvane/models/uuid.h"
#include "korvane/probe/status_lines.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/panels/status_panel.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "support/config_sandbox.h"
#include "support/media.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;

namespace {

constexpr int videos = 1000;
constexpr int lines = 100000;

template <class F>
double millis(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    tarvik::logging::get_logger("korvane").set_level(tarvik::logging::WARNING);
    auto& app = kvtest::korvane_app();
    kvtest::ConfigSandbox sandbox{false};
    app.config_file = sandbox.file();
    auto config = std::make_shared<korvane::Config>(sandbox.config());
    config->work_path = sandbox.root() / "work";
    fs::create_directories(config->work_path);
    config->ffmpeg = kvtest::ffmpeg_tool();
    config->ffprobe = kvtest::ffprobe_tool();
    app.korvane.config = config;
    app.korvane.queue_path = sandbox.root() / "queue.yaml";
    app.korvane.audio_encoders = std::vector<std::string>{"aac", "libopus", "flac"};
    app.korvane.log_queue = korvane::MessageQueue::create();
    korvane::init_encoders(app.korvane, true);
    korvane::ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};

    // ---- 1,000 queued videos ----
    const auto stored = korvane::ordered_json::parse(
        kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json"));
    std::vector<korvane::Video> queue;
    for (int i = 0; i < videos; ++i) {
        auto v = korvane::records::load<korvane::Video>(stored);
        v.uuid = korvane::uuid4();
        v.source = "/videos/source " + std::to_string(i) + ".mkv";
        v.video_settings.output_path = fs::path("/videos/out " + std::to_string(i) + ".mkv");
        v.attachment_tracks.clear();
        v.status.error = i % 3 == 0;
        queue.push_back(std::move(v));
    }
    const fs::path file = sandbox.root() / "thousand.yaml";
    korvane::save_queue(queue, file);
    fs::copy_file(file, app.korvane.queue_path, fs::copy_options::overwrite_existing);

    std::size_t sink = 0;
    const double reading = millis([&] { sink += korvane::get_queue(file).size(); });
    dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
    std::unique_ptr<korvane::Container> frame;
    korvane::Main* main = nullptr;
    // Until the queue tab is on screen with its rows painted.
    const double window = millis([&] {
        frame = std::make_unique<korvane::Container>(app);
        frame->show();
        main = frame->main;
        main->video_options->show_queue();
        QCoreApplication::processEvents();
        frame->repaint();
    });
    auto* tab = main->video_options->queue;
    const std::size_t rows = tab->tracks.size();
    const auto built = std::count_if(tab->tracks.begin(), tab->tracks.end(),
                                     [](korvane::ListRow* r) { return static_cast<korvane::EncodeItem*>(r)->built(); });
    // Then down the whole list a page at a time, each page built as it comes into view.
    double longest_page = 0;
    auto* bar = tab->scroll_area->verticalScrollBar();
    const double scrolled = millis([&] {
        for (int at = 0; at < bar->maximum();) {
            at = std::min(bar->maximum(), at + bar->pageStep());
            longest_page = std::max(longest_page, millis([&] {
                bar->setValue(at);
                QCoreApplication::processEvents();
            }));
        }
    });
    const bool last_built = static_cast<korvane::EncodeItem*>(tab->tracks.back())->built();
    // The manual load runs the same check on the same file, without the rest of
    // the window; then its parts: the rows rebuilt, the file written.
    const double check = millis([&] {
        tab->queue_startup_check(file, true);
        QCoreApplication::processEvents();
    });

    const double rebuild = millis([&] {
        tab->new_source();
        QCoreApplication::processEvents();
    });
    const double writing =
        millis([&] { korvane::save_queue(app.korvane.conversion_list, app.korvane.queue_path, config); });
    std::printf("%d queued videos\n", videos);
    std::printf("main window with the queue tab shown from the file: %.0f ms (goal < 1000 ms), %zu rows, %zd built\n",
                window, rows, static_cast<std::ptrdiff_t>(built));
    std::printf("scrolled to the end a page at a time: %.0f ms, longest page %.0f ms (goal < 50 ms)%s\n", scrolled,
                longest_page, last_built ? "" : ", last row NOT built");
    std::printf("queue tab's check of the file alone: %.0f ms\n", check);
    std::printf("rows rebuilt from the queue (with a write): %.0f ms, the file written alone: %.0f ms\n", rebuild,
                writing);
    std::printf("reading the queue file alone: %.0f ms\n", reading);
    std::printf("check / reading: %.2f\n", check / reading);

    // ---- 100,000 FFmpeg status lines ----
    app.korvane.conversion_list.clear();
    tab->new_source();
    std::vector<std::string> text;
    text.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        const double t = i * 0.036;
        text.push_back(fmt::format(
            "frame={:5} fps= 48 q=28.0 size={:8}kB time={:02}:{:02}:{:05.2f} bitrate={:6.1f}kbits/s speed={:.3g}x",
            i, i * 5, static_cast<int>(t / 3600), static_cast<int>(t / 60) % 60, t - 60 * static_cast<int>(t / 60),
            1200.0 + i % 500, 1.5 + (i % 7) * 0.1));
    }
    const korvane::Number length = 3600;
    const double parsing = millis([&] {
        for (const auto& line : text) {
            auto p = korvane::parse_ffmpeg_progress(line);
            if (!p) continue;
            sink += korvane::time_left_from_speed(p->speed, length).value_or("").size();
            sink += korvane::size_from_bitrate(p->bitrate, length).size();
        }
    });

    auto* status = main->video_options->status;
    main->video_options->show_status();
    QCoreApplication::processEvents();
    auto* view = status->inner_widget;
    view->clear();
    // The command of an hour of film, so every line moves both estimates.
    auto film = std::make_shared<korvane::Video>();
    film->duration = korvane::Number(3600);
    status->current_video = film;

    QElapsedTimer gap;
    double longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(gap.restart()));
    });
    const std::string last_line = text.back();
    { timespec ts; clock_gettime(CLOCK_MONOTONIC, &ts); std::fprintf(stderr, "MONO status_start %ld.%09ld\n", ts.tv_sec, ts.tv_nsec); }
    const double shown = millis([&] {
        gap.start();
        beat.start();
        std::thread feeder([&] {
            for (const auto& line : text) app.korvane.log_queue->put(std::string_view(line));
        });
        while (!(view->document()->blockCount() >= lines &&
                 view->document()->lastBlock().text().toStdString() == last_line))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        feeder.join();
        beat.stop();
    });

    std::printf("%d FFmpeg progress lines\n", lines);
    std::printf("through the log queue into the status tab: %.0f ms (goal < 1000 ms)\n", shown);
    std::printf("longest event-loop stall meanwhile: %.0f ms (goal < 50 ms)\n", longest);
    std::printf("labels at the end: %s | %s\n", status->eta_label->text().toStdString().c_str(),
                status->size_label->text().toStdString().c_str());
    std::printf("read into estimates alone: %.0f ms\n", parsing);
    std::printf("shown / read alone: %.2f\n", shown / parsing);

    status->cleanup();
    frame.reset();
    return sink == 0;
}

// The queue and status tabs under load, in the GUI's own process:
// - a queue file of 1,000 videos recovered by the queue tab's start-up check
//   in the whole window, until the tab is painted with its rows; then the
//   list scrolled to its end a page at a time, the rows that come into view
//   being built; then the start-up check alone (the file read, the rows made
//   and the file written back), in pairs with reading the same file alone;
// - 100,000 FFmpeg progress lines written by a child of the worker's runner,
//   passed on by its reader in batches as the worker passes them, and shown by
//   the status tab (reader thread, parsing, labels, view), against reading them
//   into estimates without any widget, in pairs over several runs; a timer
//   firing every 5 ms meanwhile measures the longest stall of the event loop.
//   The runner works in a process of its own, as the worker does, so its
//   reading shares nothing with the window's process but the log queue.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "korvane/encoders/registry.h"
#include "korvane/models/config.h"
#include "korvane/models/uuid.h"
#include "korvane/probe/status_lines.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/panels/status_panel.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/command_runner.h"
#include "korvane/worker/message_queue.h"
#include "support/config_sandbox.h"
#include "support/media.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "tarvik/ipc.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;

namespace {

constexpr int videos = 1000;
constexpr int lines = 100000;

using kvbench::millis;

// Said on the log queue once the command's last line has been passed on.
constexpr const char* last_message = "end of the bench's command";

// The worker's side: runs the command with the runner, passes on its output
// and says the last message, as the worker reports a command's end.
int run_lines(const std::string& queue_fds, const std::string& lines_file, const std::string& work) {
    tarvik::logging::get_logger("korvane-core").set_level(tarvik::logging::WARNING);
    auto queue = korvane::MessageQueue::adopt(tarvik::ipc::QueueFds::from_string(queue_fds));
    korvane::BackgroundRunner runner(queue);
    std::atomic<bool> finished{false};
    runner.set_on_finished([&] { finished = true; });
    runner.start_exec("cat \"" + lines_file + "\"", work);
    while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.wait_reader();
    queue->put(last_message);
    queue->flush();
    return runner.error_detected() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--run-lines") return run_lines(argv[2], argv[3], argv[4]);
    tarvik::logging::get_logger("korvane").set_level(tarvik::logging::WARNING);
    // The runner logs every line it passes on; the console is not what is measured.
    tarvik::logging::get_logger("korvane-core").set_level(tarvik::logging::WARNING);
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
    // A manual load runs the same check on another file over the list just
    // scrolled through, every row of it built.
    const double load = millis([&] {
        tab->queue_startup_check(file, true);
        QCoreApplication::processEvents();
    });
    // The start-up check of the window's queue file, kept each time, without
    // the rest of the window, against reading the file alone; each from the
    // state of a start (no rows, no videos, the file as it was), so that
    // neither frees what the other made. Then the parts of the check: the
    // rows rebuilt, the file written.
    auto as_at_a_start = [&] {
        app.korvane.conversion_list.clear();
        tab->new_source();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fs::copy_file(file, app.korvane.queue_path, fs::copy_options::overwrite_existing);
    };
    std::size_t kept = videos;
    auto startup_check = [&] {
        as_at_a_start();
        dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
        const double took = millis([&] {
            tab->queue_startup_check(app.korvane.queue_path);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        kept = std::min(kept, app.korvane.conversion_list.size());
        return took;
    };
    auto read_alone = [&] {
        as_at_a_start();
        return millis([&] { sink += korvane::get_queue(app.korvane.queue_path).size(); });
    };
    startup_check();  // warm up
    const auto checks = kvbench::paired(kvbench::min_pairs, startup_check, read_alone);
    const double rebuild = millis([&] {
        tab->new_source();
        QCoreApplication::processEvents();
    });
    const double writing =
        millis([&] { korvane::save_queue(app.korvane.conversion_list, app.korvane.queue_path, config); });
    std::printf("%d queued videos\n", videos);
    std::printf("main window with the queue tab shown from the file: %.0f ms, %zu rows, %zd built\n", window, rows,
                static_cast<std::ptrdiff_t>(built));
    std::printf("scrolled to the end a page at a time: %.0f ms, longest page %.0f ms%s\n", scrolled, longest_page,
                last_built ? "" : ", last row NOT built");
    kvbench::Goals goals;
    goals.judge("main window with the queue tab of 1,000 videos shown under 1000 ms", fmt::format("{:.0f} ms", window),
                window < 1000);
    goals.judge("each page of the queue tab built and shown under 50 ms while scrolling",
                fmt::format("longest {:.0f} ms{}", longest_page, last_built ? "" : ", last row not built"),
                longest_page < 50 && last_built);
    std::printf("a queue file loaded by hand over that list: %.0f ms\n", load);
    kvbench::print_paired("the queue tab's start-up check", "reading the queue file alone", checks, "ms", 0);
    std::printf("rows rebuilt from the queue (with a write): %.0f ms, the file written alone: %.0f ms\n", rebuild,
                writing);
    const auto ratio = kvbench::spread(checks.ratio);
    goals.judge("the start-up check of 1,000 videos under 1.5x reading their file",
                kvbench::shown(ratio) + (kept == videos ? "" : ", NOT every video kept"),
                ratio.median < 1.5 && kept == videos);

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
    auto parse_alone = [&] {
        for (const auto& line : text) {
            auto p = korvane::parse_ffmpeg_progress(line);
            if (!p) continue;
            sink += korvane::time_left_from_speed(p->speed, length).value_or("").size();
            sink += korvane::size_from_bitrate(p->bitrate, length).size();
        }
    };
    // The child prints the lines from a file, as fast as it can.
    const fs::path lines_file = sandbox.root() / "progress.txt";
    {
        std::string all;
        for (const auto& line : text) all += line + "\n";
        kvtest::write_file(lines_file, all);
    }
    const fs::path runner_work = sandbox.root() / "runner";

    auto* status = main->video_options->status;
    main->video_options->show_status();
    QCoreApplication::processEvents();
    auto* view = status->inner_widget;
    // The command of an hour of film, so every line moves both estimates.
    auto film = std::make_shared<korvane::Video>();
    film->duration = korvane::Number(3600);

    QElapsedTimer gap;
    double longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(gap.restart()));
    });
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    bool complete = true;
    std::vector<double> stalls;
    auto through_the_tab = [&] {
        view->clear();
        status->current_video = film;
        longest = 0;
        const double took = millis([&] {
            gap.start();
            beat.start();
            tarvik::subprocess::SpawnOptions o;
            o.argv = {self, "--run-lines", app.korvane.log_queue->fds().to_string(), lines_file.string(),
                      runner_work.string()};
            for (int fd : app.korvane.log_queue->fds().all()) o.inherit_fds.push_back(fd);
            auto worker = tarvik::subprocess::Child::spawn(o);
            // A worker that failed says no last message: what it passed on gets a moment.
            QElapsedTimer since_end;
            while (view->document()->lastBlock().text().toStdString() != last_message) {
                if (!since_end.isValid() && !worker.alive()) since_end.start();
                if (since_end.isValid() && since_end.elapsed() > 2000) break;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            beat.stop();
            complete = complete && worker.wait() == 0;
        });
        complete = complete && view->document()->blockCount() >= lines;
        stalls.push_back(longest);
        return took;
    };
    through_the_tab();  // warm up
    stalls.clear();
    const auto p = kvbench::paired(kvbench::min_pairs, through_the_tab, [&] { return millis(parse_alone); });

    std::printf("%d FFmpeg progress lines from a child of the runner\n", lines);
    kvbench::print_paired("through the runner and the log queue into the status tab", "read into estimates alone", p,
                          "ms", 0);
    std::printf("longest event-loop stall meanwhile: %s ms\n", kvbench::shown(kvbench::spread(stalls), 0).c_str());
    std::printf("labels at the end: %s | %s\n", status->eta_label->text().toStdString().c_str(),
                status->size_label->text().toStdString().c_str());
    const auto shown = kvbench::spread(p.figure), stall = kvbench::spread(stalls);
    goals.judge("100,000 lines shown in the status tab under 1000 ms",
                kvbench::shown(shown, 0) + " ms" + (complete ? "" : ", NOT every line shown"),
                shown.median < 1000 && complete);
    goals.judge("the event loop never stalls 50 ms meanwhile", kvbench::shown(stall, 0) + " ms", stall.median < 50);

    status->cleanup();
    frame.reset();
    if (sink == 0) return 2;
    return goals.exit_code();
}

// Two measures of the main road, in one run:
//  - a user change with "HEVC (x265)", two audio tracks and subtitles loaded,
//    from the click to the rebuilt command lines shown (goal under 2 ms);
//  - a conversion started from the main window (queued, sent to the worker
//    loop, followed to its "complete") against running the same FFmpeg line
//    directly (goal at most 1.03 times). The two are interleaved and the
//    medians compared, since the machine is noisy.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "korvane/app/paths.h"
#include "korvane/encoders/registry.h"
#include "korvane/models/config.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main_widget.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/conversion_worker.h"
#include "korvane/worker/message_queue.h"
#include "support/config_sandbox.h"
#include "support/media.h"
#include "support/qt_app.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;

namespace {

template <class F>
double millis(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
bool wait_until(F done, int limit_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

bool make(const std::vector<std::string>& argv) {
    const auto r = tarvik::subprocess::run(argv);
    if (r.returncode != 0) std::fprintf(stderr, "could not make a clip: %s\n", r.err.c_str());
    return r.returncode == 0;
}

}  // namespace

int main() {
    tarvik::logging::get_logger("korvane").set_level(tarvik::logging::WARNING);
    auto& app = kvtest::korvane_app();
    kvtest::ConfigSandbox sandbox{false};
    // The worker loop in a thread of its own, as the first process runs it,
    // with a stand-in for the GUI process it watches.
    fs::create_directories(korvane::logs_dir());
    auto work = korvane::MessageQueue::create(), status = korvane::MessageQueue::create(),
         log_lines = korvane::MessageQueue::create();
    auto gui = tarvik::subprocess::Child::spawn({.argv = {"sleep", "600"}});
    korvane::ChildGuiProcess gui_process(gui);
    std::thread worker([&] {
        try {
            korvane::queue_worker(gui_process, work, status, log_lines);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the worker stopped: %s\n", e.what());
        }
    });
    struct Ender {
        tarvik::subprocess::Child& gui;
        std::thread& worker;
        ~Ender() {
            gui.kill();
            gui.wait();
            worker.join();
        }
    } ender{gui, worker};
    const auto ffmpeg = kvtest::ffmpeg_tool(), ffprobe = kvtest::ffprobe_tool();
    app.config_file = sandbox.file();
    auto config = std::make_shared<korvane::Config>(sandbox.config());
    config->work_path = sandbox.root() / "work";
    fs::create_directories(config->work_path);
    config->ffmpeg = ffmpeg;
    config->ffprobe = ffprobe;
    app.korvane.config = config;
    app.korvane.queue_path = sandbox.root() / "queue.yaml";
    app.korvane.audio_encoders = std::vector<std::string>{"aac", "libopus", "flac"};
    app.korvane.worker_queue = work;
    app.korvane.status_queue = status;
    app.korvane.log_queue = log_lines;
    korvane::init_encoders(app.korvane, true);
    korvane::ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};

    // Two audio tracks and a subtitle track for the command lines; a plain
    // clip for the conversion.
    const fs::path srt = sandbox.root() / "subs.srt";
    kvtest::write_file(srt, "1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    const fs::path tracks = sandbox.root() / "tracks.mkv";
    const fs::path clip = sandbox.root() / "clip.mp4";
    if (!make({ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
               "testsrc=size=640x360:rate=25:duration=4", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-f",
               "lavfi", "-i", "sine=frequency=880:duration=4", "-i", srt.string(), "-map", "0", "-map", "1", "-map",
               "2", "-map", "3", "-c:v", "libx264", "-c:a", "aac", "-c:s", "srt", tracks.string()}) ||
        !make({ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
               "testsrc=size=640x360:rate=25:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()}))
        return 1;

    korvane::Main main(nullptr, app);
    main.set_profile();
    auto load = [&](const fs::path& file, const std::string& encoder) {
        main.input_video = file;
        main.source_video_path_widget->setText(QString::fromStdString(file.string()));
        main.update_video_info(true);
        main.widgets.convert_to->setCurrentText(QString::fromStdString(encoder));
        main.widgets.output_directory->setText(QString::fromStdString(sandbox.root().string()));
        main.page_update();
        wait_until([&] { return main.preview_thread() == nullptr; }, 10000);
        return app.korvane.current_video != nullptr;
    };

    // ---- a user change to the shown lines ----
    if (!load(tracks, "HEVC (x265)")) {
        std::fprintf(stderr, "the clip with tracks did not load\n");
        return 1;
    }
    auto shown = [&] {
        std::vector<std::string> lines;
        for (const auto& command : main.video_options->commands->commands) lines.push_back(command.command);
        return lines;
    };
    std::vector<double> change;
    bool rebuilt = true;
    for (int i = 0; i < 41; ++i) {
        const auto before = shown();
        change.push_back(millis([&] { main.widgets.remove_metadata->click(); }));
        const auto after = shown();
        rebuilt = rebuilt && !after.empty() && after != before;
    }
    if (!rebuilt) {
        std::fprintf(stderr, "the change did not rebuild the shown lines\n");
        return 1;
    }
    const double c = median(change);
    fmt::print("HEVC (x265), two audio tracks, subtitles: a change to the shown lines {:.2f} ms (goal < 2 ms) {}\n", c,
               c < 2 ? "goal met" : "goal MISSED");
    main.clear_current_video();

    // ---- a conversion from the window against its FFmpeg line ----
    std::string line;
    std::vector<double> window_ms, direct_ms;
    auto window_round = [&]() -> bool {
        app.korvane.conversion_list.clear();
        if (!load(clip, "AVC (x264)")) return false;
        line = app.korvane.current_video->video_settings.conversion_commands.at(0).command;
        dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
        bool done = false;
        window_ms.push_back(millis([&] {
            main.encode_video();
            done = wait_until([&] { return !app.korvane.currently_encoding; }, 120000);
        }));
        return done && !app.korvane.conversion_list.empty() && app.korvane.conversion_list[0]->status.complete;
    };
    auto direct_round = [&]() -> bool {
        int code = -1;
        direct_ms.push_back(millis([&] { code = tarvik::subprocess::run({"/bin/sh", "-c", line}).returncode; }));
        return code == 0;
    };
    bool ok = window_round() && direct_round();  // warm the caches
    window_ms.clear();
    direct_ms.clear();
    for (int i = 0; ok && i < 7; ++i) ok = (i % 2) ? (window_round() && direct_round()) : (direct_round() && window_round());
    if (!ok) {
        std::fprintf(stderr, "a conversion failed\n");
        return 1;
    }
    const double w = median(window_ms), d = median(direct_ms);
    fmt::print("anchor: the FFmpeg line run directly {:.1f} ms\n", d);
    fmt::print("a conversion started from the window: {:.1f} ms = {:.3f} x the line (goal <= 1.03) {}\n", w, w / d,
               w / d <= 1.03 ? "goal met" : "goal MISSED");
    main.close(false, true);
    return 0;
}

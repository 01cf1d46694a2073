// Two measures of the main road, in one run:
//  - a user change with "HEVC (x265)", two audio tracks and subtitles loaded,
//    from the click to the rebuilt command lines shown (goal under 2 ms), in
//    this process's own window;
//  - a conversion started from the main window through the two real processes
//    (korvane starts korvane-gui, whose test drive loads the clip and presses
//    Convert once the clip's preview is shown; the real worker runs FFmpeg),
//    from Convert to the "complete" reply, against running the same FFmpeg
//    line directly (goal at most 1.03 times on an encode of at least 4 s, as
//    for the worker's own encode ratio). The two are interleaved and each
//    pair's ratio taken, since the machine is noisy.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "korvane/base/version.h"
#include "korvane/encoders/registry.h"
#include "korvane/models/config.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/video_options.h"
#include "support/config_sandbox.h"
#include "support/media.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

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

// Follows a file as it grows, asleep until the file is written. The encode
// timed shares the machine with this process: reading the report every
// 0.2 ms cost a tenth of a core and thousands of wake-ups a second, which
// slowed the encode in the window by some 5 % against its direct run.
class Follower {
public:
    explicit Follower(const fs::path& file) {
        // There before it is watched, so no line is written unseen.
        kvtest::write_file(file, "");
        watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch_ < 0 || ::inotify_add_watch(watch_, file.c_str(), IN_MODIFY) < 0 ||
            (fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
            close();
            throw std::runtime_error("could not follow " + file.string());
        }
    }
    ~Follower() { close(); }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    // What was written since the last call; when nothing was, waits up to `wait` for more.
    std::string next(std::chrono::milliseconds wait) {
        if (std::string got = take(); !got.empty()) return got;
        pollfd p{watch_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
            char events[4096];
            while (::read(watch_, events, sizeof events) > 0) {
            }
        }
        return take();
    }

private:
    std::string take() {
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }
    void close() {
        for (int* fd : {&watch_, &fd_})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }

    int watch_ = -1, fd_ = -1;
};

// One conversion from the window of a real korvane: its FFmpeg line and how
// long it took from Convert to the reply, as seen in the test drive's report.
struct WindowRun {
    std::string line;
    double ms = 0;
};

WindowRun convert_in_window(const kvtest::IsolatedHome& home, const fs::path& clip, const fs::path& output, int round) {
    const fs::path report = home.root() / fmt::format("drive-{}.txt", round);
    // A queue left by the last round would be offered back and run again.
    std::error_code ignore;
    fs::remove(home.data_home() / "Korvane/queue.yaml", ignore);
    fs::create_directories(output);
    tarvik::subprocess::SpawnOptions o;
    o.argv = {(kvtest::binary_dir() / "korvane").string()};
    o.in = tarvik::subprocess::Redirect::devnull();
    o.out = tarvik::subprocess::Redirect::devnull();
    o.err = tarvik::subprocess::Redirect::file(home.root() / fmt::format("err-{}.log", round));
    o.env_set = {{"KV_TEST_DRIVE", report.string()},
                 {"KV_TEST_DRIVE_CLIP", clip.string()},
                 {"KV_TEST_DRIVE_ENCODER", "AVC (x264)"},
                 {"KV_TEST_DRIVE_OUTPUT", output.string()},
                 {"QT_QPA_PLATFORM", "offscreen"}};
    // The report is followed as it is written; each line is stamped when seen.
    Follower follower(report);
    auto core = tarvik::subprocess::Child::spawn(o);
    WindowRun run;
    std::string pending;
    std::optional<Clock::time_point> convert, complete;
    bool ended = false;
    const auto limit = Clock::now() + 240s;
    while (!ended && Clock::now() < limit) {
        // Woken by each line; the bound only notices a korvane that ended without its last one.
        const std::string text = follower.next(50ms);
        const auto now = Clock::now();
        if (!text.empty()) {
            pending += text;
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                const std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (l.starts_with("command ")) run.line = l.substr(8);
                // Said as Convert is pressed, once the preview is shown.
                if (l == "convert") convert = now;
                if (l == "reply complete") complete = now;
                if (l.starts_with("reply ") && l != "reply complete")
                    throw std::runtime_error("the conversion from the window failed: " + l);
                if (l == "end") ended = true;
            }
        } else if (!core.alive()) {
            break;
        }
    }
    const auto code = core.wait_for(60s);
    if (!code) core.kill_tree();
    if (!convert || !complete || code != 0)
        throw std::runtime_error(fmt::format("the conversion from the window did not complete (korvane ended with {}):\n{}",
                                             code.value_or(-1), kvtest::read_file(report)));
    run.ms = std::chrono::duration<double, std::milli>(*complete - *convert).count();
    return run;
}

// The window's FFmpeg line through the shell, as a user would paste it.
double convert_directly(const std::string& line) {
    int code = -1;
    const double ms = kvbench::millis([&] { code = tarvik::subprocess::run({"/bin/sh", "-c", line}).returncode; });
    if (code != 0) throw std::runtime_error("the FFmpeg line failed when run directly: " + line);
    return ms;
}

}  // namespace

int main() {
    tarvik::logging::get_logger("korvane").set_level(tarvik::logging::WARNING);
    auto& app = kvtest::korvane_app();
    kvtest::ConfigSandbox sandbox{false};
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
               "testsrc=size=1280x720:rate=25:duration=45", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()}))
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
        change.push_back(kvbench::millis([&] { main.widgets.remove_metadata->click(); }));
        const auto after = shown();
        rebuilt = rebuilt && !after.empty() && after != before;
    }
    if (!rebuilt) {
        std::fprintf(stderr, "the change did not rebuild the shown lines\n");
        return 1;
    }
    main.clear_current_video();

    main.close(false, true);
    kvbench::Goals goals;
    goals.judge("a change to the shown lines (HEVC (x265), two audio tracks, subtitles) under 2 ms",
                kvbench::shown(kvbench::spread(change), 3) + " ms", kvbench::spread(change).median < 2);

    // ---- a conversion from the window of the real processes against its FFmpeg line ----
    try {
        kvtest::IsolatedHome home;
        kvtest::write_file(home.config_file(), "version: \"" + std::string(korvane::version) +
                                                   "\"\nlanguage: eng\ndisable_version_check: true\n");
        int round = 0;
        auto output = [&] { return home.root() / fmt::format("out-{}", round); };
        // Warms the caches and gives the line; each round's output goes to a folder of its own.
        const WindowRun first = convert_in_window(home, clip, output(), round++);
        convert_directly(first.line);
        kvbench::Paired p;
        for (int i = 0; i < kvbench::min_pairs; ++i) {
            double window = 0, direct = 0;
            if (i % 2) {
                direct = convert_directly(first.line);
                window = convert_in_window(home, clip, output(), round++).ms;
            } else {
                window = convert_in_window(home, clip, output(), round++).ms;
                direct = convert_directly(first.line);
            }
            p.add(window, direct);
        }
        kvbench::print_paired("a conversion from the window, Convert to its reply", "its FFmpeg line run directly", p,
                              "ms", 1);
        const auto ratio = kvbench::spread(p.ratio);
        const double encode = kvbench::spread(p.anchor).median;
        goals.judge("a conversion from the window, an encode of at least 4 s, at most 1.03 x its FFmpeg line",
                    fmt::format("{}, the encode {:.2f} s", kvbench::shown(ratio, 3), encode / 1000),
                    ratio.median <= 1.03 && encode >= 4000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return goals.exit_code();
}

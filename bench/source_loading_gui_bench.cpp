// A dropped 10-second clip to the main window ready: the five probe tasks run
// under the progress window, the controls and panels filled and the command
// lines built and shown; against running the same ffprobe and FFmpeg
// commands directly, in the same run. The two are interleaved and the
// medians compared, since the machine is noisy.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "korvane/encoders/registry.h"
#include "korvane/models/config.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/video_options.h"
#include "support/config_sandbox.h"
#include "support/media.h"
#include "support/qt_app.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;

namespace {

constexpr int rounds = 15;

void drop(korvane::Main& main, const fs::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &enter);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &event);
}

}  // namespace

int main() {
    // The runner logs every command; keep that off the console.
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

    const fs::path clip = sandbox.root() / "ten seconds.mp4";
    const auto made = tarvik::subprocess::run(
        {ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "testsrc=size=640x360:rate=25:duration=10", "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v",
         "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip.string()});
    if (made.returncode != 0) {
        std::fprintf(stderr, "could not make the clip: %s\n", made.err.c_str());
        return 1;
    }

    korvane::Main main(nullptr, app);
    main.set_profile();

    // What loading runs: the probe, the interlace detector and the first
    // frame's HDR probe (no covers in the clip, no HDR10+ tool configured).
    const std::vector<std::vector<std::string>> tools = {
        {ffprobe.string(), "-v", "quiet", "-loglevel", "panic", "-print_format", "json", "-show_format",
         "-show_streams", clip.string()},
        {ffmpeg.string(), "-hide_banner", "-noautorotate", "-i", clip.string(), "-vf", "idet", "-frames:v", "100", "-an",
         "-sn", "-dn", "-f", "rawvideo", "/dev/null", "-y"},
        {ffprobe.string(), "-loglevel", "panic", "-select_streams", "0", "-print_format", "json", "-show_frames",
         "-read_intervals", "%+#1", "-show_entries", "frame=color_space,color_primaries,color_transfer,side_data_list,pix_fmt",
         clip.string()},
    };
    auto anchor = [&] {
        for (const auto& argv : tools) tarvik::subprocess::run(argv);
    };
    bool ready = true;
    auto loaded = [&] {
        drop(main, clip);
        ready = ready && app.korvane.current_video && !main.video_options->commands->commands.empty();
    };
    auto unload = [&] { main.clear_current_video(); };

    anchor();  // warm the caches
    loaded();
    unload();
    std::vector<double> window, direct;
    for (int i = 0; i < rounds; ++i) {
        // Which goes first alternates, so a drift of the machine's load hits both alike.
        if (i % 2) {
            window.push_back(kvbench::millis(loaded));
            unload();
            direct.push_back(kvbench::millis(anchor));
        } else {
            direct.push_back(kvbench::millis(anchor));
            window.push_back(kvbench::millis(loaded));
            unload();
        }
    }
    if (!ready) {
        std::fprintf(stderr, "the dropped clip did not load\n");
        return 1;
    }
    kvbench::Paired p;
    for (std::size_t i = 0; i < window.size(); ++i) p.add(window[i], direct[i]);
    kvbench::print_paired("dropped 10 s clip to the main window ready", "the loading's ffprobe and FFmpeg runs directly",
                          p, "ms", 1);
    const auto ratio = kvbench::spread(p.ratio);
    kvbench::Goals goals;
    goals.judge("a dropped clip ready at most 1.10 x its tools", kvbench::shown(ratio, 3), ratio.median <= 1.10);
    main.close(false, true);
    return goals.exit_code();
}

// The main-widget scene's set-up and loading, compiled once for every GUI test that uses it.
#include "main_scene.h"

#include <QLineEdit>

#include "korvane/models/uuid.h"

namespace kvtest {

// The fixture holds only a reference to the application object, so a fresh Korvane is assigned
// first and a test starts without the state another one left in it. The configuration must be in
// place before a test calls config(), which dereferences app.korvane.config without a check.
void MainScene::SetUp() {
    app.korvane = korvane::Korvane();
    app.config_file = sandbox.file();
    auto config = std::make_shared<korvane::Config>(sandbox.config());
    config->work_path = sandbox.root() / "work";
    fs::create_directories(config->work_path);
    config->ffmpeg = ffmpeg_tool();
    config->ffprobe = ffprobe_tool();
    app.korvane.config = config;
    app.korvane.queue_path = sandbox.root() / "queue.yaml";
    app.korvane.audio_encoders = std::vector<std::string>{"aac", "libopus", "pcm_s16le"};
    korvane::init_encoders(app.korvane, true);
}

// Default values replace the sandbox's paths here, because app outlives the fixture. Panel
// factories are reset only at this point, as SetUp leaves them alone.
void MainScene::TearDown() {
    app.config_file = korvane::ConfigFile();
    app.panel_factories = korvane::PanelFactories();
    app.korvane = korvane::Korvane();
}

std::unique_ptr<CountingMain> MainScene::make_main() {
    auto main = std::make_unique<CountingMain>(nullptr, app);
    main->set_profile();
    return main;
}

std::shared_ptr<korvane::Video> MainScene::probed(const fs::path& clip) {
    std::error_code failed;
    const auto size = fs::file_size(clip, failed);
    // Both calls report through the same error code, so a failure in either one turns the cache
    // off and the clip is probed afresh.
    const auto written = failed ? fs::file_time_type() : fs::last_write_time(clip, failed);
    // A list of files names other files, which may change under the same list.
    const bool kept = !failed && !korvane::is_concat_source(clip);
    if (kept) {
        const auto found = probed_.find(clip);
        if (found != probed_.end() && found->second.size == size && found->second.written == written) {
            auto video = std::make_shared<korvane::Video>(found->second.video);
            video->uuid = korvane::uuid4();
            return video;
        }
    }
    auto video = std::make_shared<korvane::Video>();
    video->source = clip;
    korvane::parse(*video, ffprobe_tool());
    // The copy is stored before load() sets a work path on the returned video, so that change
    // never reaches the cache.
    if (kept) probed_[clip] = Probed{size, written, *video};
    return video;
}

void MainScene::load(korvane::Main& main, const fs::path& clip) {
    {
        // The inner block ends the guard before the page_update below, which CountingMain counts
        // only while loading_video is false.
        korvane::LoadingGuard hold(main);
        auto video = probed(clip);
        video->work_path = main.get_temp_work_path();
        app.korvane.current_video = video;
        main.input_video = clip;
        main.source_video_path_widget->setText(QString::fromStdString(clip.string()));
        main.widgets.output_directory->setText(QString::fromStdString(sandbox.root().string()));
        main.output_video_path_widget->setText("out");
        main.widgets.video_track->addItem("0: h264 8-bit ");
        main.enable_all();
        main.video_options->new_source();
    }
    main.page_update();
}

}  // namespace kvtest

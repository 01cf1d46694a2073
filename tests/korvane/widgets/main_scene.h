#pragma once
// The application object set up for the main widget and its tabs: a sandboxed
// configuration and work folder, the real FFmpeg tools, every encoder
// registered, and a scripted dialog service. Include only from *_gui_test.cpp.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "korvane/encoders/registry.h"
#include "korvane/models/config.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/video_options.h"
#include "support/config_sandbox.h"
#include "support/media.h"
#include "support/qt_app.h"

namespace kvtest {

// The main widget, counting the refreshes that do their work (not the ones
// made while the program fills controls, which do nothing).
class CountingMain : public korvane::Main {
public:
    using Main::Main;
    int refreshes = 0;
    void page_update(bool build_thumbnail = true, bool force_build_thumbnail = false) override {
        if (initialized && !loading_video && app.korvane.current_video) ++refreshes;
        Main::page_update(build_thumbnail, force_build_thumbnail);
    }
};

class MainScene : public ::testing::Test {
protected:
    void SetUp() override {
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
    void TearDown() override {
        app.config_file = korvane::ConfigFile();
        app.panel_factories = korvane::PanelFactories();
        app.korvane = korvane::Korvane();
    }

    korvane::Config& config() { return *app.korvane.config; }

    // The main widget as the window frame builds it: constructed, then its profile applied.
    std::unique_ptr<CountingMain> make_main() {
        auto main = std::make_unique<CountingMain>(nullptr, app);
        main->set_profile();
        return main;
    }

    // The clip probed into the current video and the controls filled from it,
    // then switched on, the panels given the source and one refresh.
    void load(korvane::Main& main, const fs::path& clip) {
        {
            korvane::LoadingGuard hold(main);
            auto video = std::make_shared<korvane::Video>();
            video->source = clip;
            video->work_path = main.get_temp_work_path();
            korvane::parse(*video, ffprobe_tool());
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

    korvane::KorvaneApp& app = korvane_app();
    ConfigSandbox sandbox{false};
    korvane::ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};
};

}  // namespace kvtest

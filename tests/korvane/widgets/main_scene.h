#pragma once
// The application object set up for the main widget and its tabs: a sandboxed
// configuration and work folder, the real FFmpeg tools, every encoder
// registered, and a scripted dialog service. Include only from *_gui_test.cpp.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <map>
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
    void SetUp() override;
    void TearDown() override;

    korvane::Config& config() { return *app.korvane.config; }

    // The main widget as the window frame builds it: constructed, then its profile applied.
    std::unique_ptr<CountingMain> make_main();

    // The clip probed into the current video and the controls filled from it,
    // then switched on, the panels given the source and one refresh.
    void load(korvane::Main& main, const fs::path& clip);

    // The clip probed into a new video, or a copy of its earlier probe in this
    // test when the file is unchanged (with an identifier of its own).
    std::shared_ptr<korvane::Video> probed(const fs::path& clip);

    korvane::KorvaneApp& app = korvane_app();
    ConfigSandbox sandbox{false};
    korvane::ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};

private:

    // A clip's probe, kept for the test's later loads of the same unchanged file.
    struct Probed {
        std::uintmax_t size = 0;
        fs::file_time_type written;
        korvane::Video video;
    };
    std::map<fs::path, Probed> probed_;
};

}  // namespace kvtest

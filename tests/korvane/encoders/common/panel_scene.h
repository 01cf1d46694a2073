#pragma once
// A settings panel's surroundings: the application object with a fresh
// configuration (the built-in profiles), a stand-in main widget that counts
// what the panel asks of it, a tab container to be the panel's parent and a
// scripted dialog service. Include only from GUI tests.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>

#include <memory>
#include <string>

#include "korvane/encoders/common/settings_panel.h"
#include "korvane/encoders/hevc_x265/main.h"
#include "korvane/models/config.h"
#include "korvane/models/video.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_page.h"
#include "support/hdr10_record.h"
#include "support/qt_app.h"

namespace kvtest {

// The main widget as a panel sees it, counting refreshes (and those with the
// preview step) and command builds. Like the real one, it does nothing while
// its loading flag is set.
class FakeMain : public korvane::MainPage {
public:
    explicit FakeMain(korvane::KorvaneApp& app) : MainPage(nullptr, app) {}
    int refreshes = 0;
    int previews = 0;
    int builds = 0;
    bool hdr_removed = false;

    void page_update(bool build_thumbnail, bool) override {
        if (loading_video) return;
        ++refreshes;
        if (build_thumbnail) ++previews;
    }
    bool build_commands() override {
        if (loading_video) return false;
        ++builds;
        return true;
    }
    std::string output_video() const override { return "/out/video.mkv"; }
    bool remove_hdr() const override { return hdr_removed; }
    std::string convert_to() const override { return "HEVC (x265)"; }
    std::shared_ptr<const korvane::EncoderPlugin> current_encoder() const override {
        return korvane::encoders::hevc_x265::plugin();
    }
    void select_encoder(int) override {}
    void reset_counts() { refreshes = previews = builds = 0; }
};

class PanelScene : public ::testing::Test {
protected:
    void SetUp() override {
        app.korvane = korvane::Korvane();
        app.korvane.config = std::make_shared<korvane::Config>();
        korvane::ffmpeg_extra_command().clear();
        main = std::make_unique<FakeMain>(app);
        container = std::make_unique<QWidget>();
    }
    void TearDown() override {
        container.reset();
        main.reset();
        app.korvane = korvane::Korvane();
        korvane::ffmpeg_extra_command().clear();
    }

    korvane::Config& config() { return *app.korvane.config; }
    korvane::Profile& profile() { return config().profile(); }

    // A loaded source: one video stream of that colour space and bit depth,
    // with HDR10 mastering data when asked; the main widget has its path.
    std::shared_ptr<korvane::Video> load_source(const std::string& color_space = "bt709", int bit_depth = 8,
                                                bool mastering = false) {
        auto video = std::make_shared<korvane::Video>();
        video->source = "/media/in.mkv";
        video->streams = korvane::Tessel(korvane::ordered_json{
            {"video",
             {{{"index", 0}, {"codec_name", "hevc"}, {"color_space", color_space}, {"bit_depth", bit_depth}}}}});
        if (mastering) video->hdr10_streams = {korvane::Tessel(hdr10_record("(10000000,50)"))};
        app.korvane.current_video = video;
        main->input_video = video->source;
        return video;
    }

    static std::string text(const QComboBox* box) { return box->currentText().toStdString(); }
    static std::string text(const QLineEdit* field) { return field->text().toStdString(); }

    korvane::KorvaneApp& app = korvane_app();
    std::unique_ptr<FakeMain> main;
    std::unique_ptr<QWidget> container;
    korvane::ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};
};

}  // namespace kvtest

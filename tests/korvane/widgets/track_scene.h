#pragma once
// The track tabs in a tab container on a small page of their own: the page
// counts its refreshes, keeps a seek choice and an output path, and gathers
// the tabs into the current video when it refreshes, as the main widget
// does. A clip is probed by the core (and its covers extracted) into the
// current video. Include only from *_gui_test.cpp.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "korvane/encoders/common/plugin.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/video_options.h"

namespace kvtest {

// Waits until `done` holds, letting queued signals arrive; about ten seconds at most.
template <class F>
bool eventually(F done) {
    return soon(done, 10000);
}

// Records compared as they are stored.
template <class R>
std::vector<korvane::ordered_json> dumped(const std::vector<R>& records) {
    std::vector<korvane::ordered_json> out;
    for (const auto& r : records) out.push_back(korvane::records::dump(r));
    return out;
}

class TrackPage : public korvane::MainPage {
public:
    explicit TrackPage(korvane::KorvaneApp& app) : MainPage(nullptr, app) {}

    std::string chosen = "HEVC (x265)";
    std::string output = "/videos/out.mkv";
    bool fast = true;
    bool hdr_removed = false;
    int refreshes = 0;
    korvane::VideoOptions* container = nullptr;

    void page_update(bool, bool) override {
        if (loading_video || !app.korvane.current_video) return;
        ++refreshes;
        if (container) container->get_settings();
    }
    bool build_commands() override { return false; }
    std::string output_video() const override { return output; }
    bool remove_hdr() const override { return hdr_removed; }
    bool fast_time() const override { return fast; }
    void set_fast_time(bool f) override { fast = f; }
    std::string convert_to() const override { return chosen; }
    std::shared_ptr<const korvane::EncoderPlugin> current_encoder() const override {
        return app.korvane.encoders->at(chosen);
    }
    void select_encoder(int) override {}
};

class TrackScene : public MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        page = std::make_unique<TrackPage>(app);
        container = new korvane::VideoOptions(*page, app, {});  // the page owns it
        page->container = container;
    }
    void TearDown() override {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainScene::TearDown();
    }

    // The clip probed into a new current video with its covers extracted.
    // Loaded again in a test, a clip is not probed again (see probed), and its
    // covers are not extracted again while the work folder still holds all
    // that its extraction, the last one there, left.
    std::shared_ptr<korvane::Video> probe(const fs::path& clip) {
        auto video = probed(clip);
        video->work_path = sandbox.root() / "work" / "temp_video";
        fs::create_directories(*video->work_path);
        if (extracted_from_ != clip || work_files(*video->work_path) != extracted_) {
            korvane::extract_attachments(*video, ffmpeg_tool());
            extracted_from_ = clip;
            extracted_ = work_files(*video->work_path);
        }
        return video;
    }

    // The clip loaded as the main widget loads one: under the loading flag the
    // container hands it to every tab, then one refresh.
    std::shared_ptr<korvane::Video> load(const fs::path& clip) {
        auto video = probe(clip);
        {
            korvane::LoadingGuard hold(*page);
            app.korvane.current_video = video;
            page->input_video = clip;
            container->new_source();
        }
        page->page_update(false, false);
        page->refreshes = 0;
        return video;
    }

    korvane::Video& video() { return *app.korvane.current_video; }

    std::unique_ptr<TrackPage> page;
    korvane::VideoOptions* container = nullptr;

private:
    // Each file of `folder` with its size and time of writing.
    static std::vector<std::tuple<fs::path, std::uintmax_t, fs::file_time_type>> work_files(const fs::path& folder) {
        std::vector<std::tuple<fs::path, std::uintmax_t, fs::file_time_type>> out;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) out.emplace_back(entry.path(), entry.file_size(), entry.last_write_time());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path extracted_from_;
    std::vector<std::tuple<fs::path, std::uintmax_t, fs::file_time_type>> extracted_;  // the work folder after it
};

}  // namespace kvtest

#include "korvane/widgets/screenshots.h"

#include <QPixmap>
#include <QTimer>

#include <cstdlib>

#include "korvane/app/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/about.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/changes.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/progress_bar.h"
#include "korvane/widgets/settings.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Lets layouts and pending paints settle before a picture is taken.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Keeps a window the view built until all pictures are taken.
QWidget* kept(ScreenshotScene& s, std::unique_ptr<QWidget> window) {
    QWidget* shown = window.get();
    s.keep.push_back(std::move(window));
    return shown;
}

}  // namespace

const std::vector<ScreenshotView>& screenshot_views() {
    static const std::vector<ScreenshotView> views = {
        {"main_window", [](ScreenshotScene& s) -> QWidget* { return &s.container; }},
        {"progress_window",
         [](ScreenshotScene& s) -> QWidget* {
             auto bar = std::make_unique<ProgressBar>(
                 s.app,
                 std::vector<Task>{{t("Downloading FFmpeg"),
                                    [](TaskCall& c) { c.arguments.find<ProgressSignal>("signal")->send(40); }}},
                 true, true, true);
             return kept(s, std::move(bar));
         }},
        {"settings_window",
         [](ScreenshotScene& s) -> QWidget* { return kept(s, std::make_unique<Settings>(s.app)); }},
        {"about_window", [](ScreenshotScene& s) -> QWidget* { return kept(s, std::make_unique<About>(s.app)); }},
        {"change_log_window",
         [](ScreenshotScene& s) -> QWidget* {
             auto changes = std::make_unique<Changes>(s.app.korvane.config->theme);
             changes->resize(700, 700);
             return kept(s, std::move(changes));
         }},
    };
    return views;
}

std::optional<fs::path> screenshot_folder() {
    const char* folder = std::getenv("KV_SCREENSHOTS");
    if (!folder || !*folder) return std::nullopt;
    return fs::path(folder);
}

std::vector<fs::path> take_screenshots(KorvaneApp& app, const fs::path& folder) {
    auto& log = tarvik::logging::get_logger("korvane");
    std::vector<fs::path> written;
    if (!app.container) return written;
    fs::create_directories(folder);
    ScreenshotScene scene{app, *app.container, std::nullopt, {}};
    if (const char* clip = std::getenv("KV_SCREENSHOT_CLIP"); clip && *clip) scene.clip = fs::path(clip);
    for (const auto& view : screenshot_views()) {
        try {
            QWidget* widget = view.show(scene);
            widget->show();
            widget->raise();
            settle();
            const fs::path file = folder / (view.name + ".png");
            if (widget->grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
            else log.error("Could not write the screenshot " + file.string());
        } catch (const std::exception& e) {
            log.error("Could not draw the view " + view.name + ": " + e.what());
        }
    }
    for (auto& w : scene.keep) w->close();
    return written;
}

void schedule_screenshots(KorvaneApp& app, const fs::path& folder) {
    QTimer::singleShot(0, &app, [&app, folder] {
        try {
            for (const auto& file : take_screenshots(app, folder))
                tarvik::logging::get_logger("korvane").info("Screenshot written: " + file.string());
        } catch (const std::exception& e) {
            tarvik::logging::get_logger("korvane").error(std::string("Screenshots failed: ") + e.what());
        }
        QCoreApplication::quit();
    });
}

}  // namespace korvane

#include "korvane/widgets/application.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <fontconfig/fontconfig.h>
#endif

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korvane/models/exceptions.h"
#include "korvane/base/file_names.h"
#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/encoders/registry.h"
#include "korvane/logging/color_log.h"
#include "korvane/models/config.h"
#include "korvane/storage/config_file.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/common/disabled_icons.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/downloads.h"
#include "korvane/widgets/first_paint.h"
#include "korvane/widgets/qt_translations.h"
#include "korvane/widgets/screenshots.h"
#include "korvane/widgets/test_drive.h"
#include "korvane/widgets/window_place.h"
#include "korvane/base/log.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;
namespace lg = tarvik::logging;

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

const fs::path& tool(const std::optional<fs::path>& path, const char* name) {
    if (!path) throw KorvaneError(fmt::format("No {} is configured", name));
    return *path;
}

// To read its first image, even a PNG, Qt loads every image format plug-in
// with the libraries they link (TIFF, WebP, MNG, SVG and more). The window's
// first icons would wait for that; a thread does it while the start-up tools
// run. Qt hands the plug-ins over to the GUI thread itself.
std::jthread load_image_plugins() {
    return std::jthread([] {
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        (void)QImageReader(&nothing, "png").canRead();
    });
}

}  // namespace

namespace {

// Whether the read-ahead still reads the font configuration. The window waits
// for that before its own first use of fontconfig: fontconfig hands its state
// over under locks of its own, which ThreadSanitizer cannot see, and this
// wait tells it. Qt's own start takes longer than FcInit, so the wait is over
// before it begins.
struct FontConfigReadAhead {
    std::mutex mutex;
    std::condition_variable done;
    bool reading = false;
};

FontConfigReadAhead& font_config_read_ahead() {
    static FontConfigReadAhead state;
    return state;
}

void wait_for_font_config_read_ahead() {
    FontConfigReadAhead& state = font_config_read_ahead();
    std::unique_lock lock(state.mutex);
    state.done.wait(lock, [&state] { return !state.reading; });
}

}  // namespace

std::jthread read_ahead_of_qt() {
    FontConfigReadAhead& fonts = font_config_read_ahead();
    const auto read = [&fonts](bool reading) {
        {
            const std::lock_guard lock(fonts.mutex);
            fonts.reading = reading;
        }
        fonts.done.notify_all();
    };
    read(true);
    try {
        return std::jthread([read] {
#if defined(__linux__)
            FcInit();
#endif
            read(false);
            try {
                translator();
            } catch (...) {
                // The first text reads the table again and meets the failure itself.
            }
        });
    } catch (...) {
        read(false);
        throw;
    }
}

// ---- the arguments ------------------------------------------------------------------------------

QtArguments::QtArguments(const char* program, const std::vector<std::string>& rest) : texts{program} {
    texts.insert(texts.end(), rest.begin(), rest.end());
    point();
}

void QtArguments::append(const std::string& argument) {
    texts.push_back(argument);
    point();
}

bool QtArguments::has(std::string_view argument) const {
    return std::find(texts.begin() + 1, texts.end(), argument) != texts.end();
}

void QtArguments::point() {
    pointers.clear();
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(texts.size());
}

// ---- the application object ------------------------------------------------------------------------

KorvaneApp::KorvaneApp(int& argc, char** argv) : QApplication(argc, argv), korvane(user_data_dir()) {}

// The windows go before the application object does.
KorvaneApp::~KorvaneApp() { container.reset(); }

void add_platform_arguments(QtArguments& args, tarvik::Platform p) {
    // So that Qt follows the system's dark mode.
    if (tarvik::is_windows(p)) {
        args.append("-platform");
        args.append("windows:darkmode=2");
    }
}

void use_application_font() {
    const bool arial = QFontDatabase::families().contains("Arial");
    QApplication::setFont(QFont(arial ? "Arial" : "Sans Serif", 9));
}

std::unique_ptr<KorvaneApp> create_app(bool enable_scaling, QtArguments& args, tarvik::Platform p) {
    // Qt 6 always scales for high DPI; without scaling a fractional screen factor is rounded down.
    if (!enable_scaling)
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    add_platform_arguments(args, p);
    auto app = std::make_unique<KorvaneApp>(args.argc, args.pointers.data());
    // Qt's own dialogs and buttons follow the interface language.
    try {
        install_qt_translations(*app, translator().language());
    } catch (const std::exception&) {
        // Without a translation table the interface is English, and so is Qt.
    }
    QGuiApplication::setApplicationDisplayName("Korvane");
    wait_for_font_config_read_ahead();
    use_application_font();
    QApplication::setWindowIcon(QIcon(QString::fromStdString(main_icon().string())));
    return app;
}

void init_korvane_directories(KorvaneApp& app) {
    fs::create_directories(app.korvane.data_path);
    fs::create_directories(app.korvane.log_path);
}

void init_logging(KorvaneApp& app) {
    auto& gui_log = log();
    gui_log.add_handler(tarvik::get_stream_handler(lg::original_stderr(), lg::DEBUG));
    gui_log.add_handler(
        tarvik::get_file_handler(app.korvane.log_path / ("vane_gui_" + file_date() + ".log"), lg::DEBUG));
    gui_log.set_level(lg::DEBUG);
    install_color_logging(gui_log, lg::DEBUG);
}

// ---- the theme ------------------------------------------------------------------------------------------

std::optional<std::string> theme_style_sheet(std::string_view theme, const fs::path& styles_dir, tarvik::Platform p) {
    if (theme == "system") return std::nullopt;
    const QString prefix = QString::fromStdString(std::string(theme));
    QDir::setSearchPaths(prefix, {QString::fromStdString((styles_dir / std::string(theme)).string())});
    QFile file(prefix + ":stylesheet.qss");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log().warning(fmt::format("Could not read the style sheet of the theme {}", theme));
        return std::string();
    }
    std::string text = file.readAll().toStdString();
    // Image references work without the search prefixes, in every theme's sheet.
    for (const char* name : {"dark", "light", "rezu"}) {
        std::string folder = fs::absolute(styles_dir / name).lexically_normal().string();
        if (tarvik::is_windows(p)) std::replace(folder.begin(), folder.end(), '\\', '/');
        replace_all(text, fmt::format("url({}:", name), fmt::format("url({}/", folder));
    }
    return text;
}

void apply_theme(KorvaneApp& app) {
    // Before the sheet, which then draws over it: in every theme, "system" too.
    use_disabled_icon_style();
    if (auto sheet = theme_style_sheet(app.korvane.config->theme, breeze_styles_path()))
        app.setStyleSheet(QString::fromStdString(*sheet));
}

// ---- the configuration ----------------------------------------------------------------------------------

void load_configuration(KorvaneApp& app, bool portable_mode, tarvik::Platform p, TaskArguments download) {
    Config& config = *app.korvane.config;
    try {
        if (app.config_file.upgrade_check(config))
            message("Your config file has been upgraded to Korvane's new YAML config format<br>" +
                        config.config_path.string(),
                    "Upgraded");
        app.config_file.load(config, portable_mode);
    } catch (const MissingFF& missing) {
        if (!tarvik::is_windows(p)) {
            log().error(fmt::format("Could not find {} location, please manually set in {}", missing.what(),
                                    config.config_path.string()));
            throw StartupExit{1};
        }
        ask_for_ffmpeg();
        try {
            ProgressBar window(app, {ffmpeg_download_task(std::move(download))}, true);
            app.config_file.load(config, portable_mode);
        } catch (const std::exception& e) {
            log().exception(e.what());
            throw StartupExit{1};
        }
    } catch (const StartupExit&) {
        throw;
    } catch (const std::exception& e) {
        log().exception(t("Could not load config file!"));
        // Started from a menu there is no console: the window process would end without a word.
        error_message(t("Could not load config file!"), e.what());
        throw StartupExit{1};
    }
}

// ---- the start-up tasks ---------------------------------------------------------------------------------

std::vector<Task> startup_tasks() {
    return {
        {t("Gather FFmpeg version"),
         [](TaskCall& c) { ffmpeg_configuration(c.app.korvane, tool(c.config.ffmpeg, "FFmpeg")); }},
        {t("Gather FFprobe version"),
         [](TaskCall& c) { ffprobe_configuration(c.app.korvane, tool(c.config.ffprobe, "ffprobe")); }},
        {t("Gather FFmpeg audio encoders"),
         [](TaskCall& c) { ffmpeg_audio_encoders(c.app.korvane, tool(c.config.ffmpeg, "FFmpeg")); }},
        {t("Determine OpenCL Support"),
         [](TaskCall& c) { ffmpeg_opencl_support(c.app.korvane, tool(c.config.ffmpeg, "FFmpeg")); }},
        // Last: the registry needs the build features gathered first.
        {t("Initialize Encoders"),
         [](TaskCall& c) {
             init_encoders(c.app.korvane);
             attach_panel_factories(c.app);
             std::vector<std::string> names;
             for (const auto& [name, plugin] : *c.app.korvane.encoders) names.push_back(name);
             log().debug(fmt::format("Offering {} encoders: {}", names.size(), fmt::join(names, ", ")));
         }},
    };
}

// ---- the start-up -------------------------------------------------------------------------------------------

void setup_app(KorvaneApp& app, std::shared_ptr<MessageQueue> worker_queue, std::shared_ptr<MessageQueue> status_queue,
               std::shared_ptr<MessageQueue> log_queue, bool portable_mode, tarvik::Platform p) {
    app.korvane = Korvane(user_data_dir());
    app.korvane.log_queue = std::move(log_queue);
    app.korvane.status_queue = std::move(status_queue);
    app.korvane.worker_queue = std::move(worker_queue);
    app.korvane.config = std::make_shared<Config>(app.config_file.defaults());

    init_korvane_directories(app);
    init_logging(app);
    load_configuration(app, portable_mode, p);
    Config& config = *app.korvane.config;
    apply_theme(app);
    log().set_level(config.logging_level);

    try {
        const std::jthread plugins = load_image_plugins();
        ProgressBar tasks(app, startup_tasks());
    } catch (const std::exception&) {
        log().exception(t("Could not start Korvane") + "!");
        throw StartupExit{1};
    }

    if (screenshot_folder()) fix_random_for_screenshots();
    app.container = std::make_unique<Container>(app);
    report_first_paint(*app.container);
    // Centred on the primary screen's available area, wholly inside it.
    show_main_window(*app.container);
    log().debug("Main window shown");

    if (!config.disable_version_check) latest_korvane(app);
}

std::unique_ptr<KorvaneApp> app_setup(QtArguments& args, bool enable_scaling, bool portable_mode,
                                      std::shared_ptr<MessageQueue> status_queue,
                                      std::shared_ptr<MessageQueue> log_queue,
                                      std::shared_ptr<MessageQueue> worker_queue) {
    auto app = create_app(enable_scaling, args);
    setup_app(*app, std::move(worker_queue), std::move(status_queue), std::move(log_queue), portable_mode);
    return app;
}

int tell_still_running(const std::string& text, bool enable_scaling, QtArguments& args) {
    std::shared_ptr<TestDrive> drive;
    if (auto plan = test_drive_plan()) drive = start_test_drive(std::move(*plan));
    auto app = create_app(enable_scaling, args);
    dialog_service().error({.text = text});
    return 0;
}

int start_app(std::shared_ptr<MessageQueue> worker_queue, std::shared_ptr<MessageQueue> status_queue,
              std::shared_ptr<MessageQueue> log_queue, bool portable_mode, bool enable_scaling, QtArguments& args) {
    std::unique_ptr<KorvaneApp> app;
    // Before the window is built: the queue's recovery question comes while it is.
    std::shared_ptr<TestDrive> drive;
    if (auto plan = test_drive_plan()) drive = start_test_drive(std::move(*plan));
    try {
        app = app_setup(args, enable_scaling, portable_mode, std::move(status_queue), std::move(log_queue),
                        std::move(worker_queue));
    } catch (const StartupExit& exit) {
        return exit.code;
    }
    if (auto folder = screenshot_folder()) schedule_screenshots(*app, *folder);
    if (drive) schedule_test_drive(*app, std::move(drive));
    try {
        return app->exec();
    } catch (...) {
        log().exception("Error while running Korvane");
        throw;
    }
}

}  // namespace korvane

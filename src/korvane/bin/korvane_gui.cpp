// The GUI process: started by korvane with the three queues' descriptors on
// its command line, or run as "korvane-gui --test" to prove the GUI side loads.
#include <md4c-html.h>

#include <QIcon>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/app/entry.h"
#include "korvane/base/paths.h"
#include "korvane/base/version.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/platform/instance_lock.h"
#include "korvane/storage/config_file.h"
#include "korvane/downloads/ffmpeg_download.h"
#include "korvane/downloads/release_check.h"
#include "korvane/encoders/registry.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/video_options.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/progress_bar.h"
#include "korvane/widgets/resources.h"
#include "korvane/worker/message_queue.h"
#include "tarvik/web.h"

namespace {

using korvane::MessageQueue;
using korvane::QtArguments;
using Queue = std::shared_ptr<MessageQueue>;

constexpr const char* no_display_line =
    "Korvane needs a display to open its window and found none: start it under xvfb-run, "
    "or set QT_QPA_PLATFORM=offscreen to run without one";

// Linux without a display: Qt would only print its plug-in report and abort.
bool display_missing(const QtArguments& args) {
#if defined(__linux__)
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !args.has("-platform");
#else
    (void)args;
    return false;
#endif
}

// A display that is named but cannot be opened ends in Qt's fatal plug-in
// message; the one line after it says what to do.
QtMessageHandler qt_default_handler = nullptr;
void platform_failure_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qt_default_handler) qt_default_handler(type, context, text);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type == QtFatalMsg && text.contains("platform plugin")) std::fprintf(stderr, "%s\n", no_display_line);
}

// The pre-start settings and the display check, then `start(enable_scaling)`.
template <class Start>
int with_display(bool portable_mode, const QtArguments& args, Start start) {
    try {
        bool enable_scaling = true;
        {
            // Before any Qt object exists: this may set QT_SCALE_FACTOR.
            korvane::Config config;
            const korvane::FlagMap pre = korvane::ConfigFile().pre_load(config, portable_mode);
            if (const bool* scaling = pre.find("enable_scaling")) enable_scaling = *scaling;
        }
        if (display_missing(args)) {
            std::cerr << no_display_line << std::endl;
            return 1;
        }
        qt_default_handler = qInstallMessageHandler(platform_failure_handler);
        return start(enable_scaling);
    } catch (const std::exception& e) {
        std::cerr << "Could not start GUI process - Error: " << e.what() << std::endl;
        return 1;
    }
}

int separate_app_process(Queue worker_queue, Queue status_queue, Queue log_queue, bool portable_mode,
                         QtArguments& args) {
    const std::jthread read_ahead = korvane::read_ahead_of_qt();
    return with_display(portable_mode, args, [&](bool enable_scaling) {
        return korvane::start_app(std::move(worker_queue), std::move(status_queue), std::move(log_queue),
                                  portable_mode, enable_scaling, args);
    });
}

// ---- "--test": the GUI side's components, in order ----------------------------------------

void expect(bool condition, const std::string& reason) {
    if (!condition) throw korvane::KorvaneError(reason);
}

void check_markdown() {
    const std::string text = "# Korvane\n";
    std::string html;
    md_html(
        text.data(), static_cast<MD_SIZE>(text.size()),
        [](const MD_CHAR* out, MD_SIZE size, void* user) { static_cast<std::string*>(user)->append(out, size); },
        &html, 0, 0);
    expect(html.find("<h1>Korvane</h1>") != std::string::npos, "the Markdown renderer wrote: " + html);
}

void check_resources() {
    for (const char* theme : {"light", "dark", "selected"}) {
        const std::string path = korvane::get_icon("info", theme);
        expect(!QIcon(QString::fromStdString(path)).pixmap(16, 16).isNull(), "cannot draw the icon " + path);
    }
    const auto icon = korvane::main_icon();
    expect(!QIcon(QString::fromStdString(icon.string())).isNull(), "cannot load " + icon.string());
}

void check_http_client() {
    // A local file's URL goes through the whole client without touching the network.
    const auto table = korvane::data_file("languages.yaml");
    auto result = tarvik::download("file://" + table.string(), {.save_to_file = false, .quiet = true});
    expect(result.body && !result.body->empty(), "the HTTP client read nothing from " + table.string());
}

void check_dialogs() {
    expect(dynamic_cast<korvane::QtDialogService*>(&korvane::dialog_service()) != nullptr,
           "the dialogs do not go through the Qt dialog service");
}

void check_application(korvane::KorvaneApp& app) {
    expect(app.korvane.conversion_list.empty() && !app.korvane.config, "the application object has no fresh state");
    app.korvane.config = std::make_shared<korvane::Config>();
}

void check_downloads() {
    const auto judged = korvane::downloads::judge_listing(
        korvane::ordered_json::array({{{"tag_name", "999.0"}, {"html_url", "https://example.invalid/999"}}}),
        {.platform = tarvik::Platform::Linux});
    expect(judged.outcome == korvane::downloads::ReleaseCheck::Outcome::Newer && judged.version == "999.0",
           "the release check does not read a listing");
    expect(korvane::downloads::download_percent(512, 1024) == 45, "the FFmpeg download cannot count its progress");
}

void check_progress_bar(korvane::KorvaneApp& app) {
    int runs = 0;
    korvane::ProgressBar bar(app, {{"check", [&](korvane::TaskCall&) { ++runs; }}}, false, true, true, true);
    expect(runs == 1 && bar.value() == 100, "the progress window did not run its task");
}

void check_container(korvane::KorvaneApp& app) {
    // Every encoder, and a work folder and configuration file of the check's own.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("korvane-check-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Remove {
        fs::path folder;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{folder};
    app.korvane.config->work_path = folder;
    app.korvane.config->config_path = folder / "korvane.yaml";
    // No queue file: the check must neither ask to recover the user's queue
    // nor rewrite it under a korvane that is running it.
    app.korvane.queue_path.clear();
    korvane::init_encoders(app.korvane, true);
    korvane::attach_panel_factories(app);
    {
        korvane::Container window(app);
        expect(window.main != nullptr && window.centralWidget() == window.main, "the main window has no main widget");
        expect(window.main->video_options->count() >= 9, "the main widget does not hold its tabs");
        expect(fs::is_directory(window.main->temp_dir), "the main widget has no work folder");
        window.main->close(false, true);
    }
    for (const auto& entry : fs::directory_iterator(folder))
        expect(!entry.path().filename().string().starts_with("temp_"), "the main widget left its work folder behind");
}

std::vector<korvane::SelfTestStep> gui_self_test_steps(korvane::KorvaneApp& app) {
    return {
        {"Markdown renderer", check_markdown},
        {"HTTP client", check_http_client},
        {"resources", check_resources},
        {"application object", [&app] { check_application(app); }},
        {"downloads", check_downloads},
        {"dialogs", check_dialogs},
        {"progress_bar", [&app] { check_progress_bar(app); }},
        {"container", [&app] { check_container(app); }},
    };
}

int gui_self_test(const char* program) {
#if defined(__linux__)
    // Checking needs no screen: without a display, draw offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QtArguments args(program, {});
    korvane::KorvaneApp app(args.argc, args.pointers.data());
    return korvane::run_self_test(gui_self_test_steps(app));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--test") return gui_self_test(argv[0]);

    korvane::GuiHandoff handoff;
    try {
        handoff = korvane::GuiHandoff::from_arguments(args);
    } catch (const std::exception& e) {
        std::cerr << "korvane-gui: " << e.what() << std::endl;
        return 1;
    }
    if (handoff.window_open || handoff.still_running || handoff.lock_failure) {
        QtArguments qt_args(argv[0], handoff.qt_arguments);
        auto known = [](std::optional<pid_t> pid) { return pid > 0 ? pid : std::nullopt; };
        const std::string text = handoff.lock_failure ? korvane::lock_failure_message(*handoff.lock_failure)
                                 : handoff.window_open ? korvane::window_open_message(known(handoff.window_open))
                                                       : korvane::still_running_message(known(handoff.still_running));
        return with_display(handoff.portable_mode, qt_args, [&](bool enable_scaling) {
            return korvane::tell_still_running(text, enable_scaling, qt_args);
        });
    }
    // Held while this process lives: a start beside this window says so, and
    // one after the core has gone waits until it has closed. Never released
    // by hand: the process's own clean-up after the window has gone (Qt's,
    // the libraries' exit handlers) still counts as the window, so the lock
    // goes only when the process ends.
    static auto* const window_lock = new std::optional<korvane::platform::InstanceLock>;
    try {
        *window_lock = korvane::platform::InstanceLock::try_acquire(korvane::window_lock_file());
        if (!*window_lock) std::cerr << "korvane-gui: another window holds " << korvane::window_lock_file() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "korvane-gui: " << e.what() << std::endl;
    }
    auto worker_queue = MessageQueue::adopt(handoff.worker_queue);
    auto status_queue = MessageQueue::adopt(handoff.status_queue);
    auto log_queue = MessageQueue::adopt(handoff.log_queue);
    // The core holds the other ends; the log queue is also written here (after-done actions).
    worker_queue->close_reader();
    status_queue->close_writer();

    QtArguments qt_args(argv[0], handoff.qt_arguments);
    return separate_app_process(std::move(worker_queue), std::move(status_queue), std::move(log_queue),
                                handoff.portable_mode, qt_args);
}

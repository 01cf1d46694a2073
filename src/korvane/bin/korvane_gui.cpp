// The GUI process: started by korvane with the three queues' descriptors on
// its command line, or run as "korvane-gui --test" to prove the GUI side loads.
#include <md4c-html.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvane/app/entry.h"
#include "korvane/app/paths.h"
#include "korvane/app/version.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/storage/config_file.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/resources.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"

namespace {

using korvane::MessageQueue;
using Queue = std::shared_ptr<MessageQueue>;

// QApplication keeps the argument vector it is given for its whole life.
struct QtArguments {
    explicit QtArguments(const char* program, const std::vector<std::string>& rest) : texts{program} {
        texts.insert(texts.end(), rest.begin(), rest.end());
        for (auto& t : texts) pointers.push_back(t.data());
        pointers.push_back(nullptr);
        argc = static_cast<int>(texts.size());
    }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int argc = 0;
};

// Reads the status queue until the core says "exit" or is gone, then ends the
// event loop; drains the log queue so the worker's output never backs up.
class QueueReaders {
public:
    QueueReaders(Queue status, Queue log, QCoreApplication& app)
        : status_(std::move(status)), log_(std::move(log)) {
        status_thread_ = std::thread([this, &app] {
            try {
                while (true) {
                    auto m = status_->get();
                    const bool told = m.is_list() && m.list.size() == 1 && m.list[0] == korvane::protocol::exit;
                    if (told || m.kind == korvane::QueueMessage::Kind::Closed) {
                        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
                        return;
                    }
                    if (m.kind == korvane::QueueMessage::Kind::Woken) return;
                }
            } catch (const std::exception& e) {
                std::cerr << "Status reader stopped: " << e.what() << std::endl;
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            }
        });
        log_thread_ = std::thread([this] {
            try {
                while (true) {
                    auto m = log_->get();
                    if (m.kind == korvane::QueueMessage::Kind::Woken || m.kind == korvane::QueueMessage::Kind::Closed)
                        return;
                }
            } catch (const std::exception& e) {
                std::cerr << "Log reader stopped: " << e.what() << std::endl;
            }
        });
    }
    ~QueueReaders() {
        status_->wake();
        log_->wake();
        status_thread_.join();
        log_thread_.join();
    }
    QueueReaders(const QueueReaders&) = delete;
    QueueReaders& operator=(const QueueReaders&) = delete;

private:
    Queue status_, log_;
    std::thread status_thread_, log_thread_;
};

// The seam for the GUI start-up: until it exists, a placeholder window stands in
// for the main window, and the process ends when that closes or the core says so.
int start_app(Queue worker_queue, Queue status_queue, Queue log_queue, bool portable_mode, bool enable_scaling,
              QtArguments& args) {
    (void)worker_queue;
    (void)portable_mode;
    (void)enable_scaling;
    QApplication app(args.argc, args.pointers.data());
    QLabel window(QString::fromStdString("Korvane " + std::string(korvane::version)));
    window.setWindowTitle("Korvane");
    window.setMinimumSize(320, 120);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    QueueReaders readers(status_queue, log_queue, app);
    return app.exec();
}

int separate_app_process(Queue worker_queue, Queue status_queue, Queue log_queue, bool portable_mode,
                         QtArguments& args) {
    try {
        bool enable_scaling = true;
        {
            // Before any Qt object exists: this may set QT_SCALE_FACTOR.
            korvane::Config config;
            const korvane::FlagMap pre = korvane::ConfigFile().pre_load(config, portable_mode);
            if (const bool* scaling = pre.find("enable_scaling")) enable_scaling = *scaling;
        }
        return start_app(std::move(worker_queue), std::move(status_queue), std::move(log_queue), portable_mode,
                         enable_scaling, args);
    } catch (const std::exception& e) {
        std::cerr << "Could not start GUI process - Error: " << e.what() << std::endl;
        return 1;
    }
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

void check_dialogs() {
    expect(dynamic_cast<korvane::QtDialogService*>(&korvane::dialog_service()) != nullptr,
           "the dialogs do not go through the Qt dialog service");
}

const std::vector<korvane::SelfTestStep>& gui_self_test_steps() {
    // Later work adds the application object, the main window and its tabs here.
    static const std::vector<korvane::SelfTestStep> steps = {
        {"Markdown renderer", check_markdown},
        {"resources", check_resources},
        {"dialogs", check_dialogs},
    };
    return steps;
}

int gui_self_test(const char* program) {
#if defined(__linux__)
    // Checking needs no screen: without a display, draw offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QtArguments args(program, {});
    QApplication app(args.argc, args.pointers.data());
    return korvane::run_self_test(gui_self_test_steps());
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

#include "korvane/widgets/test_drive.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include "korvane/base/queue_texts.h"
#include "korvane/models/video.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/first_paint.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/panels/status_panel.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

// Answers every question with its yes button (no when declined) and writes
// every dialog to the report.
class DriveDialogs : public ScriptedDialogService {
public:
    DriveDialogs(std::function<void(const std::string&)> say, std::optional<std::string> decline, bool close_gui_only)
        : say_(std::move(say)), decline_(std::move(decline)), close_gui_only_(close_gui_only) {}
    void information(const InformationRequest& r) override {
        say_("dialog information: " + r.text);
        ScriptedDialogService::information(r);
    }
    void error(const ErrorRequest& r) override {
        say_("dialog error: " + r.text);
        if (!r.details.empty()) say_("details " + r.details);
        ScriptedDialogService::error(r);
    }
    std::optional<std::string> question(const QuestionRequest& r) override {
        say_("dialog question: " + r.text);
        buttons = {decline_ && r.text.starts_with(*decline_) ? Button::No : Button::Yes};
        return ScriptedDialogService::question(r);
    }
    int exec(QDialog& dialog) override {
        auto* question = dynamic_cast<CloseQuestion*>(&dialog);
        if (!question || !close_gui_only_) return ScriptedDialogService::exec(dialog);
        say_("close gui only");
        question->close_gui_only->click();
        return question->result();
    }

private:
    std::function<void(const std::string&)> say_;
    std::optional<std::string> decline_;
    bool close_gui_only_;
};

class TestDrive {
public:
    explicit TestDrive(TestDrivePlan p) : plan(std::move(p)), report(plan.report, std::ios::app) {
        dialogs = std::make_unique<DriveDialogs>([this](const std::string& line) { say(line); }, plan.decline,
                                                 plan.close_gui_only);
        set_dialog_service(dialogs.get());
    }
    ~TestDrive() {
        if (!ended) set_dialog_service(nullptr);
    }
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;

    // One line per event: a line end inside a text is written as a backslash and "n".
    void say(const std::string& line) {
        for (const char c : line) {
            if (c == '\n') report << "\\n";
            else report << c;
        }
        report << '\n';
        report.flush();
    }
    void end() {
        if (ended) return;
        ended = true;
        say("end");
        set_dialog_service(nullptr);
        if (app && app->container) app->container->close();
    }
    void run(KorvaneApp& a) {
        app = &a;
        Main& main = *app->container->main;
        QObject::connect(&main, &MainPage::status_update_signal, &main, [this](const QStringList& reply) {
            say("reply " + (reply.isEmpty() ? std::string() : reply.front().toStdString()));
            if (!app->korvane.currently_encoding) end();
        });
        QObject::connect(&main, &MainPage::thumbnail_complete, &main, [this](int) { preview_shown = true; });
        for (EncodeItem* row : main.video_options->queue->rows<EncodeItem>()) say("recovered " + shown(*row));
        for (std::size_t i = 0; i < plan.clips.size(); ++i) {
            if (!load(main, plan.clips[i])) return end();
            // The last one is queued by Convert.
            if (i + 1 < plan.clips.size() && main.add_to_queue() != std::optional<bool>(true)) {
                say("not queued");
                return end();
            }
        }
        // Without a clip there is no preview to wait for.
        convert_when_shown(main, plan.clips.empty() ? 0 : preview_wait_steps);
    }

    TestDrivePlan plan;
    bool ended = false;

private:
    static constexpr int preview_wait_steps = 500;  // of 10 ms
    static constexpr int queue_settle_ms = 100;
    static constexpr int running_wait_steps = 3000;  // of 10 ms
    bool command_started = false;
    fs::path last_output;  // of the last clip loaded

    // As a user would, Convert once the last clip's preview is shown: the
    // preview's own FFmpeg belongs to loading, not to the conversion.
    void convert_when_shown(Main& main, int steps) {
        if (ended) return;
        if (!preview_shown && steps > 0) {
            QTimer::singleShot(10, &main, [this, &main, steps] { convert_when_shown(main, steps - 1); });
            return;
        }
        say("convert");
        // Connected before the worker can start the command, so its start is not missed.
        const StatusPanel* status = main.video_options->status;
        if ((plan.cancel || plan.close_gui_only) && status && status->inner_widget)
            QObject::connect(status->inner_widget->log_updater.get(), &LogUpdater::clear_window, &main,
                             [this](const QString&) { command_started = true; });
        main.encode_video();
        if (!app->korvane.currently_encoding) return end();
        say("started");
        show_queue_rows(main);
        if (plan.cancel || plan.close_gui_only) act_when_running(main, running_wait_steps);
    }

    // As a user would, once the conversion runs: Cancel once its FFmpeg has
    // begun the output file, Close GUI Only once the worker has started the
    // command. Should that not come, it acts all the same after a while.
    void act_when_running(Main& main, int steps) {
        if (ended || !app->korvane.currently_encoding) return;
        std::error_code ec;
        const bool running = plan.cancel && !last_output.empty() ? fs::exists(last_output, ec) : command_started;
        if (!running && steps > 0) {
            QTimer::singleShot(10, &main, [this, &main, steps] { act_when_running(main, steps - 1); });
            return;
        }
        if (plan.cancel) main.encode_video();
        else app->container->close();
    }

    // As a user would, opens the queue tab during the run and, once the
    // event loop has laid it out, writes what each row shows: its title and
    // status labels, whether it is visible, and how much of its height is in
    // view (a row cut off by a list too small shows only a sliver).
    void show_queue_rows(Main& main) {
        VideoOptions& tabs = *main.video_options;
        tabs.setCurrentIndex(tabs.index_of(tabs.queue));
        QTimer::singleShot(queue_settle_ms, &main, [this, &tabs] {
            if (ended) return;
            for (EncodeItem* row : tabs.queue->rows<EncodeItem>()) {
                if (!row->built()) {
                    say("queue " + shown(*row));
                    continue;
                }
                const QWidget& frame = *row->frame;
                const int in_view = frame.visibleRegion().boundingRect().height();
                say("queue " + shown(*row) + " | " + (frame.isVisible() ? "visible" : "hidden") + " " +
                    std::to_string(in_view) + " of " + std::to_string(frame.height()) + " px");
            }
        });
    }

    // "<title>: <status>" as the row's labels read; "<title>: not built" for a row not built yet.
    static std::string shown(const EncodeItem& row) {
        if (!row.built()) return queue_title(*row.video) + ": not built";
        return row.title->text().toStdString() + ": " + row.status->text().toStdString();
    }

    bool load(Main& main, const fs::path& clip) {
        preview_shown = false;
        main.input_video = clip;
        main.source_video_path_widget->setText(QString::fromStdString(clip.string()));
        main.update_video_info(true);
        if (!app->korvane.current_video) {
            say("not loaded");
            return false;
        }
        if (!plan.encoder.empty()) {
            const int at = main.widgets.convert_to->findText(QString::fromStdString(plan.encoder));
            if (at < 0) {
                say("no encoder " + plan.encoder);
                return false;
            }
            main.widgets.convert_to->setCurrentIndex(at);
        }
        if (plan.output_folder) main.widgets.output_directory->setText(exact_qstring(plan.output_folder->string()));
        main.page_update();
        last_output = main.output_video();
        say("output " + main.output_video());
        for (const auto& c : app->korvane.current_video->video_settings.conversion_commands) say("command " + c.command);
        return true;
    }

    KorvaneApp* app = nullptr;
    bool preview_shown = false;
    std::ofstream report;
    std::unique_ptr<DriveDialogs> dialogs;
};

std::optional<TestDrivePlan> test_drive_plan() {
    const auto report = variable("KV_TEST_DRIVE");
    if (!report) return std::nullopt;
    TestDrivePlan plan{.report = *report};
    if (const auto clips = variable("KV_TEST_DRIVE_CLIP")) {
        std::string_view rest = *clips;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (colon != 0) plan.clips.emplace_back(std::string(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    plan.encoder = variable("KV_TEST_DRIVE_ENCODER").value_or("");
    if (const auto output = variable("KV_TEST_DRIVE_OUTPUT")) plan.output_folder = fs::path(*output);
    plan.cancel = variable("KV_TEST_DRIVE_CANCEL") == std::optional<std::string>("1");
    plan.close_gui_only = variable("KV_TEST_DRIVE_CLOSE_GUI_ONLY") == std::optional<std::string>("1");
    plan.decline = variable("KV_TEST_DRIVE_DECLINE");
    return plan;
}

std::shared_ptr<TestDrive> start_test_drive(TestDrivePlan plan) { return std::make_shared<TestDrive>(std::move(plan)); }

void schedule_test_drive(KorvaneApp& app, std::shared_ptr<TestDrive> drive) {
    // Once: after the first paint, or after a while should that paint have
    // come before this was asked.
    auto started = std::make_shared<bool>(false);
    const auto run = [drive, &app, started] {
        if (std::exchange(*started, true)) return;
        try {
            drive->run(app);
        } catch (const std::exception& e) {
            drive->say(std::string("failed: ") + e.what());
            drive->end();
        }
    };
    // As a user would, once the window is on the screen: its first paint is
    // part of the start, what the drive does is not.
    if (app.container) {
        after_first_paint(*app.container, run);
        QTimer::singleShot(5000, &app, run);
    } else {
        QTimer::singleShot(0, &app, run);
    }
    // Kept until the program ends: the replies arrive long after the start.
    QObject::connect(&app, &QObject::destroyed, [drive] {});
}

}  // namespace korvane

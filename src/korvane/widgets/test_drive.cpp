#include "korvane/widgets/test_drive.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "korvane/models/video.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main_widget.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Answers Yes to every question and writes every dialog to the report.
class DriveDialogs : public ScriptedDialogService {
public:
    explicit DriveDialogs(std::function<void(const std::string&)> say) : say_(std::move(say)) {}
    void information(const InformationRequest& r) override {
        say_("dialog information: " + r.text);
        ScriptedDialogService::information(r);
    }
    void error(const ErrorRequest& r) override {
        say_("dialog error: " + r.text);
        ScriptedDialogService::error(r);
    }
    std::optional<std::string> question(const QuestionRequest& r) override {
        say_("dialog question: " + r.text);
        buttons = {Button::Yes};
        return ScriptedDialogService::question(r);
    }

private:
    std::function<void(const std::string&)> say_;
};

struct Drive {
    KorvaneApp& app;
    TestDrivePlan plan;
    std::ofstream report;
    std::unique_ptr<DriveDialogs> dialogs;
    bool ended = false;

    Drive(KorvaneApp& a, TestDrivePlan p) : app(a), plan(std::move(p)), report(plan.report, std::ios::app) {
        dialogs = std::make_unique<DriveDialogs>([this](const std::string& line) { say(line); });
    }
    void say(const std::string& line) {
        report << line << '\n';
        report.flush();
    }
    void end() {
        if (ended) return;
        ended = true;
        say("end");
        set_dialog_service(nullptr);
        if (app.container) app.container->close();
    }
    void run() {
        set_dialog_service(dialogs.get());
        Main& main = *app.container->main;
        QObject::connect(&main, &MainPage::status_update_signal, &main, [this](const QStringList& reply) {
            say("reply " + (reply.isEmpty() ? std::string() : reply.front().toStdString()));
            if (!app.korvane.currently_encoding) end();
        });
        main.input_video = plan.clip;
        main.source_video_path_widget->setText(QString::fromStdString(plan.clip.string()));
        main.update_video_info(true);
        if (!app.korvane.current_video) {
            say("not loaded");
            return end();
        }
        if (!plan.encoder.empty()) {
            const int at = main.widgets.convert_to->findText(QString::fromStdString(plan.encoder));
            if (at < 0) {
                say("no encoder " + plan.encoder);
                return end();
            }
            main.widgets.convert_to->setCurrentIndex(at);
        }
        if (plan.output_folder) main.widgets.output_directory->setText(QString::fromStdString(plan.output_folder->string()));
        main.page_update();
        say("output " + main.output_video());
        for (const auto& c : app.korvane.current_video->video_settings.conversion_commands) say("command " + c.command);
        main.encode_video();
        if (!app.korvane.currently_encoding) return end();
        say("started");
        if (plan.cancel)
            QTimer::singleShot(1500, &main, [this, &main] {
                if (!ended && app.korvane.currently_encoding) main.encode_video();
            });
    }
};

}  // namespace

std::optional<TestDrivePlan> test_drive_plan() {
    const auto report = variable("KV_TEST_DRIVE");
    if (!report) return std::nullopt;
    TestDrivePlan plan{.report = *report};
    if (const auto clip = variable("KV_TEST_DRIVE_CLIP")) plan.clip = *clip;
    plan.encoder = variable("KV_TEST_DRIVE_ENCODER").value_or("");
    if (const auto output = variable("KV_TEST_DRIVE_OUTPUT")) plan.output_folder = fs::path(*output);
    plan.cancel = variable("KV_TEST_DRIVE_CANCEL") == std::optional<std::string>("1");
    return plan;
}

void schedule_test_drive(KorvaneApp& app, TestDrivePlan plan) {
    auto drive = std::make_shared<Drive>(app, std::move(plan));
    QTimer::singleShot(0, &app, [drive] {
        try {
            drive->run();
        } catch (const std::exception& e) {
            drive->say(std::string("failed: ") + e.what());
            drive->end();
        }
    });
    // Kept until the program ends: the replies arrive long after the start.
    QObject::connect(&app, &QObject::destroyed, [drive] {});
}

}  // namespace korvane

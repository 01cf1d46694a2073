/*
 * Shows a small frame that stays on top, runs tasks and displays their progress, in one of two
 * modes. In list mode run_list() executes the tasks one after another on the calling thread and
 * moves the bar after each. In signal mode only the first task is started; it gets a
 * ProgressSignal to report values and a StopSignal to learn of a cancel. With auto_run the
 * constructor itself calls run(), so a whole list is worked through before it returns.
 */
#include "korvane/widgets/progress_bar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/least_width.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"

namespace korvane {

namespace {

// Called while a task's exception is being logged, so a failure here becomes text; if it escaped,
// it would replace the task's own exception and skip close().
std::string config_text(const Config& config) {
    try {
        // A name or path that is not UTF-8 (as the file may hold) shows as U+FFFD here.
        return records::dump(config).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return std::string("<unreadable: ") + e.what() + ">";
    }
}

}  // namespace

void ProgressSignal::send(int value) const {
    if (bar) emit bar->progress_signal(value);
}

void StopSignal::connect(std::function<void()> on_stop) const {
    // Direct, so the callback has run before cancel() goes on to close the bar.
    if (bar) QObject::connect(bar, &ProgressBar::stop_signal, bar, std::move(on_stop), Qt::DirectConnection);
}

ProgressBar::ProgressBar(KorvaneApp& app, std::vector<Task> tasks, bool signal_task, bool auto_run, bool can_cancel,
                         bool hidden)
    : QFrame(nullptr), app_(app), tasks_(std::move(tasks)), signal_task_(signal_task) {
    setObjectName("ProgressBar");
    setStyleSheet("#ProgressBar{border: 1px solid #aaa}");
    keep_least_size(*this, {400, 0});
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    if (can_cancel) {
        cancel_button_ = new QPushButton(QString::fromStdString(t("Cancel")), this);
        connect(cancel_button_, &QPushButton::clicked, this, &ProgressBar::cancel);
        layout->addWidget(cancel_button_);
    }
    if (!hidden) show();
    if (auto_run) run();
}

int ProgressBar::value() const { return bar_->value(); }
QString ProgressBar::status_text() const { return status_->text(); }

void ProgressBar::set_status(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void ProgressBar::run() {
    // Built once and shared by all bars, hence the bar is an argument and not a capture.
    static const auto wrapped =
        tarvik::log_exception({.log = "korvane"}, "run", [](ProgressBar* self) { self->run_tasks(); });
    wrapped(this);
}

void ProgressBar::run_tasks() {
    if (tasks_.empty()) {
        log().error("Progress bar RUN called without any tasks");
        return;
    }
    bar_->setValue(0);
    if (!signal_task_) {
        run_list();
        return;
    }
    Task& task = tasks_.front();
    set_status(task.name);
    // Unique, so a second run() does not make each value arrive twice.
    connect(this, &ProgressBar::progress_signal, this, &ProgressBar::update_progress, Qt::UniqueConnection);
    task.arguments.set("signal", ProgressSignal{this});
    task.arguments.set("stop_signal", StopSignal{this});
    TaskCall call{*app_.korvane.config, app_, task.arguments};
    task.command(call);
}

void ProgressBar::run_list() {
    // Three tasks give a step of about 33.3, so the bar shows 33, 66 and 100.
    const double step = 100.0 / static_cast<double>(tasks_.size());
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        Task& task = tasks_[i];
        log().info("Running task " + task.name);
        set_status(task.name);
        // Where a click on Cancel or a close of the main window is seen.
        QCoreApplication::processEvents();
        if (app_.korvane.shutting_down) close();
        try {
            TaskCall call{*app_.korvane.config, app_, task.arguments};
            task.command(call);
        } catch (...) {
            log().exception(fmt::format("Could not run task {} with config {}", task.name, config_text(*app_.korvane.config)));
            close();
            throw;
        }
        bar_->setValue(static_cast<int>(static_cast<double>(i + 1) * step));
        if (cancelled_) return;
    }
}

// In list mode this only sets a flag: run_list() reads it after the current task, which is
// therefore not interrupted.
void ProgressBar::cancel() {
    if (signal_task_) emit stop_signal();
    else cancelled_ = true;
    close();
}

void ProgressBar::update_progress(int value) {
    bar_->setValue(value);
    // Lets the bar repaint and a pending click on Cancel be handled before the shutdown test.
    QCoreApplication::processEvents();
    if (app_.korvane.shutting_down) {
        emit stop_signal();
        close();
    }
}

}  // namespace korvane

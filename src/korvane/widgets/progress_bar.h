#pragma once
// The progress window: every long step of the GUI process that runs on the GUI
// thread runs here as a list of named tasks. It shows the running task's name
// and a bar from 0 to 100, processes pending events between tasks (and at each
// progress report of a signal-mode task) so the interface stays responsive,
// and may offer Cancel.

#include <QFrame>

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvane {

struct Config;
class KorvaneApp;
class ProgressBar;

// A task's own named arguments, on top of `config` and `app`.
class TaskArguments {
public:
    TaskArguments() = default;
    TaskArguments(std::initializer_list<std::pair<const std::string, std::any>> values) : values_(values) {}

    void set(const std::string& name, std::any value) { values_[name] = std::move(value); }
    bool has(const std::string& name) const { return values_.count(name) > 0; }
    // The value under `name` when it has that type, else nullptr.
    template <class T>
    T* find(const std::string& name) {
        auto it = values_.find(name);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

private:
    std::map<std::string, std::any> values_;
};

// What a signal-mode task finds under "signal": reports its progress, 0 to 100.
// Each report is delivered on the spot and processes pending events.
struct ProgressSignal {
    ProgressBar* bar = nullptr;
    void send(int value) const;
};

// What it finds under "stop_signal": connect a stop flag of its own to it.
struct StopSignal {
    ProgressBar* bar = nullptr;
    void connect(std::function<void()> on_stop) const;
};

// What every task's command is called with.
struct TaskCall {
    Config& config;
    KorvaneApp& app;
    TaskArguments& arguments;
};

struct Task {
    std::string name;  // the status text while it runs (callers translate it)
    std::function<void(TaskCall&)> command;
    TaskArguments arguments;
};

class ProgressBar : public QFrame {
    Q_OBJECT
public:
    // Builds the window, shows it unless `hidden`, and with `auto_run` runs the
    // tasks before returning; a task's failure then leaves the constructor.
    ProgressBar(KorvaneApp& app, std::vector<Task> tasks, bool signal_task = false, bool auto_run = true,
                bool can_cancel = false, bool hidden = false);

    // Runs the tasks: in list mode each in order, in signal mode the first one
    // alone. A failure is logged on "korvane" with its trace and passed on.
    void run();

    bool cancelled() const { return cancelled_; }
    int value() const;
    QString status_text() const;

signals:
    void progress_signal(int value);
    void stop_signal();

public slots:
    // Signal mode: asks the task to stop; list mode: no further task starts.
    // Closes the window either way.
    void cancel();
    void update_progress(int value);

private:
    void run_tasks();
    void run_list();
    void set_status(const std::string& text);

    KorvaneApp& app_;
    std::vector<Task> tasks_;
    bool signal_task_;
    bool cancelled_ = false;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace korvane

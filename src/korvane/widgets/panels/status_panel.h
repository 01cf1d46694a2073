#pragma once
// The "Encoding Status" tab: the running command's output, the time since it
// started and, read off the encoder's status lines, the time left and the
// size the output will reach. A reader thread takes the worker's output off
// the log queue; a ticker thread asks for the elapsed time twice a second.
// Both only emit signals: every label and the view change on the GUI thread.

#include <QPlainTextEdit>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "korvane/widgets/common/run_end.h"

class QCheckBox;
class QLabel;

namespace korvane {

class KorvaneApp;
class MainPage;
class MessageQueue;
class StatusPanel;
class VideoOptions;
struct Video;

// Takes the log queue's messages as they come and hands them on in order, a
// run of plain lines at a time. Ends when the queue is woken (or closed).
class LogUpdater : public QThread {
    Q_OBJECT
public:
    explicit LogUpdater(std::shared_ptr<MessageQueue> log_queue) : log_queue(std::move(log_queue)) {}
    ~LogUpdater() override;

    std::shared_ptr<MessageQueue> log_queue;
    // Wakes the queue and waits for the thread.
    void stop();
    // The view has shown a run of lines.
    void taken();

signals:
    void lines(const QStringList& lines);
    void clear_window(const QString& message);
    void timer_signal(const QString& state);

protected:
    void run() override;

private:
    std::atomic<bool> stopping_{false};
    std::atomic<int> in_flight_{0};  // runs handed on and not yet shown
    RunEnd end_;
};

// Waits half a second at a time and ticks while told to; a stop wakes it at once.
class ElapsedTimeTicker : public QThread {
    Q_OBJECT
public:
    ElapsedTimeTicker();
    ~ElapsedTimeTicker() override;

    std::atomic<bool> send_tick_signal{false};
    std::atomic<bool> stop_received{false};

    void set_state(bool tick) { send_tick_signal = tick; }
    void on_stop();
    // Waits for the thread.
    void join();

signals:
    void state_signal(bool tick);
    void stop_signal();
    void tick_signal();

protected:
    void run() override;

private:
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    RunEnd end_;
};

// The output view. Closing it only hides it.
class Logs : public QPlainTextEdit {
    Q_OBJECT
public:
    Logs(StatusPanel* panel, KorvaneApp& app);
    ~Logs() override;

    StatusPanel* panel;
    KorvaneApp& app;
    std::unique_ptr<LogUpdater> log_updater;

    // One line of output: dropped (NAL unit notes, while hidden), read for the
    // estimates, and shown.
    void update_text(const QString& line);
    // A run of lines, shown with one update of the view.
    void update_lines(const QStringList& lines);
    // A command starts: "CLEAR_WINDOW:" + video uuid + ":" + command uuid.
    void blank(const QString& message);
    void timer_update(const QString& state);
    // Ends the reader now.
    void stop_reader();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Whether the line is kept, after it has been read for the estimates.
    bool take(const QString& line);
    // A NAL unit note while those are hidden.
    bool hidden(const std::string& text) const;
    // Sets the estimates the line gives, through the panel's signals.
    void read_estimates(const std::string& text, const QString& line);
};

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    // Starts the ticker and (through the view) the reader, and connects to the
    // main widget's status signal before the main widget does.
    StatusPanel(VideoOptions* container, QWidget* parent, KorvaneApp& app);
    ~StatusPanel() override;

    KorvaneApp& app;
    MainPage& main;
    std::shared_ptr<Video> current_video;
    std::optional<std::chrono::system_clock::time_point> started_at;
    std::unique_ptr<ElapsedTimeTicker> ticker_thread;
    QCheckBox* hide_nal = nullptr;
    QLabel* eta_label = nullptr;
    QLabel* time_elapsed_label = nullptr;
    QLabel* size_label = nullptr;
    Logs* inner_widget = nullptr;

    void update_speed(const QString& time_and_speed);
    void update_bitrate(const QString& bitrate);
    void update_nvencc(const QString& line);
    void update_time_elapsed();
    void on_status_update(const QStringList& reply);
    // The length of the part being encoded, in seconds; 0 without a video.
    double get_movie_length() const;

    // Ends the reader at once, then the ticker. When the main window closes.
    void cleanup();

    // While a run of lines is read, from its last line back, the labels are
    // set once, at its end: held, the first value of each is the one shown.
    void hold_labels();
    void show_labels();
    // Whether both held labels have their value, so earlier lines change nothing.
    bool labels_decided() const;

signals:
    void speed(const QString& time_and_speed);
    void bitrate(const QString& bitrate);
    void nvencc_signal(const QString& line);
    void tick_signal();

private:
    void set_eta(const std::string& value);
    void set_size(const std::string& value);

    bool holding_ = false;
    std::optional<std::string> held_eta_;
    std::optional<std::string> held_size_;
};

}  // namespace korvane

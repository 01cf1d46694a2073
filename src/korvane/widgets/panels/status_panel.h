#pragma once
// The "Encoding Status" tab, for now a plain view of the worker's output: its
// log reader takes every message off the log queue and appends it; a
// "CLEAR_WINDOW:" message clears the view (no elapsed time, estimates or
// command lookup here yet).

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

class QPlainTextEdit;

namespace korvane {

class KorvaneApp;
class MessageQueue;
class VideoOptions;

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    // Starts the log reader and connects to the main widget's status signal,
    // so it sees every reply before the main widget does.
    StatusPanel(VideoOptions* container, KorvaneApp& app);
    ~StatusPanel() override;

    // Stops the log reader and waits for it.
    void cleanup();
    // When the latest status reply arrived.
    void on_status_update(const QStringList& reply);

    QPlainTextEdit* view = nullptr;
    std::optional<std::chrono::steady_clock::time_point> last_reply;

private:
    void take(const QString& message);

    std::shared_ptr<MessageQueue> queue_;
    std::thread reader_;
};

}  // namespace korvane

#pragma once
// Follows the worker's status and log queues until the main widget's own
// readers take them over: "exit" on the status queue, or the core gone, closes
// the main window; log lines are taken off so the worker's output never backs up.

#include <QObject>

#include <memory>
#include <thread>

namespace korvane {

class MessageQueue;

class QueueWatch : public QObject {
    Q_OBJECT
public:
    // Either queue may be missing (a window built without a core).
    QueueWatch(std::shared_ptr<MessageQueue> status_queue, std::shared_ptr<MessageQueue> log_queue,
               QObject* parent = nullptr);
    // Wakes both readers and waits for them.
    ~QueueWatch() override;

signals:
    // The core said "exit" or is gone; delivered on the GUI thread.
    void core_finished();

private:
    std::shared_ptr<MessageQueue> status_;
    std::shared_ptr<MessageQueue> log_;
    std::thread status_thread_;
    std::thread log_thread_;
};

}  // namespace korvane

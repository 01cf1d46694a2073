#pragma once
// The status reader: a thread that blocks on the worker's status queue and
// hands every reply to the GUI thread through the main widget's
// `status_update_signal`; the worker's "exit" emits `close_event`, the
// worker gone (its queue's end) `worker_gone`, and either ends it.

#include <QThread>

#include <memory>

#include "korvane/widgets/common/run_end.h"

namespace korvane {

class MainPage;
class MessageQueue;

class Notifier : public QThread {
    Q_OBJECT
public:
    // The main widget is also its Qt parent. Without a queue it never starts.
    Notifier(MainPage& main, std::shared_ptr<MessageQueue> status_queue);
    // Waits for the thread.
    ~Notifier() override;

    // Wakes the reader while it waits and waits for it to end.
    void stop();

protected:
    void run() override;

private:
    MainPage& main_;
    std::shared_ptr<MessageQueue> queue_;
    RunEnd end_;
};

}  // namespace korvane

/*
 * Runs one reader thread for each queue that is present, looping on get() until a message or an
 * exception ends it. The status reader reports the core's end through core_finished; the log
 * reader throws away what it takes. The destructor must stop both threads before the members they
 * use are destroyed.
 */
#include "korvane/widgets/queue_watch.h"

#include <QMetaObject>

#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/log.h"

namespace korvane {

QueueWatch::QueueWatch(std::shared_ptr<MessageQueue> status_queue, std::shared_ptr<MessageQueue> log_queue,
                       QObject* parent)
    : QObject(parent), status_(std::move(status_queue)), log_(std::move(log_queue)) {
    if (status_) {
        status_thread_ = std::thread([this] {
            try {
                while (true) {
                    auto m = status_->get();
                    // Just a list holding the single item protocol::exit counts; other status
                    // messages are taken off and dropped.
                    const bool told = m.is_list() && m.list.size() == 1 && m.list[0] == protocol::exit;
                    if (told || m.kind == QueueMessage::Kind::Closed) {
                        // Queued, so the signal is emitted from the event loop of this object's
                        // thread and not on the reader thread.
                        QMetaObject::invokeMethod(this, &QueueWatch::core_finished, Qt::QueuedConnection);
                        return;
                    }
                    // The destructor's wake ends the loop without reporting the core as finished.
                    if (m.kind == QueueMessage::Kind::Woken) return;
                }
            } catch (const std::exception& e) {
                tarvik::logging::get_logger("korvane").error(std::string("Status reader stopped: ") + e.what());
                QMetaObject::invokeMethod(this, &QueueWatch::core_finished, Qt::QueuedConnection);
            }
        });
    }
    if (log_) {
        log_thread_ = std::thread([this] {
            try {
                while (true) {
                    auto m = log_->get();
                    if (m.kind == QueueMessage::Kind::Woken || m.kind == QueueMessage::Kind::Closed) return;
                }
            } catch (const std::exception& e) {
                tarvik::logging::get_logger("korvane").error(std::string("Log reader stopped: ") + e.what());
            }
        });
    }
}

QueueWatch::~QueueWatch() {
    // A thread is joinable only if its queue was given, so this check also guards the pointer.
    if (status_thread_.joinable()) {
        status_->wake();
        status_thread_.join();
    }
    if (log_thread_.joinable()) {
        log_->wake();
        log_thread_.join();
    }
}

}  // namespace korvane

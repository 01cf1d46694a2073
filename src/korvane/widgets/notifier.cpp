/*
 * Loops on the reader's own thread over the status queue until a wake-up, the queue's end, an exit
 * message or an exception other than an unreadable reply stops it. Replies leave as string lists
 * through a signal, so the thread touches no widget itself. The destructor goes through stop(),
 * since a QThread must not be destroyed while it runs.
 */
#include "korvane/widgets/notifier.h"

#include "korvane/base/log.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace korvane {

Notifier::Notifier(MainPage& main, std::shared_ptr<MessageQueue> status_queue)
    : QThread(&main), main_(main), queue_(std::move(status_queue)) {}

Notifier::~Notifier() { stop(); }

void Notifier::stop() {
    // A thread that was never started needs no wake-up, and wait() then returns at once.
    if (queue_ && isRunning()) queue_->wake();
    wait();
    end_.joined();
}

void Notifier::run() {
    const RunEnd::Mark ending(end_);
    try {
        while (true) {
            QueueMessage m;
            try {
                m = queue_->get();
            } catch (const tarvik::DecodeError& e) {
                log().error(std::string("Unreadable status reply: ") + e.what());
                // One unreadable reply is dropped and the reading goes on.
                continue;
            }
            if (m.kind == QueueMessage::Kind::Woken) return;
            if (m.kind == QueueMessage::Kind::Closed) {
                // The worker is gone: nothing will answer the window any more.
                emit main_.worker_gone();
                return;
            }
            if (!m.is_list()) continue;
            if (!m.list.empty() && m.list[0] == protocol::exit) {
                log().debug("GUI received ask to exit");
                emit main_.close_event();
                return;
            }
            QStringList reply;
            for (const auto& part : m.list) reply << exact_qstring(part);
            emit main_.status_update_signal(reply);
        }
    } catch (const std::exception& e) {
        log().error(std::string("Status reader stopped: ") + e.what());
    }
}

}  // namespace korvane

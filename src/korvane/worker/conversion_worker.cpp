/*
 * Takes work requests off one queue, has a single BackgroundRunner carry out the commands, and
 * reports how they ended on a status queue. A pass of the loop first settles a command that has
 * ended, then looks at the GUI and the console interrupt, and only then waits briefly for one
 * request to serve. The currently_encoding_ flag ties these steps together: starting a command
 * sets it, and either its reported end or a cancel clears it, so a cancelled command is not
 * reported a second time. The interrupt flag is process-wide and stands apart from the worker's
 * own state.
 */
#include "korvane/worker/conversion_worker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include "korvane/base/file_names.h"
#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/worker/command_runner.h"
#include "korvane/worker/outcome_journal.h"
#include "korvane/worker/wire_text.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"
#include "tarvik/utf8.h"

namespace korvane {

using namespace std::chrono_literals;

namespace {

std::atomic<bool> interrupted{false};
// A lock-free atomic may be stored to from a signal handler; one that hides a lock could deadlock
// there.
static_assert(std::atomic<bool>::is_always_lock_free);

// Bounds one wait for a request, so the GUI's end and an interrupt are noticed about every 50 ms
// even when no request comes. It is also the pause after a broken or closed stream.
constexpr auto request_wait = 50ms;

// As it came, every byte of it: the log says what was sent.
std::string show(const std::vector<std::string>& list) { return wire::dump(wire::list(list)); }

// How many elements each request word needs; words that ask nothing of the worker need only themselves.
std::optional<size_t> needed_elements(std::string_view word) {
    namespace p = protocol;
    // The count includes the word itself: execute is followed by the two ids, the command, the
    // work folder and the log name.
    if (word == p::execute) return 6;
    if (word == p::priority) return 2;
    if (word == p::cancel || word == p::pause_encode || word == p::resume_encode || word == p::pause ||
        word == p::resume || word == p::ignore_error || word == p::stop_on_error)
        return 1;
    // No count means an unknown word, which serve() logs and drops.
    return std::nullopt;
}

// Its state belongs to the thread that calls run(). The finish callback runs on the runner's
// reader thread, so it touches nothing here but the work queue.
class Worker {
public:
    Worker(GuiProcess& gui, std::shared_ptr<MessageQueue> work, std::shared_ptr<MessageQueue> status,
           std::shared_ptr<MessageQueue> log_queue, std::optional<std::filesystem::path> journal)
        : gui_(gui),
          work_(std::move(work)),
          status_(std::move(status)),
          log_queue_(log_queue),
          journal_(std::move(journal)),
          runner_(log_queue) {
        // Taken from the member, since the parameter has already been moved from. Being weak, it
        // does not let the callback keep the queue alive.
        std::weak_ptr<MessageQueue> wake = work_;
        // A finished command ends the wait at once, so its reply does not lag.
        runner_.set_on_finished([wake] {
            if (auto q = wake.lock()) q->wake();
        });
    }

    void run() {
        while (true) {
            // A command that could not start has no process, so it counts as ended here too and
            // its failure is reported on the pass after its execute request.
            if (currently_encoding_ && !runner_.is_alive()) {
                if (end_of_command()) return;
                continue;
            }
            // gui_died_ stays set once the end is seen, so the GUI is waited for and the message
            // logged one time.
            if (!gui_died_ && !gui_.is_alive()) {
                gui_.wait();
                gui_died_ = true;
                if (runner_.is_alive() || currently_encoding_)
                    log_.info(t("The GUI might have died, but I'm going to keep converting!"));
            }
            // Also after a cancel that reached the worker once the GUI had gone.
            if (gui_died_ && !runner_.is_alive() && !currently_encoding_) {
                log_.debug(t("Conversion worker shutting down"));
                return;
            }
            // Nobody is left to resume a paused command: resume it so it can finish.
            if (gui_died_ && runner_.paused() && runner_.is_alive()) {
                // A successful resume clears paused(), so this happens once; if it raises, the
                // flag stays and the next pass tries again while the command lives.
                log_.info("Resuming the paused command, since the GUI has ended");
                try {
                    runner_.resume();
                } catch (const std::exception&) {
                    log_.exception("Could not resume command");
                }
            }
            // Leaving run() destroys the runner, which kills a command still running. No outcome
            // is reported for that command, just the exit.
            if (console_interrupted()) {
                status_->put({std::string(protocol::exit)});
                return;
            }
            QueueMessage message;
            try {
                message = work_->get(request_wait);
            } catch (const tarvik::DecodeError& e) {
                log_.warning(fmt::format("Ignoring a work request that is not a list of texts: {}", e.what()));
                // A broken stream fails again at once; keep the loop's pace.
                std::this_thread::sleep_for(request_wait);
                continue;
            }
            // Asked again because the interrupt may have come during the wait; a request taken in
            // that moment must not start a command.
            if (console_interrupted()) {
                status_->put({std::string(protocol::exit)});
                return;
            }
            switch (message.kind) {
                case QueueMessage::Kind::List: serve(message.list); break;
                case QueueMessage::Kind::Text:
                    log_.warning("Ignoring a work request that is not a list: " + message.text);
                    break;
                case QueueMessage::Kind::Closed:
                    // Every writer is gone; the GUI's end is noticed above. Keep the pace.
                    std::this_thread::sleep_for(request_wait);
                    break;
                case QueueMessage::Kind::Timeout:
                case QueueMessage::Kind::Woken: break;
            }
        }
    }

private:
    // Reports the end of the running command; true when the worker is done.
    bool end_of_command() {
        // The reader must be done first: until then the error flag and error lines may be
        // incomplete, and its last output still has to reach the log file whose handler is removed
        // next.
        runner_.wait_reader();
        tarvik::remove_file_handlers(log_);
        log_queue_->put(std::string(protocol::stop_timer));
        currently_encoding_ = false;
        if (runner_.error_detected()) {
            log_.info(t("Error detected while converting"));
            // Why, in the tool's own words, for the GUI to show.
            report(Response{std::string(protocol::error), video_uuid_, command_uuid_, runner_.error_lines()});
            // With the GUI gone this ends run(), and requests still queued are not served.
            return gui_died_;
        }
        report(Response{std::string(protocol::complete), video_uuid_, command_uuid_});
        return gui_died_;
    }

    // The end of a command: on disk first, so that it counts even when no
    // window hears the reply (gone already, or going while it is sent).
    void report(const Response& outcome) {
        // A failed write is logged and does not hold back the reply below.
        if (journal_) {
            try {
                append_outcome(*journal_, outcome);
            } catch (const std::exception& e) {
                log_.error(fmt::format("Could not record the command's end for the next start: {}", e.what()));
            }
        }
        status_->put(outcome.to_list());
    }

    void serve(const std::vector<std::string>& list) {
        if (list.empty()) {
            log_.warning("Ignoring an empty work request");
            return;
        }
        const Request request = Request::from_list(list);
        const std::string& word = request.request;
        auto needed = needed_elements(word);
        if (!needed) {
            log_.warning("Ignoring unknown work request: " + show(list));
            return;
        }
        // Checked before any field but the word is used. Extra elements are accepted.
        if (list.size() < *needed) {
            log_.warning(fmt::format("Ignoring work request {}: \"{}\" needs {} elements", show(list), word, *needed));
            return;
        }
        // Kept in members because the reply that names the command is sent later, from
        // end_of_command() or a cancel.
        if (word == protocol::execute) {
            video_uuid_ = request.video_uuid;
            command_uuid_ = request.command_uuid;
            command_ = request.command;
            work_dir_ = request.work_dir;
            log_name_ = request.log_name;
            start_command();
        } else if (word == protocol::cancel) {
            log_.debug(t("Cancel has been requested, killing encoding"));
            runner_.kill(true, [&] {
                const Response outcome{std::string(protocol::cancelled), video_uuid_, command_uuid_};
                // A cancel with nothing running ends no command: the reply alone, which the GUI ignores.
                if (currently_encoding_) report(outcome);
                else status_->put(outcome.to_list());
                // Without this, run() would find the child gone and, since a kill by the runner is
                // not counted as an error, report the cancelled command as complete.
                currently_encoding_ = false;
                log_queue_->put(std::string(protocol::stop_timer));
            });
        } else if (word == protocol::pause_encode) {
            log_.debug(t("Command worker received request to pause current encode"));
            // With no child pause() just returns false; a child that has already ended may make it
            // raise, which must not end the worker.
            try {
                runner_.pause();
            } catch (const std::exception&) {
                log_.exception("Could not pause command");
            }
        } else if (word == protocol::resume_encode) {
            log_.debug(t("Command worker received request to resume paused encode"));
            try {
                runner_.resume();
            } catch (const std::exception&) {
                log_.exception("Could not resume command");
            }
        } else if (word == protocol::priority) {
            // Remembered even when nothing runs, since start_command() applies it to each later
            // command.
            priority_ = request.priority_name();
            if (runner_.is_alive()) runner_.change_priority(priority_);
        }
    }

    void start_command() {
        // Queued before the start, so it comes ahead of the new command's output.
        log_queue_->put(protocol::clear_window_message(video_uuid_, command_uuid_));
        // A cancelled command skips end_of_command() and leaves its file handler behind; removed
        // here, it does not receive the next command's lines as well.
        tarvik::remove_file_handlers(log_);
        log_.add_handler(conversion_log_handler(log_name_));
        // Set whether or not the start succeeds: start_exec() records a failed start as an error,
        // and run() reports it like any other end.
        currently_encoding_ = true;
        runner_.start_exec(command_, work_dir_);
        runner_.change_priority(priority_);
    }

    GuiProcess& gui_;
    std::shared_ptr<MessageQueue> work_, status_, log_queue_;
    std::optional<std::filesystem::path> journal_;
    // The runner logs output under this same name, which is how it reaches the file handler added
    // for the command.
    tarvik::logging::Logger& log_ = tarvik::logging::get_logger("korvane-core");
    // Declared after the queues and so destroyed before them: its destructor ends the child and
    // joins the reader while they still exist.
    BackgroundRunner runner_;
    bool gui_died_ = false;
    bool currently_encoding_ = false;
    std::string video_uuid_, command_uuid_, command_, work_dir_, log_name_;
    // Has to be a name from priority_levels, where the runner looks it up.
    std::string priority_ = "Normal";
};

void run_queue_worker(GuiProcess& gui_proc, std::shared_ptr<MessageQueue> worker_queue,
                      std::shared_ptr<MessageQueue> status_queue, std::shared_ptr<MessageQueue> log_queue,
                      std::optional<std::filesystem::path> journal) {
    Worker(gui_proc, std::move(worker_queue), std::move(status_queue), std::move(log_queue), std::move(journal))
        .run();
}

}  // namespace

void notify_console_interrupt() noexcept { interrupted.store(true); }
bool console_interrupted() noexcept { return interrupted.load(); }
// Until this is called the flag stays set, and a worker started meanwhile would end in its first
// pass.
void clear_console_interrupt() noexcept { interrupted.store(false); }

std::string conversion_log_name(std::string_view log_name, std::string_view date, tarvik::Platform p) {
    // The name is cut before the date is added, so a long one does not cost the date; sanitizing
    // then covers the whole result.
    return sanitize_filename(
        fmt::format("vane_conversion_{}_{}.log", tarvik::utf8::cut(log_name, 64), date), p);
}

std::shared_ptr<tarvik::logging::Handler> conversion_log_handler(std::string_view log_name) {
    return tarvik::get_file_handler(logs_dir() / conversion_log_name(log_name, file_date()), tarvik::logging::DEBUG,
                                    "%(asctime)s - %(message)s", nullptr, {.encoding = "utf-8"});
}

void queue_worker(GuiProcess& gui_proc, std::shared_ptr<MessageQueue> worker_queue,
                  std::shared_ptr<MessageQueue> status_queue, std::shared_ptr<MessageQueue> log_queue,
                  std::optional<std::filesystem::path> journal) {
    // Built on the first call and reused by later ones.
    static const auto wrapped =
        tarvik::log_exception({.log = "korvane-core"}, "queue_worker", &run_queue_worker);
    wrapped(gui_proc, std::move(worker_queue), std::move(status_queue), std::move(log_queue), std::move(journal));
}

}  // namespace korvane

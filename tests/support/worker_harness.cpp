/*
 * Runs the worker loop on a thread beside the test, which feeds it requests through one queue and
 * reads statuses and log lines from two others. A test starts the thread, sends requests and polls
 * the queues with time limits, then waits for the worker or leaves the destructor to cancel and
 * join it. The done and failed flags are atomic because the worker thread sets them while the test
 * thread reads them.
 */
#include "support/worker_harness.h"

#include "korvane/base/paths.h"
#include "korvane/worker/outcome_journal.h"
#include "support/processes.h"

namespace kvtest {

std::string fake_encoder(std::initializer_list<std::string> actions) {
    // {"pid", "a b"} adds "pid" and "a b", each in double quotes, so the blank stays inside one
    // action. Quotes within an action are not escaped, so it should hold none.
    std::string command = "\"" + fixture_tool("fake_encoder").string() + "\"";
    for (const auto& a : actions) command += " \"" + a + "\"";
    return command;
}

// `home` is the first member, so the environment already points into the temporary folder when the
// queue and journal paths are asked for.
WorkerHarness::WorkerHarness()
    : work(korvane::MessageQueue::create()),
      status_queue(korvane::MessageQueue::create()),
      log_queue(korvane::MessageQueue::create()),
      gui(tarvik::subprocess::Child::spawn({.argv = {"sleep", "120"}})),
      journal(korvane::outcome_journal_file(korvane::queue_file_path())),
      gui_handle_(std::make_unique<korvane::ChildGuiProcess>(gui)) {
    fs::create_directories(korvane::logs_dir());
}

WorkerHarness::~WorkerHarness() {
    // Not joinable when start() was never called or wait_worker() has already joined; then only
    // the GUI process is left to end.
    if (worker_.joinable()) {
        // The cancel and the GUI's end both come before the join, which has no time limit and
        // returns only when the loop does.
        if (!done_) put({"cancel"});
        end_gui();
        worker_.join();
    } else {
        end_gui();
    }
    // The worker's conversion logs, which live in the isolated home.
    tarvik::remove_file_handlers(tarvik::logging::get_logger("korvane-core"));
}

void WorkerHarness::start() {
    worker_ = std::thread([this] {
        try {
            korvane::queue_worker(*gui_handle_, work, status_queue, log_queue, journal);
        } catch (...) {
            // An exception leaving a thread's function would end the whole test program. The flag
            // is set before done_, so whoever sees done_ also sees the final failed_.
            failed_ = true;
        }
        done_ = true;
    });
}

void WorkerHarness::execute(const std::string& command, const std::string& video, const std::string& command_id,
                            const std::string& log_name) {
    put(korvane::Request{"execute", video, command_id, command, home.workdir().string(), log_name}.to_list());
}

std::optional<std::vector<std::string>> WorkerHarness::status(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto m = status_queue->get(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        // Messages of another kind are dropped, and the next get() receives only the time still
        // left, so they cannot stretch the limit.
        if (m.is_list()) return m.list;
        if (m.kind == korvane::QueueMessage::Kind::Timeout) break;
    }
    return std::nullopt;
}

std::optional<std::string> WorkerHarness::next_log(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto m = log_queue->get(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (m.is_text()) return m.text;
        if (m.kind == korvane::QueueMessage::Kind::Timeout) break;
    }
    return std::nullopt;
}

std::vector<std::string> WorkerHarness::logs_until(const std::string& last, std::chrono::milliseconds timeout) {
    std::vector<std::string> got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The limit covers the whole collection. Once it is used up, next_log gets zero or less,
    // returns nothing at once and ends the loop; the lines gathered so far are still returned.
    while (auto m = next_log(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        got.push_back(*m);
        if (*m == last) break;
    }
    return got;
}

std::optional<std::string> WorkerHarness::log_starting(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto m = next_log(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        // rfind from position 0 can match only at the start, so this tests the prefix without
        // searching the rest of the line.
        if (m->rfind(prefix, 0) == 0) return m;
        seen.push_back(*m);
    }
    return std::nullopt;
}

std::optional<pid_t> WorkerHarness::child_pid(std::chrono::milliseconds timeout) {
    auto line = log_starting("pid:", timeout);
    if (!line) return std::nullopt;
    // "pid:4321" loses its first four characters and gives 4321.
    return static_cast<pid_t>(std::stol(line->substr(4)));
}

void WorkerHarness::end_gui() {
    try {
        // The check lets a test and then the destructor both call this. Failures are swallowed
        // because an exception must not leave the destructor.
        if (gui.alive()) gui.kill();
    } catch (const std::exception&) {
    }
}

bool WorkerHarness::wait_worker(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // After a timeout the thread stays joinable and is left to the destructor. With done_ set, the
    // join waits just for the thread function to return.
    if (!done_) return false;
    worker_.join();
    return true;
}

}  // namespace kvtest

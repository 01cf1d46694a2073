#include "korvane/worker/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "korvane/models/random_source.h"
#include "korvane/platform/process.h"
#include "korvane/platform/windows_priority.h"
#include "korvane/base/command_line.h"
#include "korvane/worker/error_tail.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

tarvik::logging::Logger& core_log() { return tarvik::logging::get_logger("korvane-core"); }

void create_empty(const fs::path& p) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) tarvik::raise_os_error(errno, fmt::format("could not create {}", p.string()));
}

int open_for_reading(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC); }

// Reads what is there now, at most `limit` bytes; 0 at the current end.
size_t read_some(int fd, std::string& into, size_t limit) {
    if (fd < 0) return 0;
    char buf[65536];
    size_t total = 0;
    while (total < limit) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        into.append(buf, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
    return total;
}

}  // namespace

std::array<PriorityLevel, 6> priority_levels(tarvik::Platform p) {
    namespace w = platform::windows;
    if (tarvik::is_windows(p))
        return {{{"Realtime", w::REALTIME_PRIORITY_CLASS},
                 {"High", w::HIGH_PRIORITY_CLASS},
                 {"Above Normal", w::ABOVE_NORMAL_PRIORITY_CLASS},
                 {"Normal", w::NORMAL_PRIORITY_CLASS},
                 {"Below Normal", w::BELOW_NORMAL_PRIORITY_CLASS},
                 {"Idle", w::IDLE_PRIORITY_CLASS}}};
    return {{{"Realtime", -20}, {"High", -10}, {"Above Normal", -5}, {"Normal", 0}, {"Below Normal", 10}, {"Idle", 20}}};
}

std::optional<int> priority_value(std::string_view name, tarvik::Platform p) {
    for (const auto& level : priority_levels(p))
        if (level.name == name) return level.value;
    return std::nullopt;
}

void OutputLines::feed(std::string_view bytes, const std::function<void(std::string)>& on_line) {
    size_t i = 0;
    if (after_cr_ && !bytes.empty()) {
        after_cr_ = false;
        if (bytes[0] == '\n') i = 1;  // the second half of a "\r\n"
    }
    while (i < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            pending_.append(bytes.substr(i));
            return;
        }
        pending_.append(bytes.substr(i, end - i));
        on_line(tarvik::utf8::make_valid(pending_));
        pending_.clear();
        if (bytes[end] == '\r') {
            if (end + 1 == bytes.size()) {
                after_cr_ = true;
                return;
            }
            if (bytes[end + 1] == '\n') ++end;
        }
        i = end + 1;
    }
}

std::string OutputLines::rest(std::string_view tail) {
    std::string raw = std::move(pending_);
    pending_.clear();
    if (after_cr_ && raw.empty() && !tail.empty() && tail[0] == '\n') tail.remove_prefix(1);
    after_cr_ = false;
    raw.append(tail);
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += raw[i];
        }
    }
    return tarvik::utf8::make_valid(text);
}

bool is_failure_line(std::string_view line) {
    return line.find("Conversion failed!") != std::string_view::npos ||
           line.find("Error during output") != std::string_view::npos;
}

bool failed_after_output_error(const std::function<int()>& wait, bool killed) {
    try {
        const int rc = wait();
        return rc > 0 || (rc < 0 && !killed);
    } catch (...) {
        // Its outcome is unknown: it may not count as done.
        core_log().exception("Could not wait for the command after its output failed");
        return true;
    }
}

struct BackgroundRunner::Run {
    std::optional<platform::Process> process;
    fs::path output_file;
    fs::path error_output_file;
    std::atomic<bool> error_detected{false};
    std::atomic<bool> killed{false};  // the runner itself ended the child
    std::atomic<bool> detached{false};  // left to run on by itself
    // Readable once the child is let go, so a reader waiting for output sees it.
    int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Run() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
    bool paused = false;
    // Written by the reader (or by the start that failed), read once it is done.
    ErrorTail error_tail;
    std::mutex output_mutex;  // held while the reader passes something on
    std::thread reader;
};

BackgroundRunner::BackgroundRunner(std::shared_ptr<MessageQueue> log_queue, ChildLife life)
    : log_queue_(std::move(log_queue)), life_(life) {}

BackgroundRunner::~BackgroundRunner() {
    try {
        clean();
    } catch (...) {
    }
    // No reader is left to use it.
    if (inotify_ >= 0) ::close(inotify_);
}

void BackgroundRunner::start_exec(std::string_view command, const std::string& work_dir, bool shell) {
    clean();
    auto run = std::make_shared<Run>();
    run_ = run;
    auto& log = core_log();
    log.debug("Using work dir: " + work_dir);
    try {
        fs::create_directories(work_dir);
        run->output_file = fs::path(work_dir) / ("encoder_output_" + random_hex(system_random(), 12) + ".log");
        run->error_output_file = fs::path(work_dir) / ("encoder_error_output_" + random_hex(system_random(), 12) + ".log");
        log.debug("command output file set to: " + run->output_file.string());
        log.debug("command error output file set to: " + run->error_output_file.string());
        create_empty(run->output_file);
        create_empty(run->error_output_file);
    } catch (const std::exception& e) {
        // Without a work folder the command cannot start; that is its failure, not the worker's.
        log.exception("Could not start worker process");
        run->error_tail.add_text(std::string("Could not start worker process: ") + e.what());
        run->error_detected = true;
        return;
    }
    log.info("Running command: " + std::string(command));
    if (inotify_ < 0) inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);

    try {
        platform::ProcessOptions options;
        options.argv = shell ? std::vector<std::string>{"/bin/sh", "-c", std::string(command)} : split_command(command);
        options.cwd = work_dir;
        options.stdout_file = run->output_file;
        options.stderr_file = run->error_output_file;
        options.bound = life_ == ChildLife::ends_with_starter;
        run->process = platform::Process::start(options);
    } catch (const tarvik::PermissionError& e) {
        log.error(
            "Could not encode video due to permissions error."
            "Please make sure encoder is executable and you have permissions to run it."
            "Otherwise try running Korvane as an administrator.");
        run->error_tail.add_text(e.what());
        run->error_detected = true;
        return;
    } catch (const CommandLineError& e) {
        // Nothing was started: only this command's line is unusable.
        const std::string text = std::string("The command line could not be split into arguments: ") + e.what();
        log.error(text);
        run->error_tail.add_text(text);
        run->error_detected = true;
        return;
    } catch (const std::exception& e) {
        log.exception("Could not start worker process");
        run->error_tail.add_text(std::string("Could not start worker process: ") + e.what());
        run->error_detected = true;
        return;
    }
    run->reader = std::thread([this, run] { read_output(run); });
}

namespace {

// What wakes the reader: a write to either output file (inotify) and the
// child's end (a process descriptor). Where either cannot be had, it looks
// again every 10 ms instead. The inotify instance is the runner's, kept for
// its whole life: closing one waits for the kernel's grace period (several
// milliseconds), which every command would otherwise pay before its reply.
class OutputWatch {
public:
    // `wake_fd` (kept by the caller) wakes it too, when the runner lets the child go.
    OutputWatch(int inotify_fd, const fs::path& out, const fs::path& err, int end_fd, int wake_fd)
        : inotify_(inotify_fd), end_(end_fd), wake_(wake_fd) {
        for (int i = 0; i < 2 && inotify_ >= 0; ++i) {
            watches_[i] = ::inotify_add_watch(inotify_, (i ? err : out).c_str(), IN_MODIFY);
            if (watches_[i] < 0) forget_watches();
        }
    }
    ~OutputWatch() {
        forget_watches();
        if (end_ >= 0) ::close(end_);
    }
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    // Returns once more output may have come or the child may have ended.
    void wait() {
        pollfd p[3];
        nfds_t n = 0;
        if (inotify_ >= 0) p[n++] = {inotify_, POLLIN, 0};
        if (end_ >= 0) p[n++] = {end_, POLLIN, 0};
        if (wake_ >= 0) p[n++] = {wake_, POLLIN, 0};
        const bool by_events = inotify_ >= 0 && end_ >= 0;
        // Events of an earlier command's watches may still be queued: they only
        // cost one more look at the files.
        if (::poll(p, n, by_events ? -1 : 10) > 0 && inotify_ >= 0) {
            char events[4096];
            while (::read(inotify_, events, sizeof events) > 0) {
            }
        }
    }

private:
    // Removing a watch is cheap, unlike closing the instance; without both
    // watches the reader falls back to looking every 10 ms.
    void forget_watches() {
        for (int& w : watches_) {
            if (w >= 0) ::inotify_rm_watch(inotify_, w);
            w = -1;
        }
        inotify_ = -1;
    }

    int inotify_ = -1;
    int watches_[2] = {-1, -1};
    int end_ = -1;
    int wake_ = -1;
};

}  // namespace

void BackgroundRunner::read_output(std::shared_ptr<Run> run) {
    auto& log = core_log();
    // Watched before the first read, so no write after it goes unnoticed.
    auto watch = std::make_optional<OutputWatch>(inotify_, run->output_file, run->error_output_file,
                                                 run->process->open_end_descriptor(), run->wake_fd);
    int fds[2] = {open_for_reading(run->output_file), open_for_reading(run->error_output_file)};
    OutputLines lines[2];

    // Each read's lines go to the console, the conversion log and the queue
    // together: one write on each, not one per line.
    auto pass_on = [&](std::vector<std::string>& texts) {
        if (texts.empty()) return;
        std::lock_guard hold(run->output_mutex);
        log.log_all(tarvik::logging::INFO, texts);
        log_queue_->put_all(texts);
        texts.clear();
    };
    std::vector<std::string> batch;
    try {
        while (true) {
            if (run->detached) {
                for (int& fd : fds)
                    if (fd >= 0) ::close(fd);
                return;
            }
            if (auto rc = run->process->returncode()) {
                std::vector<std::string> rest(2);
                for (int i = 0; i < 2; ++i) {
                    std::string tail;
                    read_some(fds[i], tail, SIZE_MAX);
                    rest[i] = lines[i].rest(tail);
                }
                // A failure line that came just before the end counts as much as an earlier one.
                if (is_failure_line(rest[1])) run->error_detected = true;
                run->error_tail.add_text(rest[1]);
                pass_on(rest);
                // A signal the runner did not send (the out-of-memory killer, say) is a failure too.
                if (*rc > 0 || (*rc < 0 && !run->killed)) run->error_detected = true;
                break;
            }
            size_t got = 0;
            for (int i = 0; i < 2; ++i) {
                std::string chunk;
                got += read_some(fds[i], chunk, 1 << 20);
                lines[i].feed(chunk, [&](std::string line) {
                    line.erase(tarvik::text::rstrip(line).size());
                    if (line.empty()) return;
                    if (i == 1) {
                        if (is_failure_line(line)) run->error_detected = true;
                        run->error_tail.add(line);
                    }
                    batch.push_back(std::move(line));
                });
                pass_on(batch);
            }
            // Idle: sleep until the child writes or ends.
            if (got == 0) watch->wait();
        }
    } catch (const std::exception&) {
        log.exception("Could not pass on the command output");
        if (failed_after_output_error([&] { return run->process->wait(); }, run->killed)) run->error_detected = true;
    }
    watch.reset();  // its watches go before their files
    for (int& fd : fds)
        if (fd >= 0) ::close(fd);
    std::error_code ignore;
    fs::remove(run->output_file, ignore);
    fs::remove(run->error_output_file, ignore);
    if (on_finished_) on_finished_();
}

void BackgroundRunner::change_priority(std::string_view name) {
    if (!run_ || !run_->process) return;
    apply_priority(name, [this](int value) { run_->process->set_priority(value); });
}

void apply_priority(std::string_view name, const std::function<void(int)>& set, tarvik::Platform p) {
    auto& log = core_log();
    try {
        auto value = priority_value(name, p);
        if (!value) throw tarvik::KeyError(fmt::format("'{}' is not a priority", name));
        set(*value);
        log.info("Set command priority to " + std::string(name));
    } catch (const tarvik::PermissionError& e) {
        log.warning(fmt::format("The system refused the priority {} ({}); the command goes on at its own priority",
                                name, e.what()));
    } catch (const std::exception&) {
        log.exception("Could not set process priority to " + std::string(name));
    }
}

bool BackgroundRunner::is_alive() { return run_ && run_->process && run_->process->is_alive(); }

void BackgroundRunner::kill(bool log, const std::function<void()>& then) {
    std::shared_ptr<Run> run = run_;
    std::unique_lock<std::mutex> hold;
    if (run) hold = std::unique_lock(run->output_mutex);
    if (run && run->process && run->process->is_alive()) {
        if (log) core_log().info(fmt::format("Killing worker process {}", run->process->pid()));
        try {
            run->killed = true;
            // One signal to the whole group: a terminate first would let the leader be
            // reaped before the kill, leaving the processes it started behind.
            run->process->kill_tree();
        } catch (const std::exception& e) {
            if (log) core_log().exception(fmt::format("Couldn't terminate process: {}", e.what()));
        }
    }
    if (then) then();
}

void BackgroundRunner::clean() {
    kill(false);
    wait_reader();
    run_.reset();
}

void BackgroundRunner::detach() {
    if (!run_) return;
    run_->detached = true;
    if (run_->wake_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(run_->wake_fd, &one, sizeof one);
    }
    wait_reader();
    // The process record goes without ending the child.
    run_.reset();
}

bool BackgroundRunner::pause() {
    if (!run_ || !run_->process) return false;
    run_->process->suspend();
    run_->paused = true;
    return true;
}

bool BackgroundRunner::resume() {
    if (!run_ || !run_->process) return false;
    run_->process->resume();
    run_->paused = false;
    return true;
}

bool BackgroundRunner::paused() const { return run_ && run_->paused; }

void BackgroundRunner::wait_reader() {
    if (run_ && run_->reader.joinable()) run_->reader.join();
}

bool BackgroundRunner::error_detected() const { return run_ && run_->error_detected; }

std::string BackgroundRunner::error_lines() const { return run_ ? run_->error_tail.text() : std::string(); }

std::optional<pid_t> BackgroundRunner::pid() const {
    if (run_ && run_->process) return run_->process->pid();
    return std::nullopt;
}

fs::path BackgroundRunner::output_file() const { return run_ ? run_->output_file : fs::path(); }
fs::path BackgroundRunner::error_output_file() const { return run_ ? run_->error_output_file : fs::path(); }

}  // namespace korvane

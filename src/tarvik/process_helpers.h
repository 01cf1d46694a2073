#pragma once
// Runs a command as a child process and waits for it (`run`), and spreads calls
// of one function over a pool of threads or worker processes (`run_in_pool`).

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvik/errors.h"

namespace tarvik {

// A command as the caller gave it: one text or a list of the program and its arguments.
using CommandArgs = std::variant<std::string, std::vector<std::string>>;

// The command as one display text (a list joined with blanks).
std::string command_text(const CommandArgs& args);

// A child that ended with a non-zero code, when the caller asked for that to fail.
struct CalledProcessError : ProcessError {
    CalledProcessError(int returncode, CommandArgs cmd, std::optional<std::string> output,
                       std::optional<std::string> stderr_output);
    int returncode;
    CommandArgs cmd;
    std::optional<std::string> output;   // captured standard output
    std::optional<std::string> stderr_;  // captured error output
};

// A child that was still running when its time limit passed (it has been killed).
struct TimeoutExpired : TimeoutError {
    TimeoutExpired(CommandArgs cmd, double timeout, std::optional<std::string> output,
                   std::optional<std::string> stderr_output);
    CommandArgs cmd;
    double timeout;
    std::optional<std::string> output;
    std::optional<std::string> stderr_;
};

// What `run` returns. The captured outputs are the child's bytes, undecoded;
// absent when that stream was not captured. (`stdout_`/`stderr_` because the
// plain names are macros of the C library.)
struct CompletedProcess {
    CommandArgs args;
    int returncode = 0;  // negative signal number for a child ended by a signal
    std::optional<std::string> stdout_;
    std::optional<std::string> stderr_;

    // Nothing when `returncode` is 0, else CalledProcessError.
    void check_returncode() const;
    // "CompletedProcess(args=..., returncode=N, stdout=..., stderr=...)".
    std::string repr() const;
};

struct RunOptions {
    std::optional<std::string> input;  // bytes written to standard input, which is then closed
    bool capture_stdout = true;        // false: the child writes to this process's own stream
    bool capture_stderr = true;
    std::optional<double> timeout;     // seconds
    // The child gets this process's environment with `env` laid over it.
    bool copy_local_env = false;
    // Handed to the process facility:
    bool shell = false;  // a text command runs through "/bin/sh -c"
    std::filesystem::path cwd;
    std::optional<std::map<std::string, std::string>> env;  // alone: the child's whole environment
};

// Starts the command, feeds `input`, waits and collects the captured outputs.
// A text without `shell` is the program's name alone; a list is never given to a
// shell. With `timeout`, the child's whole process group is killed when the limit
// passes and TimeoutExpired (with what was captured) is raised. A program that
// cannot be started raises the file-system failure. A non-zero code is returned,
// not raised.
CompletedProcess run(const CommandArgs& command, const RunOptions& options = {});
inline CompletedProcess run(const char* command, const RunOptions& options = {}) {
    return run(CommandArgs(std::string(command)), options);
}
inline CompletedProcess run(std::initializer_list<std::string> command, const RunOptions& options = {}) {
    return run(CommandArgs(std::vector<std::string>(command)), options);
}

struct PoolOptions {
    bool threaded = true;  // false: forked worker processes
    int processes = 4;     // number of workers
};

// The finished results of an asynchronous pool run; ready at once.
template <class R>
class AsyncPoolResult {
public:
    AsyncPoolResult(std::vector<R> results, std::exception_ptr failure)
        : results_(std::move(results)), failure_(std::move(failure)) {}
    bool ready() const { return true; }
    bool successful() const { return !failure_; }
    // The results in the order of the items, or the first failure.
    const std::vector<R>& get() const {
        if (failure_) std::rethrow_exception(failure_);
        return results_;
    }

private:
    std::vector<R> results_;
    std::exception_ptr failure_;
};

namespace detail {

// Whole-buffer pipe I/O for the worker processes; false on a broken pipe.
bool write_frame(int fd, const std::string& payload);
std::optional<std::string> read_frame(int fd);
// One result frame as JSON text, and back; compiled once, so the pool's
// template does not carry a JSON writer and parser into every user.
bool write_json_frame(int fd, const nlohmann::json& frame);
nlohmann::json parse_json_frame(const std::string& payload);
// Ends a forked worker at once, without running this process's exit handlers.
[[noreturn]] void end_worker();

template <class R>
inline constexpr bool transferable_v = requires(const R& r, const nlohmann::json& j) {
    nlohmann::json(r);
    j.template get<R>();
};

template <class R, class Call>
std::pair<std::vector<R>, std::exception_ptr> pool_threads(std::size_t count, int workers, Call call) {
    std::vector<std::optional<R>> slots(count);
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                slots[i].emplace(call(i));
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    const auto n = static_cast<std::size_t>(std::max(1, workers));
    for (std::size_t w = 0; w < std::min(n, std::max<std::size_t>(count, 1)); ++w) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    std::vector<R> out;
    if (!failure) {
        out.reserve(count);
        for (auto& s : slots) out.push_back(std::move(*s));
    }
    return {std::move(out), failure};
}

// Each worker process takes every n-th item and sends back one frame per item:
// {"i": index, "ok": result} or {"i": index, "error": text}.
template <class R, class Call>
std::pair<std::vector<R>, std::exception_ptr> pool_processes(std::size_t count, int workers, Call call) {
    if constexpr (!transferable_v<R>) {
        (void)count;
        (void)workers;
        (void)call;
        throw TypeError("results of a process pool must be convertible to and from JSON");
    } else {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, workers)), std::max<std::size_t>(count, 1));
        std::vector<std::pair<pid_t, int>> children;  // pid, read end
        std::exception_ptr failure;
        for (std::size_t w = 0; w < n; ++w) {
            int p[2];
            // Close-on-exec, so a program another thread starts meanwhile does not hold the write end open.
            if (::pipe2(p, O_CLOEXEC) != 0) {
                failure = std::make_exception_ptr(OSError("could not create a pipe", errno));
                break;
            }
            pid_t pid = ::fork();
            if (pid < 0) {
                ::close(p[0]);
                ::close(p[1]);
                failure = std::make_exception_ptr(OSError("could not start a worker process", errno));
                break;
            }
            if (pid == 0) {
                ::close(p[0]);
                for (std::size_t i = w; i < count; i += n) {
                    nlohmann::json frame{{"i", i}};
                    try {
                        frame["ok"] = call(i);
                    } catch (const std::exception& e) {
                        frame["error"] = e.what();
                    } catch (...) {
                        frame["error"] = "unknown failure";
                    }
                    if (!write_json_frame(p[1], frame)) break;
                }
                ::close(p[1]);
                end_worker();
            }
            ::close(p[1]);
            children.emplace_back(pid, p[0]);
        }
        std::vector<std::optional<R>> slots(count);
        for (auto& [pid, fd] : children) {
            while (auto payload = read_frame(fd)) {
                try {
                    const nlohmann::json frame = parse_json_frame(*payload);
                    auto i = frame.at("i").template get<std::size_t>();
                    if (i >= count) continue;
                    if (frame.contains("error")) {
                        if (!failure) failure = std::make_exception_ptr(ProcessError(frame.at("error").template get<std::string>()));
                    } else {
                        slots[i].emplace(frame.at("ok").template get<R>());
                    }
                } catch (...) {
                    if (!failure) failure = std::current_exception();
                }
            }
            ::close(fd);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        std::vector<R> out;
        if (!failure) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!slots[i]) {
                    failure = std::make_exception_ptr(ProcessError("a worker process ended before its items were done"));
                    return {{}, failure};
                }
            }
            out.reserve(count);
            for (auto& s : slots) out.push_back(std::move(*s));
        }
        return {std::move(out), failure};
    }
}

template <class F, class T, class... Bound>
using pool_result_t = std::decay_t<std::invoke_result_t<F&, const T&, const Bound&...>>;

template <class F, class T, class... Bound>
auto pool_run(F& target, const std::vector<T>& items, const PoolOptions& options, const Bound&... bound) {
    using R = pool_result_t<F, T, Bound...>;
    static_assert(!std::is_void_v<R>, "the target must return a value");
    auto call = [&](std::size_t i) -> R { return std::invoke(target, items[i], bound...); };
    return options.threaded ? pool_threads<R>(items.size(), options.processes, call)
                            : pool_processes<R>(items.size(), options.processes, call);
}

}  // namespace detail

// Calls `target(item, bound...)` for every item, spread over the workers, and
// returns the results in the order of the items. Every item is processed even
// when calls fail; the first failure is then passed on. `bound` stands for the
// named arguments bound to every call. Worker processes (threaded false) are
// forked, so they see the target and the items as they are; their results must
// convert to and from JSON, and a failure there comes back as ProcessError with
// its text.
template <class F, class T, class... Bound>
auto run_in_pool(F target, const std::vector<T>& iterable, const PoolOptions& options = {}, const Bound&... bound)
    -> std::vector<detail::pool_result_t<F, T, Bound...>> {
    auto [results, failure] = detail::pool_run(target, iterable, options, bound...);
    if (failure) std::rethrow_exception(failure);
    return std::move(results);
}

// As `run_in_pool`, asynchronous form: waits until every item has been
// processed, then returns a handle whose results (or failure) are ready at once.
template <class F, class T, class... Bound>
auto run_in_pool_async(F target, const std::vector<T>& iterable, const PoolOptions& options = {},
                       const Bound&... bound) -> AsyncPoolResult<detail::pool_result_t<F, T, Bound...>> {
    auto [results, failure] = detail::pool_run(target, iterable, options, bound...);
    return {std::move(results), failure};
}

}  // namespace tarvik

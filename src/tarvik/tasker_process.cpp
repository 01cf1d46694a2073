/*
 * Forks children that run a given function and tracks each by its pid and a stored return code. In
 * the parent start() returns a handle; the child never returns from it. poll() reaps without
 * blocking and stores the code, and wait_for, the signalling calls and the destructor go through
 * it, so they share one view of whether the child has ended.
 */
#include "tarvik/tasker_process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "tarvik/errors.h"
#include "tarvik/subprocess_wait.h"

namespace tarvik {

namespace {

void flush_standard_streams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

}  // namespace

ForkedProcess::~ForkedProcess() {
    if (valid() && !returncode_) poll();
}

ForkedProcess::ForkedProcess(ForkedProcess&& o) noexcept : pid_(o.pid_), returncode_(o.returncode_) {
    // An emptied source fails valid(), so its destructor cannot reap the child that now belongs
    // here.
    o.pid_ = -1;
    o.returncode_.reset();
}

ForkedProcess& ForkedProcess::operator=(ForkedProcess&& o) noexcept {
    if (this != &o) {
        if (valid() && !returncode_) poll();
        pid_ = o.pid_;
        returncode_ = o.returncode_;
        o.pid_ = -1;
        o.returncode_.reset();
    }
    return *this;
}

ForkedProcess ForkedProcess::start(const std::function<int()>& work) {
    flush_standard_streams();
    const pid_t pid = ::fork();
    if (pid < 0) raise_os_error(errno, "could not start a process");
    if (pid == 0) {
        // The forking thread may have had signals blocked or SIGTERM caught;
        // the child must end on terminate().
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        int code = 1;
        try {
            code = work();
        } catch (...) {
            code = 1;
        }
        // _exit does not flush stream buffers, so output still held in them would be lost without
        // this.
        flush_standard_streams();
        ::_exit(code);
    }
    ForkedProcess p;
    p.pid_ = pid;
    return p;
}

std::optional<int> ForkedProcess::poll() {
    // A stored code must be returned as it is: a second waitpid would give ECHILD, which
    // reap_if_ended turns into 0, hiding the real code.
    if (!valid() || returncode_) return returncode_;
    returncode_ = detail::reap_if_ended(pid_);
    return returncode_;
}

std::optional<int> ForkedProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Polled before the deadline is checked, so a timeout of 0 still reports a child that has
        // ended.
        if (auto rc = poll()) return rc;
        if (!valid() || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ForkedProcess::send_signal(int sig) {
    if (!valid()) throw ProcessError("no process");
    poll();
    if (returncode_) throw ProcessError(fmt::format("process {} has already ended", pid_));
    // Unreaped, so the pid still names our child (a zombie at worst).
    if (::kill(pid_, sig) != 0) raise_os_error(errno, fmt::format("could not signal process {}", pid_));
}

void ForkedProcess::terminate() { send_signal(SIGTERM); }
void ForkedProcess::kill() { send_signal(SIGKILL); }

}  // namespace tarvik

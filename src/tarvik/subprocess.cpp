#include "tarvik/subprocess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "tarvik/errors.h"
#include "tarvik/subprocess_wait.h"
#include "tarvik/utf8.h"

extern char** environ;

namespace tarvik::subprocess {

namespace {

namespace fs = std::filesystem;

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool executable_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

int open_for(const Redirect& r, bool for_input) {
    int flags = O_CLOEXEC;
    switch (r.kind) {
        case Redirect::Kind::DevNull: flags |= for_input ? O_RDONLY : O_WRONLY; return ::open("/dev/null", flags);
        case Redirect::Kind::File:
            flags |= for_input ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
            return ::open(r.path.c_str(), flags, 0644);
        case Redirect::Kind::AppendFile:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            return ::open(r.path.c_str(), flags, 0644);
        default: return -1;
    }
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// What the child does between its start and the program: prepared in full
// by the parent, since the child may make only async-signal-safe calls.
enum class Step { none, group, descriptors, cwd, parent_signal, exec };

struct ChildSetup {
    struct Wire {
        int from, to;  // from == to: kept open across the exec
    };
    const Wire* wiring = nullptr;  // plain memory, no container's code in the child
    std::size_t wires = 0;
    const char* program = nullptr;
    char** argv = nullptr;
    char** envp = nullptr;
    const char* cwd = nullptr;
    bool new_group = false;
    bool end_with_parent = false;
    pid_t parent = 0;
    int report_fd = -1;  // close-on-exec: the parent reads its end of file once the program runs
};

// What the child reports before it ends without running the program.
struct ChildFailure {
    Step step = Step::none;
    int error = 0;
};

// The kernel's own form of a signal action, for the raw call below.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

// A system call through the C library's generic entry, which no sanitizer
// intercepts: the result, or -errno.
template <class... Args>
__attribute__((always_inline, no_sanitize("address", "undefined"))) inline long raw(long number, Args... args) {
    const long r = ::syscall(number, args...);
    return r < 0 ? -static_cast<long>(errno) : r;
}

[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void child_fails(const ChildSetup& s, Step step,
                                                                                   long result) {
    const ChildFailure failure{step, static_cast<int>(-result)};
    raw(SYS_write, s.report_fd, &failure, sizeof failure);
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// The child's side, between vfork and the program. It may share the
// parent's memory, stack and thread-local storage (the parent waits until it
// has run the program or ended), so it writes nothing of the parent's but
// errno (which the parent ignores), and calls the kernel directly: a
// sanitizer's interceptor would keep its books in the parent's name.
[[noreturn]] __attribute__((noinline, no_sanitize("address", "undefined"))) void child_main(const ChildSetup& s) {
    // A handler of the parent's must not run here, on memory the two share;
    // SIGPIPE gets its default, as in any fresh program.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        KernelSigaction current{};
        if (raw(SYS_rt_sigaction, sig, nullptr, &current, sizeof current.mask) != 0) continue;
        const bool dfl = current.handler == SIG_DFL, ign = current.handler == SIG_IGN;
        if (dfl || (ign && sig != SIGPIPE)) continue;
        KernelSigaction plain{};
        plain.handler = SIG_DFL;
        raw(SYS_rt_sigaction, sig, &plain, nullptr, sizeof plain.mask);
    }
    long r;
    if (s.new_group && (r = raw(SYS_setpgid, 0, 0)) < 0) child_fails(s, Step::group, r);
    for (std::size_t i = 0; i < s.wires; ++i) {
        const auto& w = s.wiring[i];
        // A copy made by dup3 is not close-on-exec; one kept in place needs the flag cleared.
        r = w.from == w.to ? raw(SYS_fcntl, w.to, F_SETFD, 0) : raw(SYS_dup3, w.from, w.to, 0);
        if (r < 0) child_fails(s, Step::descriptors, r);
    }
    if (s.cwd && (r = raw(SYS_chdir, s.cwd)) < 0) child_fails(s, Step::cwd, r);
    if (s.end_with_parent) {
        // The kernel's signal comes only for a parent that ends after this
        // call: one that has already gone has left this child to another.
        if ((r = raw(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0)) < 0) child_fails(s, Step::parent_signal, r);
        if (raw(SYS_getppid) != s.parent) ::syscall(SYS_exit_group, 127);
    }
    const unsigned long none = 0;
    raw(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    r = raw(SYS_execve, s.program, s.argv, s.envp);
    child_fails(s, Step::exec, r);
}

// vfork in a frame of its own, which the child never returns through.
__attribute__((noinline)) pid_t vfork_into(const ChildSetup& setup) {
    const pid_t pid = ::vfork();
    if (pid == 0) child_main(setup);
    return pid;
}

// A descriptor above the standard three, so the child's wiring of 0..2 never
// replaces it (a parent may have them closed, and so hand them out).
int above_standard(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Starts the child as posix_spawn does, without copying the parent's page
// tables (a fork of a large process costs milliseconds), but with room for
// steps posix_spawn has not: the parent-death signal. The pid, or -1 with
// errno; `failure` says why a child that was started did not run the program.
pid_t start_child(ChildSetup& setup, ChildFailure& failure) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    report[0] = above_standard(report[0]);
    report[1] = above_standard(report[1]);
    if (report[0] < 0 || report[1] < 0) {
        const int err = errno;
        for (int fd : report)
            if (fd >= 0) ::close(fd);
        errno = err;
        return -1;
    }
    setup.report_fd = report[1];
    // No signal reaches the child before it has put the parent's handlers aside.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = vfork_into(setup);
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid > 0) {
        // End of file: the program runs.
        ssize_t n;
        do n = ::read(report[0], &failure, sizeof failure);
        while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof failure)) failure = {};
    }
    ::close(report[0]);
    errno = err;
    return pid;
}

// Reaping happens under a lock, so two threads polling the same child never
// both call waitpid. A small striped table: children are few and short-lived.
std::mutex& state_mutex(pid_t pid) {
    static std::mutex stripes[64];
    return stripes[static_cast<unsigned>(pid) % 64];
}

}  // namespace

Child::~Child() {
    close_fds();
    // A child that still runs is left alone, but one that ended is reaped so it
    // does not linger as a zombie.
    if (valid() && !returncode_) poll();
}

Child::Child(Child&& o) noexcept
    : pid_(o.pid_), group_(o.group_), returncode_(o.returncode_), in_fd_(o.in_fd_), out_fd_(o.out_fd_),
      err_fd_(o.err_fd_) {
    o.pid_ = -1;
    o.in_fd_ = o.out_fd_ = o.err_fd_ = -1;
}

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        close_fds();
        // As in the destructor: the child given up is reaped when it has ended.
        if (valid() && !returncode_) poll();
        pid_ = o.pid_;
        group_ = o.group_;
        returncode_ = o.returncode_;
        in_fd_ = o.in_fd_;
        out_fd_ = o.out_fd_;
        err_fd_ = o.err_fd_;
        o.pid_ = -1;
        o.in_fd_ = o.out_fd_ = o.err_fd_ = -1;
    }
    return *this;
}

void Child::close_fds() {
    close_fd(in_fd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
}

Child Child::spawn(const SpawnOptions& o) {
    if (o.argv.empty()) throw ValueError("empty argument list");

    // Resolve the program in the parent so the child only has to exec.
    fs::path program = o.argv[0];
    if (o.argv[0].find('/') == std::string::npos) {
        program = which(o.argv[0]);
        if (program.empty())
            raise_os_error(ENOENT, fmt::format("[Errno 2] No such file or directory: '{}'", o.argv[0]));
    }

    // Build argv and envp before fork: the child may only make async-signal-safe calls.
    std::vector<std::string> env_storage;
    if (o.env) {
        for (const auto& [k, v] : *o.env) env_storage.push_back(k + "=" + v);
    } else {
        std::map<std::string, std::string> merged;
        for (char** e = environ; e && *e; ++e) {
            std::string kv(*e);
            auto eq = kv.find('=');
            if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : o.env_set) {
            if (v) merged[k] = *v;
            else merged.erase(k);
        }
        for (const auto& [k, v] : merged) env_storage.push_back(k + "=" + v);
    }
    std::vector<char*> envp;
    for (auto& s : env_storage) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_storage = o.argv;
    std::vector<char*> argv;
    for (auto& s : arg_storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string program_text = program.string();
    const std::string cwd_text = o.cwd.string();

    Child c;
    int child_fd[3] = {-1, -1, -1};  // what becomes 0, 1, 2 in the child
    int opened[3] = {-1, -1, -1};    // descriptors to close in the parent once the child has them
    std::vector<int> moved_fds;      // likewise: copies made to keep 0..2 apart
    auto cleanup = [&] {
        for (int& fd : opened) close_fd(fd);
        for (int& fd : moved_fds) close_fd(fd);
        c.close_fds();
    };
    const Redirect* redirects[3] = {&o.in, &o.out, &o.err};
    for (int i = 0; i < 3; ++i) {
        const Redirect& r = *redirects[i];
        switch (r.kind) {
            case Redirect::Kind::Inherit: child_fd[i] = i; break;
            case Redirect::Kind::Fd: child_fd[i] = r.fd; break;
            case Redirect::Kind::Stdout: child_fd[i] = -2; break;
            case Redirect::Kind::Pipe: {
                int p[2];
                if (::pipe2(p, O_CLOEXEC) != 0) {
                    int err = errno;
                    cleanup();
                    raise_os_error(err, "could not create a pipe");
                }
                if (i == 0) {
                    child_fd[0] = opened[0] = p[0];
                    c.in_fd_ = p[1];
                } else {
                    child_fd[i] = opened[i] = p[1];
                    (i == 1 ? c.out_fd_ : c.err_fd_) = p[0];
                }
                break;
            }
            default: {
                int fd = open_for(r, i == 0);
                if (fd < 0) {
                    int err = errno;
                    cleanup();
                    raise_os_error(err, fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err),
                                                    r.kind == Redirect::Kind::DevNull ? "/dev/null" : r.path.string()));
                }
                child_fd[i] = opened[i] = fd;
            }
        }
    }

    if (child_fd[2] == -2) child_fd[2] = child_fd[1];
    // A source among 0..2 that is not its own target is moved above 2
    // first, so a dup2 in the child never overwrites one still needed.
    for (int i = 0; i < 3; ++i) {
        const int source = child_fd[i];
        if (source < 0 || source > 2 || source == i) continue;
        const int moved = ::fcntl(source, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) {
            int err = errno;
            cleanup();
            raise_os_error(err, "could not prepare the child's descriptors");
        }
        for (int j = i; j < 3; ++j)
            if (child_fd[j] == source) child_fd[j] = moved;
        moved_fds.push_back(moved);
    }
    // A descriptor the parent does not have open is left alone, as a closed
    // standard stream of the parent stays closed.
    auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) >= 0; };
    std::vector<ChildSetup::Wire> wiring;
    for (int i = 0; i < 3; ++i)
        if (child_fd[i] >= 0 && (child_fd[i] != i || is_open(i))) wiring.push_back({child_fd[i], i});
    for (int fd : o.inherit_fds)
        if (is_open(fd)) wiring.push_back({fd, fd});
    ChildSetup setup;
    setup.wiring = wiring.data();
    setup.wires = wiring.size();
    setup.program = program_text.c_str();
    setup.argv = argv.data();
    setup.envp = envp.data();
    setup.cwd = cwd_text.empty() ? nullptr : cwd_text.c_str();
    setup.new_group = o.new_process_group;
    setup.end_with_parent = o.end_with_parent;
    setup.parent = ::getpid();

    ChildFailure failure;
    const pid_t pid = start_child(setup, failure);
    const int start_err = errno;
    for (int& fd : moved_fds) close_fd(fd);
    for (int& fd : opened) close_fd(fd);
    if (pid < 0) {
        c.close_fds();
        raise_os_error(start_err, fmt::format("[Errno {}] {}: '{}'", start_err, std::strerror(start_err), o.argv[0]));
    }
    if (failure.step != Step::none) {
        // The child has ended without running the program.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        c.close_fds();
        const int err = failure.error;
        switch (failure.step) {
            case Step::cwd: raise_os_error(err, fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), cwd_text));
            case Step::exec:
                raise_os_error(err, fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), o.argv[0]));
            default: raise_os_error(err, fmt::format("could not prepare the child of '{}'", o.argv[0]));
        }
    }
    c.pid_ = pid;
    c.group_ = o.new_process_group;
    return c;
}

std::optional<int> Child::poll() {
    if (!valid()) return returncode_;
    std::lock_guard lock(state_mutex(pid_));
    return poll_locked();
}

std::optional<int> Child::poll_locked() {
    if (!returncode_) returncode_ = detail::reap_if_ended(pid_);
    return returncode_;
}

std::optional<int> Child::returncode() const {
    if (!valid()) return returncode_;
    std::lock_guard lock(state_mutex(pid_));
    return returncode_;
}

int Child::open_end_descriptor() const {
    if (!valid()) return -1;
    const int fd = pidfd_open(pid_);
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

std::optional<int> Child::wait_for(std::chrono::milliseconds timeout) {
    if (auto rc = poll()) return rc;
    if (!valid()) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int pfd = pidfd_open(pid_);
    while (true) {
        if (auto rc = poll()) {
            if (pfd >= 0) ::close(pfd);
            return rc;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pfd >= 0) {
            pollfd p{pfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
    if (pfd >= 0) ::close(pfd);
    return poll();
}

int Child::wait() {
    while (true) {
        if (auto rc = wait_for(std::chrono::hours(1))) return *rc;
        if (!valid()) return -1;
    }
}

void Child::ensure_signalable() const {
    if (!valid()) throw ProcessError("no process");
    if (returncode_) throw ProcessError(fmt::format("process {} has already ended", pid_));
}

void Child::send_signal(int sig) {
    if (!valid()) throw ProcessError("no process");
    std::lock_guard lock(state_mutex(pid_));
    poll_locked();
    ensure_signalable();
    if (::kill(pid_, sig) != 0) raise_os_error(errno, fmt::format("could not signal process {}", pid_));
}

void Child::terminate() { send_signal(SIGTERM); }
void Child::kill() { send_signal(SIGKILL); }

void Child::kill_tree() {
    if (!valid()) throw ProcessError("no process");
    std::lock_guard lock(state_mutex(pid_));
    poll_locked();
    ensure_signalable();
    // The child is still unreaped, so its group id cannot have been reused.
    if (group_ && ::kill(-pid_, SIGKILL) == 0) return;
    if (::kill(pid_, SIGKILL) != 0) raise_os_error(errno, fmt::format("could not kill process {}", pid_));
}

void Child::suspend(bool whole_tree) {
    if (!valid()) throw ProcessError("no process");
    std::lock_guard lock(state_mutex(pid_));
    poll_locked();
    ensure_signalable();
    if (whole_tree && group_ && ::kill(-pid_, SIGSTOP) == 0) return;
    if (::kill(pid_, SIGSTOP) != 0) raise_os_error(errno, fmt::format("could not suspend process {}", pid_));
}

void Child::resume(bool whole_tree) {
    if (!valid()) throw ProcessError("no process");
    std::lock_guard lock(state_mutex(pid_));
    poll_locked();
    ensure_signalable();
    if (whole_tree && group_ && ::kill(-pid_, SIGCONT) == 0) return;
    if (::kill(pid_, SIGCONT) != 0) raise_os_error(errno, fmt::format("could not resume process {}", pid_));
}

void Child::set_priority(int nice_value) {
    if (!valid()) throw ProcessError("no process");
    std::lock_guard lock(state_mutex(pid_));
    poll_locked();
    ensure_signalable();
    bool any = false;
    const std::string task_dir = fmt::format("/proc/{}/task", pid_);
    if (DIR* d = ::opendir(task_dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int tid = std::atoi(e->d_name);
            if (tid <= 0) continue;
            if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value) != 0) {
                int err = errno;
                if (err == ESRCH) continue;  // that thread has just ended
                ::closedir(d);
                raise_os_error(err, fmt::format("could not set priority {} on process {}", nice_value, pid_));
            }
            any = true;
        }
        ::closedir(d);
    }
    if (!any && ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid_), nice_value) != 0)
        raise_os_error(errno, fmt::format("could not set priority {} on process {}", nice_value, pid_));
}

void Child::close_stdin() { close_fd(in_fd_); }

int Child::release_stdout() {
    int fd = out_fd_;
    out_fd_ = -1;
    return fd;
}

int Child::release_stderr() {
    int fd = err_fd_;
    err_fd_ = -1;
    return fd;
}

void ignore_sigpipe() {
    static const bool once = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

RunResult communicate(Child& child, std::string_view input,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
    using Clock = std::chrono::steady_clock;
    RunResult result;
    std::size_t input_pos = 0;
    if (child.stdin_fd() >= 0) {
        if (input.empty()) {
            child.close_stdin();
        } else {
            ignore_sigpipe();
            ::fcntl(child.stdin_fd(), F_SETFL, ::fcntl(child.stdin_fd(), F_GETFL) | O_NONBLOCK);
        }
    }
    std::optional<Clock::time_point> drain_until;
    auto expire = [&] {
        result.timed_out = true;
        if (!child.poll()) {
            try {
                child.kill_tree();
            } catch (const std::exception&) {
            }
        }
        child.close_stdin();
        // Something outside the group may still hold the pipes: read what comes, briefly.
        drain_until = Clock::now() + std::chrono::milliseconds(500);
    };

    int fds[2] = {child.release_stdout(), child.release_stderr()};
    char buf[65536];
    while (fds[0] >= 0 || fds[1] >= 0 || child.stdin_fd() >= 0) {
        std::vector<pollfd> p;
        for (int fd : fds)
            if (fd >= 0) p.push_back({fd, POLLIN, 0});
        if (child.stdin_fd() >= 0) p.push_back({child.stdin_fd(), POLLOUT, 0});
        int wait_ms = -1;
        if (auto limit = drain_until ? drain_until : deadline) {
            wait_ms = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*limit - Clock::now()).count() + 1));
        }
        const int r = ::poll(p.data(), p.size(), wait_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) {
            if (drain_until) break;
            expire();
            continue;
        }
        for (const auto& pf : p) {
            if (!pf.revents) continue;
            if (pf.fd == child.stdin_fd()) {
                const ssize_t n = ::write(pf.fd, input.data() + input_pos, input.size() - input_pos);
                if (n > 0) input_pos += static_cast<std::size_t>(n);
                // A child that closed its input has taken all it wants.
                if (n < 0 && errno != EAGAIN && errno != EINTR) input_pos = input.size();
                if (input_pos >= input.size()) child.close_stdin();
                continue;
            }
            const int idx = pf.fd == fds[0] ? 0 : 1;
            const ssize_t n = ::read(pf.fd, buf, sizeof buf);
            if (n > 0) (idx == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) close_fd(fds[idx]);
        }
    }
    close_fd(fds[0]);
    close_fd(fds[1]);
    child.close_stdin();

    if (!result.timed_out && deadline) {
        // The outputs are closed, but the child itself may still run.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (!child.wait_for(std::max(left, std::chrono::milliseconds(0)))) expire();
    }
    result.returncode = child.wait();
    return result;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    SpawnOptions so;
    so.argv = argv;
    so.cwd = options.cwd;
    so.env_set = options.env_set;
    so.in = options.input ? Redirect::pipe() : Redirect::devnull();
    so.out = Redirect::pipe();
    so.err = options.merge_stderr ? Redirect::to_stdout() : Redirect::pipe();
    Child child = Child::spawn(so);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (options.timeout) deadline = std::chrono::steady_clock::now() + *options.timeout;
    return communicate(child, options.input.value_or(""), deadline);
}

fs::path which(const std::string& program, const std::string& search_path) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return executable_file(program) ? fs::path(program) : fs::path();
    std::string path = search_path;
    if (path.empty()) {
        const char* p = std::getenv("PATH");
        path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty()) dir = ".";
        fs::path candidate = fs::path(dir) / program;
        if (executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

std::string to_valid_utf8(std::string_view s, bool drop) {
    return utf8::make_valid(s, drop ? utf8::Invalid::drop : utf8::Invalid::replace);
}

void OwnedFd::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ChildReaper::end(Child& c) noexcept {
    if (!c.valid()) return;
    try {
        if (c.alive()) c.kill_tree();
    } catch (const std::exception&) {
    }
    try {
        c.wait();
    } catch (const std::exception&) {
    }
}

}  // namespace tarvik::subprocess

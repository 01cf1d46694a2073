#pragma once
// Child processes on POSIX: start with redirected outputs, working folder and
// environment; poll, wait, signal, suspend, resume, priority, kill the tree.
//
// A child is never signalled once it has been reaped: after its end has been
// collected every signalling call is refused with ProcessError. Signalling and
// reaping share one lock, so a thread polling the child can never reap it
// between another thread's check and its signal.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::subprocess {

struct Redirect {
    enum class Kind { Inherit, DevNull, Pipe, File, AppendFile, Fd, Stdout };
    Kind kind = Kind::Inherit;
    std::filesystem::path path;  // File, AppendFile
    int fd = -1;                 // Fd

    static Redirect inherit() { return {}; }
    static Redirect devnull() { return {Kind::DevNull, {}, -1}; }
    static Redirect pipe() { return {Kind::Pipe, {}, -1}; }
    static Redirect file(std::filesystem::path p) { return {Kind::File, std::move(p), -1}; }
    static Redirect append(std::filesystem::path p) { return {Kind::AppendFile, std::move(p), -1}; }
    static Redirect to_fd(int fd) { return {Kind::Fd, {}, fd}; }
    // Error output only: the same place as standard output.
    static Redirect to_stdout() { return {Kind::Stdout, {}, -1}; }
};

struct SpawnOptions {
    // argv[0] is looked up on PATH unless it holds a "/".
    std::vector<std::string> argv;
    std::filesystem::path cwd;
    // When set, the child's whole environment; otherwise the parent's, with `env_set` applied.
    std::optional<std::map<std::string, std::string>> env;
    std::map<std::string, std::optional<std::string>> env_set;  // nullopt removes the variable
    Redirect in = Redirect::inherit();
    Redirect out = Redirect::inherit();
    Redirect err = Redirect::inherit();
    // Puts the child at the head of its own process group, so its whole tree can be signalled.
    bool new_process_group = true;
    // Descriptors of the parent that the child keeps (everything else is closed on exec).
    std::vector<int> inherit_fds;
    // The child is killed (SIGKILL) when the thread that started it ends,
    // whatever ends it (a parent killed while the child starts leaves no
    // program running either). The kernel follows the starting thread, not
    // the process: start such a child only from a thread that lives as long
    // as it does. What the child starts in turn is not covered.
    bool end_with_parent = false;
};

class Child {
public:
    Child() = default;
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts a child. A missing program raises FileNotFoundError, one that may
    // not be executed PermissionError, other start failures OSError.
    static Child spawn(const SpawnOptions& options);

    pid_t pid() const { return pid_; }
    bool valid() const { return pid_ > 0; }

    // The return code once the child has ended (negative signal number when a
    // signal ended it); nullopt while it runs. Never blocks.
    std::optional<int> poll();
    int wait();
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    std::optional<int> returncode() const;
    bool alive() { return valid() && !poll(); }
    // A new descriptor that becomes readable once the child has ended (a
    // process descriptor), for waiting in poll() beside other descriptors;
    // -1 where the system has none. The caller closes it.
    int open_end_descriptor() const;

    void send_signal(int sig);
    void terminate();  // SIGTERM to the child
    void kill();       // SIGKILL to the child
    // SIGKILL to the child's whole process group (falls back to the child alone).
    void kill_tree();
    void suspend(bool whole_tree = true);  // SIGSTOP
    void resume(bool whole_tree = true);   // SIGCONT
    // Sets the nice value of every thread of the child.
    void set_priority(int nice_value);

    // Pipe ends in the parent (-1 unless that stream was Redirect::pipe()).
    int stdin_fd() const { return in_fd_; }
    int stdout_fd() const { return out_fd_; }
    int stderr_fd() const { return err_fd_; }
    void close_stdin();
    // Hands a pipe end over to the caller, who then closes it.
    int release_stdout();
    int release_stderr();

private:
    void ensure_signalable() const;
    // poll() with the child's state lock already held.
    std::optional<int> poll_locked();
    void close_fds();
    pid_t pid_ = -1;
    bool group_ = false;
    std::optional<int> returncode_;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
};

// Closes the descriptor it holds when it goes.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd() { close(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    void close();

private:
    int fd_;
};

// Ends a child however the scope is left: its process group killed while it
// still runs, then reaped. Never throws.
struct ChildReaper {
    Child& child;
    ~ChildReaper() { end(child); }
    static void end(Child& c) noexcept;
};

struct RunOptions {
    std::filesystem::path cwd;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> input;  // written to standard input, then closed
    std::map<std::string, std::optional<std::string>> env_set;
    bool merge_stderr = false;  // error output into the standard output text
};

struct RunResult {
    int returncode = 0;
    std::string out;  // raw bytes as written
    std::string err;
    bool timed_out = false;
};

// Runs an argument list (never a shell) and collects both outputs. With a time
// limit, the child's whole process group is killed when it passes and the result
// says `timed_out`; the outputs gathered so far are kept.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The I/O of a started child: writes `input` to its standard-input pipe (then
// closes it), reads its output pipes until they close and reaps it. When the
// deadline passes first (also after the child closed its outputs) the child's
// process group is killed and the result says `timed_out`. Pipes the child was
// not given are passed over.
RunResult communicate(Child& child, std::string_view input = {},
                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// A write to a pipe whose reader is gone fails with EPIPE instead of ending the
// process. Done once, for the whole process.
void ignore_sigpipe();

// Looks a program up on PATH (or the given search path); empty when not found.
std::filesystem::path which(const std::string& program, const std::string& search_path = {});

// Replaces every invalid UTF-8 sequence (dropping it when `drop` is set, else
// writing U+FFFD); the same as utf8::make_valid.
std::string to_valid_utf8(std::string_view bytes, bool drop = false);

}  // namespace tarvik::subprocess

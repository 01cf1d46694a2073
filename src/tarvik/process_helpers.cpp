/*
 * Starts a command as a child, waits for it and packages its exit code and captured bytes, and
 * also supplies the length-prefixed pipe messages that forked pool workers use to report results.
 * `run` turns the command into an argument vector, maps the options onto spawn settings, then
 * hands the child, the input and a deadline to `communicate`. A passed time limit is raised from
 * there, while a non-zero code becomes an exception only through `check_returncode`. On the pool
 * side, a worker writes one JSON frame per item and the parent reads frames until none is left.
 */
#include "tarvik/process_helpers.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"

namespace tarvik {

namespace {

std::string args_repr(const CommandArgs& args) {
    if (const auto* text = std::get_if<std::string>(&args)) return detail::text_repr(*text);
    const auto& list = std::get<std::vector<std::string>>(args);
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + detail::text_repr(list[i]);
    return out + "]";
}

// Control bytes and bytes from 0x7f up become two-digit hex escapes, so the result is printable
// ASCII: the bytes 41 0a ff give b'A\nff' with \x before the ff. An absent stream gives None, an
// empty captured one b''.
std::string bytes_repr(const std::optional<std::string>& b) {
    if (!b) return "None";
    std::string out = "b'";
    for (unsigned char c : *b) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// Whole numbers below 1e15 keep one decimal, so 5 reads "5.0", while 0.25 stays "0.25".
std::string seconds_text(double t) {
    return t == std::floor(t) && std::abs(t) < 1e15 ? fmt::format("{:.1f}", t) : fmt::format("{}", t);
}

std::vector<std::string> build_argv(const CommandArgs& command, bool shell) {
    std::vector<std::string> argv;
    if (const auto* text = std::get_if<std::string>(&command)) {
        if (shell) argv = {"/bin/sh", "-c", *text};
        else argv = {*text};
    } else {
        const auto& list = std::get<std::vector<std::string>>(command);
        if (list.empty()) throw ValueError("empty command");
        // With a shell, only the first list element is the script; sh takes the following ones as
        // $0, $1 and so on.
        if (shell) {
            argv = {"/bin/sh", "-c"};
            argv.insert(argv.end(), list.begin(), list.end());
        } else {
            argv = list;
        }
    }
    return argv;
}

}  // namespace

std::string command_text(const CommandArgs& args) {
    if (const auto* text = std::get_if<std::string>(&args)) return *text;
    const auto& list = std::get<std::vector<std::string>>(args);
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? " " : "") + list[i];
    return out;
}

// The base class is built first, so the message reads `c` before it is moved into `cmd`. Code -9
// gives "died with signal 9", code 2 "non-zero exit status 2".
CalledProcessError::CalledProcessError(int code, CommandArgs c, std::optional<std::string> out,
                                       std::optional<std::string> err)
    : ProcessError(code < 0 ? fmt::format("Command '{}' died with signal {}.", command_text(c), -code)
                            : fmt::format("Command '{}' returned non-zero exit status {}.", command_text(c), code)),
      returncode(code),
      cmd(std::move(c)),
      output(std::move(out)),
      stderr_(std::move(err)) {}

TimeoutExpired::TimeoutExpired(CommandArgs c, double t, std::optional<std::string> out,
                               std::optional<std::string> err)
    : TimeoutError(fmt::format("Command '{}' timed out after {} seconds", command_text(c), seconds_text(t))),
      cmd(std::move(c)),
      timeout(t),
      output(std::move(out)),
      stderr_(std::move(err)) {}

void CompletedProcess::check_returncode() const {
    if (returncode != 0) throw CalledProcessError(returncode, args, stdout_, stderr_);
}

std::string CompletedProcess::repr() const {
    return fmt::format("CompletedProcess(args={}, returncode={}, stdout={}, stderr={})", args_repr(args), returncode,
                       bytes_repr(stdout_), bytes_repr(stderr_));
}

CompletedProcess run(const CommandArgs& command, const RunOptions& options) {
    namespace sp = subprocess;
    sp::SpawnOptions so;
    so.argv = build_argv(command, options.shell);
    so.cwd = options.cwd;
    // When copying, each entry is laid over the inherited environment; otherwise `env` replaces it
    // whole. With neither, both spawn settings keep their defaults.
    if (options.copy_local_env) {
        if (options.env)
            for (const auto& [k, v] : *options.env) so.env_set[k] = v;
    } else if (options.env) {
        so.env = *options.env;
    }
    // An input that is present but empty still gets a pipe, unlike an absent one, which leaves the
    // child on this process's own stdin.
    so.in = options.input ? sp::Redirect::pipe() : sp::Redirect::inherit();
    so.out = options.capture_stdout ? sp::Redirect::pipe() : sp::Redirect::inherit();
    so.err = options.capture_stderr ? sp::Redirect::pipe() : sp::Redirect::inherit();
    // Only a time limit needs the child's own group (to end the whole tree); without
    // one the child stays in ours and still gets the terminal's interrupt.
    so.new_process_group = options.timeout.has_value();
    sp::Child child = sp::Child::spawn(so);

    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The clock starts after the spawn, and a negative limit counts as zero.
    if (options.timeout)
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(std::max(0.0, *options.timeout)));
    sp::RunResult r = sp::communicate(child, options.input.value_or(""), deadline);

    CompletedProcess result{command, r.returncode, std::nullopt, std::nullopt};
    // Filled before the timeout check, so that TimeoutExpired can carry the partial output.
    if (options.capture_stdout) result.stdout_ = std::move(r.out);
    if (options.capture_stderr) result.stderr_ = std::move(r.err);
    if (r.timed_out) throw TimeoutExpired(command, *options.timeout, result.stdout_, result.stderr_);
    return result;
}

namespace detail {

// The prefix is the payload size as eight bytes in the machine's own byte order, which suits two
// processes on one host: "abc" goes out as 11 bytes. The loop continues after short writes and
// interrupted calls.
bool write_frame(int fd, const std::string& payload) {
    subprocess::ignore_sigpipe();
    const uint64_t size = payload.size();
    std::string data(reinterpret_cast<const char*>(&size), sizeof size);
    data += payload;
    std::size_t pos = 0;
    while (pos < data.size()) {
        ssize_t n = ::write(fd, data.data() + pos, data.size() - pos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pos += static_cast<std::size_t>(n);
    }
    return true;
}

// End of stream, a read error, a cut-off frame and an oversized length all give nullopt, which
// ends the parent's reading loop. A zero-length frame is valid and gives an empty text.
std::optional<std::string> read_frame(int fd) {
    auto read_exact = [fd](char* p, std::size_t size) {
        std::size_t pos = 0;
        while (pos < size) {
            ssize_t n = ::read(fd, p + pos, size - pos);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            pos += static_cast<std::size_t>(n);
        }
        return true;
    };
    uint64_t size = 0;
    if (!read_exact(reinterpret_cast<char*>(&size), sizeof size)) return std::nullopt;
    // Checked before the buffer is allocated; a length of exactly 4 GiB still passes.
    if (size > (uint64_t{1} << 32)) return std::nullopt;
    std::string payload(static_cast<std::size_t>(size), '\0');
    if (!read_exact(payload.data(), payload.size())) return std::nullopt;
    return payload;
}

bool write_json_frame(int fd, const nlohmann::json& frame) {
    // Invalid UTF-8 is replaced instead of throwing, because the worker calls this outside its try
    // block.
    return write_frame(fd, frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::json parse_json_frame(const std::string& payload) { return nlohmann::json::parse(payload); }

// The status is 0 even after failed calls: errors travel inside frames, and the parent detects
// unfinished items by their empty slots.
void end_worker() { ::_exit(0); }

}  // namespace detail

}  // namespace tarvik

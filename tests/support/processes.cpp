/*
 * Reads the process table straight from /proc and keeps nothing between calls. One reader loads a
 * /proc file into a string and one parser takes the state letter and parent from it; the child
 * listing, the running check and the wait loop rest on these. The search for writers goes deeper,
 * from process to thread to descriptor, and compares files by device and inode. An answer is a
 * snapshot, since processes can start or end during the walk.
 */
#include "support/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace kvtest {

std::string proc_text(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[1024];
    // Reads until one returns 0 or fails; a failure midway only ends the loop, so the text
    // gathered before it is kept.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

namespace {

// State letter and parent of a process from /proc/<pid>/stat; false when it is gone.
bool read_stat(pid_t pid, char& state, pid_t& parent) {
    const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may hold blanks; the fields follow the last ")".
    const auto close = text.rfind(')');
    // An empty text has no ")", so a process that is gone ends here.
    if (close == std::string::npos) return false;
    // For "42 (a b) S 7" the rest is " S 7"; the stream skips the blanks and gives state 'S' and
    // parent 7.
    std::istringstream fields(text.substr(close + 1));
    long ppid = 0;
    if (!(fields >> state >> ppid)) return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

}  // namespace

char process_state(pid_t pid) {
    const std::string line = proc_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = line.rfind(')');
    // In "42 (sh) S 1" the ")" is at 6 and the letter at 8, past one blank.
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

std::vector<pid_t> child_processes() { return children_of(::getpid()); }

std::vector<pid_t> children_of(pid_t self) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        // atol gives 0 for names such as "self" or "meminfo", so just the numbered folders pass.
        if (pid <= 0) continue;
        char state = 0;
        pid_t parent = 0;
        // A process that ends after readdir named it fails read_stat and is left out.
        if (read_stat(pid, state, parent) && parent == self) children.push_back(pid);
    }
    ::closedir(proc);
    return children;
}

bool process_running(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return read_stat(pid, state, parent) && state != 'Z' && state != 'X';
}

namespace {

// Whether the descriptors in `fd_dir` (with their modes in `info_dir`) hold the file for writing.
bool writes_in(const std::string& fd_dir, const std::string& info_dir, const struct stat& target) {
    DIR* fds = ::opendir(fd_dir.c_str());
    if (!fds) return false;
    bool writes = false;
    while (dirent* f = ::readdir(fds)) {
        if (f->d_name[0] == '.') continue;
        struct stat held {};
        // stat follows the descriptor's link to the open file itself. A descriptor closed since
        // the listing fails here and is passed over.
        if (::stat((fd_dir + "/" + f->d_name).c_str(), &held) != 0) continue;
        if (held.st_dev != target.st_dev || held.st_ino != target.st_ino) continue;
        // "flags:" in fdinfo is the open mode, in octal.
        std::istringstream info(proc_text(info_dir + "/" + f->d_name));
        for (std::string key; info >> key;) {
            if (key != "flags:") continue;
            std::string octal;
            info >> octal;
            // The mask drops the flags beside the access mode: "0100002" leaves 2, which is
            // O_RDWR.
            const int mode = static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE;
            writes = writes || mode == O_WRONLY || mode == O_RDWR;
            break;
        }
    }
    ::closedir(fds);
    return writes;
}

}  // namespace

std::vector<pid_t> processes_writing(const std::filesystem::path& file) {
    std::vector<pid_t> writers;
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0) return writers;
    DIR* proc = ::opendir("/proc");
    if (!proc) return writers;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        // Every thread: a leader that has ended shows no descriptors while
        // the process's other threads, still ending, hold them.
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* threads = ::opendir(tasks.c_str());
        if (!threads) continue;
        bool writes = false;
        while (dirent* t = ::readdir(threads)) {
            // One writing thread settles it; the other entries are read but skipped, so the pid is
            // added once.
            if (t->d_name[0] == '.' || writes) continue;
            const std::string task = tasks + "/" + t->d_name;
            writes = writes_in(task + "/fd", task + "/fdinfo", target);
        }
        ::closedir(threads);
        if (writes) writers.push_back(pid);
    }
    ::closedir(proc);
    return writers;
}

bool wait_process_gone(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (process_running(pid)) {
        // Checked after the state, so even a limit of zero looks at the process once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kvtest

#include "korvane/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "tarvik/errors.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

void close_quietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Writes all of `text` at the file's start, replacing what it held.
bool rewrite(int fd, std::string_view text) {
    errno = 0;
    if (::ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Never through a link, and never waiting for a FIFO's other end.
constexpr int lock_open_flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

[[noreturn]] void raise_with_reason(int err, const std::string& what) {
    tarvik::raise_os_error(err, fmt::format("{}: {}", what, std::strerror(err)));
}

// What a name that is no plain file is, for the message that refuses it.
std::string_view kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

[[noreturn]] void raise_not_plain(const fs::path& file, mode_t mode) {
    tarvik::raise_os_error(EINVAL, fmt::format("{} is {}, not a plain file", file.string(), kind_of(mode)));
}

}  // namespace

std::optional<InstanceLock> InstanceLock::try_acquire(const fs::path& file) {
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) raise_with_reason(ec.value(), "could not make the folder of " + file.string());
    }
    // No O_TRUNC: a start that is refused must leave the holder's id as it is.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | lock_open_flags, 0644);
    if (fd < 0) {
        const int err = errno;
        struct stat named {};
        // A link (also one to a folder) fails with ELOOP, a folder with EISDIR, a socket with ENXIO.
        if ((err == ELOOP || err == EISDIR || err == ENXIO) && ::lstat(file.c_str(), &named) == 0 &&
            !S_ISREG(named.st_mode))
            raise_not_plain(file, named.st_mode);
        raise_with_reason(err, "could not open " + file.string());
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int err = errno;
        close_quietly(fd);
        raise_with_reason(err, "could not look at " + file.string());
    }
    if (!S_ISREG(opened.st_mode)) {
        close_quietly(fd);
        raise_not_plain(file, opened.st_mode);
    }
    // A second name makes it some other file as well, which the id must not overwrite.
    if (opened.st_nlink > 1) {
        close_quietly(fd);
        tarvik::raise_os_error(EMLINK, fmt::format("{} has {} names (a hard link), so it may be another file too",
                                                   file.string(), opened.st_nlink));
    }
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int err = errno;
        close_quietly(fd);
        if (err == EWOULDBLOCK) return std::nullopt;
        raise_with_reason(err, "could not lock " + file.string());
    }
    if (!rewrite(fd, std::to_string(::getpid()) + "\n")) {
        const int err = errno ? errno : EIO;
        close_quietly(fd);
        raise_with_reason(err, "could not write the process id into " + file.string());
    }
    return InstanceLock(fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        close_quietly(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() { close_quietly(fd_); }

int InstanceLock::descriptor() const { return fd_; }

std::optional<pid_t> lock_holder(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | lock_open_flags);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close_quietly(fd);
        return std::nullopt;
    }
    // The whole file: an id followed by anything else names nobody. Past
    // this length it cannot be an id alone, so reading stops there.
    constexpr std::size_t longest = 32;
    std::string text;
    char buffer[longest + 1];
    while (text.size() <= longest) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close_quietly(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close_quietly(fd);
    std::string_view id = text;
    if (id.ends_with('\n')) id.remove_suffix(1);
    // As written: digits only, no leading zero, so no padding can hide what follows.
    if (id.empty() || id.size() > longest || id.front() == '0') return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), pid);
    if (ec != std::errc() || end != id.data() + id.size() || pid <= 0) return std::nullopt;
    return pid;
}

namespace {

std::optional<pid_t> process_id(std::string_view name) {
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// True when the descriptor's line "lock:" shows it holds a lock: the kernel
// lists there the locks owned through that descriptor's open file.
bool descriptor_holds_lock(const fs::path& fdinfo) {
    const int fd = ::open(fdinfo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buffer[512];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close_quietly(fd);
    return text.starts_with("lock:") || text.find("\nlock:") != std::string::npos;
}

}  // namespace

std::vector<pid_t> lock_holders(const fs::path& file) {
    std::vector<pid_t> holders;
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0) return holders;
    const pid_t self = ::getpid();
    std::error_code ec;
    // Processes and descriptors come and go while this looks: what vanishes is skipped.
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        const auto pid = process_id(proc->path().filename().native());
        if (!pid || *pid == self) continue;
        std::error_code fd_ec;
        for (fs::directory_iterator fds(proc->path() / "fd", fd_ec), fds_end; !fd_ec && fds != fds_end;
             fds.increment(fd_ec)) {
            struct stat opened {};
            if (::stat(fds->path().c_str(), &opened) != 0 || opened.st_dev != target.st_dev ||
                opened.st_ino != target.st_ino)
                continue;
            if (descriptor_holds_lock(proc->path() / "fdinfo" / fds->path().filename())) {
                holders.push_back(*pid);
                break;
            }
        }
    }
    std::sort(holders.begin(), holders.end());
    return holders;
}

}  // namespace korvane::platform

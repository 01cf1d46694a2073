#include "korvane/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "tarvik/errors.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

void close_quietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Writes all of `text` at the file's start, replacing what it held.
bool rewrite(int fd, std::string_view text) {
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

}  // namespace

std::optional<InstanceLock> InstanceLock::try_acquire(const fs::path& file) {
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) tarvik::raise_os_error(ec.value(), "could not make the folder of " + file.string());
    }
    // No O_TRUNC: a start that is refused must leave the holder's id as it is.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) tarvik::raise_os_error(errno, "could not open " + file.string());
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int err = errno;
        close_quietly(fd);
        if (err == EWOULDBLOCK) return std::nullopt;
        tarvik::raise_os_error(err, "could not lock " + file.string());
    }
    if (!rewrite(fd, std::to_string(::getpid()) + "\n")) {
        const int err = errno;
        close_quietly(fd);
        tarvik::raise_os_error(err, "could not write the process id into " + file.string());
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

std::optional<pid_t> lock_holder(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[32];
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    close_quietly(fd);
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    if (text.ends_with('\n')) text.remove_suffix(1);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace korvane::platform

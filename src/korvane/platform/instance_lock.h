#pragma once
// One holder at a time of a lock file: an advisory lock (flock) kept for the
// life of the object, which the kernel lets go when the holder ends, however
// it ends (a crash or SIGKILL included). The file carries the holder's
// process id, so that a start that is refused can name it. Linux
// implementation.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace korvane::platform {

class InstanceLock {
public:
    // Takes the lock on `file` (made when missing, its folder too) and writes
    // this process's id into it. Nothing when another open of the file holds
    // the lock; the file is then left exactly as it was. The descriptor is
    // close-on-exec: no child process inherits it, so none can outlive this
    // process holding the lock. Raises tarvik::OSError when the file cannot be
    // opened or locked.
    static std::optional<InstanceLock> try_acquire(const std::filesystem::path& file);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Lets go of the lock; the file stays, for the next holder to rewrite.
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The process id written into `file`; nothing when the file is missing,
// cannot be read, is empty or holds anything but a positive number.
std::optional<pid_t> lock_holder(const std::filesystem::path& file);

}  // namespace korvane::platform

#pragma once
// One holder at a time of a lock file: an advisory lock (flock) kept for the
// life of the object, which the kernel lets go when the holder ends, however
// it ends (a crash or SIGKILL included). The file carries the holder's
// process id, which tells the holder apart from the processes that inherited
// its descriptor. Linux implementation.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace korvane::platform {

class InstanceLock {
public:
    // Takes the lock on `file` (made when missing, its folder too) and writes
    // this process's id into it. Nothing when another open of the file holds
    // the lock; the file is then left exactly as it was. Only a plain file
    // with one name is used: never one reached through a link, a folder, a
    // FIFO or the like. The descriptor is close-on-exec: a child inherits it
    // only when it is handed over on purpose. Raises tarvik::OSError when the
    // file cannot be used, opened or locked, its text naming the file and
    // the system's reason.
    static std::optional<InstanceLock> try_acquire(const std::filesystem::path& file);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Lets go of the lock (unless a child was handed the descriptor); the
    // file stays, for the next holder to rewrite.
    ~InstanceLock();

    // The open file that holds the lock, for handing to children.
    int descriptor() const;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The process id written into `file`; nothing when the file is missing,
// cannot be read, is no plain file, or holds anything but one positive
// number as it is written (no sign, no leading zero, at most a line end).
std::optional<pid_t> lock_holder(const std::filesystem::path& file);

// The processes, this one left out, that hold a lock on `file` through a
// descriptor of their own (one they inherited too), in rising order. This
// is who holds it, whatever the file says; processes this user cannot look
// at are not seen. Linux: read from /proc.
std::vector<pid_t> lock_holders(const std::filesystem::path& file);

}  // namespace korvane::platform

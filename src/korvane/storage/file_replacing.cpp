#include "korvane/storage/file_replacing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <random>
#include <system_error>

#include "korvane/base/stored_files.h"
#include "korvane/models/record.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace korvane {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The temporary name a save writes before renaming it over `path`.
std::string temporary_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

bool is_temporary_of(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
    const std::string_view digits = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 16) return false;
    for (char c : digits)
        if (!is_hex(c)) return false;
    return true;
}

void sync_or_raise(int fd, const std::filesystem::path& what) {
    if (const int err = sync_to_disk(fd))
        tarvik::raise_os_error(err, "Could not write " + records::path_text(what) + " to disk");
}

// A save holds an exclusive lock on its temporary from the moment it has
// made it until it has renamed it. The lock goes with the save's process, so
// a temporary whose lock can be taken is a killed save's leftover.
//
// Takes the lock on a temporary just made; false when another save's
// clean-up removed the file before the lock was held (a new name is drawn).
bool hold_temporary(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        // Without locks (some network file systems) the age rule below protects the file.
        if (errno != EINTR) return true;
    }
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// A temporary older than this belongs to no save where locks cannot tell.
constexpr auto abandoned_age = std::chrono::minutes(10);

// Removes the temporary at `tmp` when no running save holds it.
void remove_abandoned_temporary(const std::filesystem::path& tmp) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;  // gone already, or not ours to open
    bool abandoned = false;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            abandoned = true;
        } else if (errno != EWOULDBLOCK) {
            const auto modified = std::chrono::system_clock::from_time_t(held.st_mtim.tv_sec);
            abandoned = std::chrono::system_clock::now() - modified > abandoned_age;
        }
    }
    // Still the file that was locked, not one a new save made under the same name since.
    if (abandoned && ::lstat(tmp.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(tmp.c_str());
    ::close(fd);
}

void write_all_or_raise(int fd, std::string_view content, const std::filesystem::path& what) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            tarvik::raise_os_error(errno, "Could not write " + records::path_text(what));
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Temporaries of saves that were killed before their rename; those of saves
// still running (another window's) stay.
void remove_abandoned_temporaries(const std::filesystem::path& dir, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (is_temporary_of(name, prefix)) remove_abandoned_temporary(entry.path());
    }
}

// True when `path` is a regular file holding exactly `content`; false on any
// failure to tell.
bool holds_exactly(const std::filesystem::path& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == content.size();
    // A piece at a time: a long queue's file is not held a second time beside its new text.
    char held[65536];
    for (std::size_t got = 0; same && got < content.size();) {
        const ssize_t n = ::read(fd, held, std::min(sizeof held, content.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = false;
        } else {
            same = content.compare(got, static_cast<std::size_t>(n), held, static_cast<std::size_t>(n)) == 0;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return same;
}

namespace fs = std::filesystem;

// A temporary made beside the file it will become, and locked as a running save's.
struct Temporary {
    fs::path path;
    int fd = -1;

    // Closes it and removes it from the folder.
    void discard() {
        ::close(fd);
        std::error_code ignore;
        fs::remove(path, ignore);
    }
};

Temporary make_temporary(const fs::path& dir, const std::string& prefix) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    Temporary t;
    // A name already taken (left by a killed save, or drawn by a forked copy of
    // this process) is drawn again; so is one another save's clean-up removed
    // before this save held it.
    for (int attempt = 0; t.fd < 0; ++attempt) {
        char suffix[17];
        auto res = std::to_chars(suffix, suffix + 16, rng(), 16);
        t.path = dir / (prefix + std::string(suffix, res.ptr) + ".tmp");
        t.fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (t.fd < 0) {
            if (errno != EEXIST || attempt == 16)
                tarvik::raise_os_error(errno, "Could not write " + records::path_text(t.path));
            continue;
        }
        if (!hold_temporary(t.fd)) {
            ::close(t.fd);
            t.fd = -1;
            if (attempt == 16) tarvik::raise_os_error(ENOENT, "Could not write " + records::path_text(t.path));
        }
    }
    return t;
}

// A rename or a new name lasts once the folder is on disk.
void sync_folder(const fs::path& dir) {
    if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
        try {
            sync_or_raise(dir_fd, dir);
        } catch (...) {
            ::close(dir_fd);
            throw;
        }
        ::close(dir_fd);
    }
}

fs::path folder_of(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// Copies what `from` holds into `fd`, without holding it all in memory.
void copy_into(const fs::path& from, int fd, const fs::path& what) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) tarvik::raise_os_error(errno, "Could not read " + records::path_text(from));
    std::string buffer(1 << 20, '\0');
    try {
        while (true) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                tarvik::raise_os_error(errno, "Could not read " + records::path_text(from));
            }
            if (n == 0) break;
            write_all_or_raise(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)), what);
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

// The name of the n-th copy kept of `file`: "<name>.bad", "<name>.2.bad", ...
fs::path kept_name(const fs::path& file, int n) {
    fs::path name = file;
    name += n == 1 ? std::string(".bad") : "." + std::to_string(n) + ".bad";
    return name;
}

}  // namespace

void write_file_replacing(const std::filesystem::path& path, std::string_view content) {
    const fs::path dir = folder_of(path);
    const std::string prefix = temporary_prefix(path);
    // Every start saves the configuration and the queue, mostly unchanged; a
    // file that holds the content already is left as it is, without waiting
    // for the disk twice.
    if (holds_exactly(path, content)) {
        remove_abandoned_temporaries(dir, prefix);
        return;
    }
    // Written, flushed to disk, then renamed: a power cut leaves the old file or the new one, never a part.
    Temporary tmp = make_temporary(dir, prefix);
    try {
        write_all_or_raise(tmp.fd, content, tmp.path);
        sync_or_raise(tmp.fd, tmp.path);
    } catch (...) {
        tmp.discard();
        throw;
    }
    std::error_code ec;
    fs::rename(tmp.path, path, ec);
    // Closed only now: the lock marks the temporary as this save's until it
    // has its final name. The data is on disk already, so closing cannot lose it.
    if (ec) {
        tmp.discard();
        tarvik::raise_os_error(ec.value(), "Could not replace " + records::path_text(path));
    }
    ::close(tmp.fd);
    sync_folder(dir);
    remove_abandoned_temporaries(dir, prefix);
}

void keep_file_unchanged(const std::filesystem::path& path) {
    remove_abandoned_temporaries(folder_of(path), temporary_prefix(path));
}

std::filesystem::path keep_copy(const std::filesystem::path& file) {
    const fs::path dir = folder_of(file);
    Temporary tmp = make_temporary(dir, temporary_prefix(file));
    try {
        copy_into(file, tmp.fd, tmp.path);
        sync_or_raise(tmp.fd, tmp.path);
    } catch (...) {
        tmp.discard();
        throw;
    }
    // A second name for the whole copy, taken only where none is: a copy kept
    // earlier is never replaced, and no name ever shows a part of one.
    constexpr int most_copies = 10'000;
    for (int n = 1; n <= most_copies; ++n) {
        const fs::path name = kept_name(file, n);
        if (::link(tmp.path.c_str(), name.c_str()) == 0) {
            tmp.discard();
            sync_folder(dir);
            return name;
        }
        if (errno == EEXIST) continue;
        // Without hard links the name is claimed first, then the copy renamed over the claim.
        const int claim = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (claim < 0) {
            if (errno == EEXIST) continue;
            const int err = errno;
            tmp.discard();
            tarvik::raise_os_error(err, "Could not write " + records::path_text(name));
        }
        ::close(claim);
        if (::rename(tmp.path.c_str(), name.c_str()) != 0) {
            const int err = errno;
            tmp.discard();
            ::unlink(name.c_str());
            tarvik::raise_os_error(err, "Could not write " + records::path_text(name));
        }
        ::close(tmp.fd);
        sync_folder(dir);
        return name;
    }
    tmp.discard();
    tarvik::raise_os_error(EEXIST, "Could not write " + records::path_text(kept_name(file, most_copies)));
}

std::optional<std::filesystem::path> keep_copy_logged(const std::filesystem::path& file, std::string_view what) {
    auto& log = tarvik::logging::get_logger("korvane");
    try {
        const fs::path copy = keep_copy(file);
        log.warning("The " + std::string(what) + " is kept as " + records::path_text(copy));
        return copy;
    } catch (const std::exception&) {
        log.exception("Could not keep a copy of the " + std::string(what) + ", " + records::path_text(file));
        return std::nullopt;
    }
}

}  // namespace korvane

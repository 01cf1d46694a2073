/*
 * Packs files and folders into zip or tar archives and unpacks them, both through libarchive.
 * Packing settles the kind, streams the members into a temporary file beside the target and
 * renames it over the target once the archive is closed. Unpacking tells the format from the
 * contents, then handles the members in stream order: each name is split into parts, checked, and
 * resolved below the canonical root before anything is written. Both hold a UTF-8 character set on
 * the thread during that work. libarchive failures surface as ArchiveError, failed system calls as
 * OSError kinds.
 */
#include "tarvik/file_operations_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "tarvik/file_operations_paths.h"
#include "tarvik/file_operations_tree.h"
#include "tarvik/library_log.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace fs = std::filesystem;
using detail::text_repr;

namespace {

std::string list_text(const std::vector<fs::path>& paths) {
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) out += (i ? ", " : "") + text_repr(paths[i].string());
    return out + "]";
}

// The errno value comes in as an argument, so a caller can save it before another call overwrites
// it.
[[noreturn]] void raise_errno(int err, const std::string& path) {
    raise_os_error(err, fmt::format("[Errno {}] {}: {}", err, std::strerror(err), text_repr(path)));
}

// Names inside archives are UTF-8, and the archive library converts them by the
// thread's character set: make that UTF-8 for the call, whatever the process locale.
class Utf8Locale {
public:
    Utf8Locale() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            // A locale that is not installed gives null and the next name is tried. When none
            // exists, the thread keeps the locale it had.
            mine_ = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (mine_) break;
        }
        // This switches the calling thread alone; other threads keep their locale.
        if (mine_) old_ = ::uselocale(mine_);
    }
    ~Utf8Locale() {
        // The old locale goes back before ours is freed, because a locale still in use must not be
        // freed.
        if (mine_) {
            ::uselocale(old_);
            ::freelocale(mine_);
        }
    }
    // A copy would free the same locale twice.
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t mine_ = static_cast<locale_t>(nullptr);
    locale_t old_ = static_cast<locale_t>(nullptr);
};

// A new file beside `target` with a name of its own, created with the usual
// permissions (0666 less the umask), like any file this process writes.
std::pair<int, std::string> create_temp_beside(const fs::path& target) {
    // The counter tells apart threads of this process, the process id tells apart processes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = fmt::format(".{}.{}-{}-{}.part", target.filename().string(), ::getpid(),
                                             counter++, std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
        // The file lies in the target's own folder so that the later rename stays within one file
        // system.
        const std::string path = (target.parent_path() / name).string();
        // O_EXCL makes the open fail on an existing name, links included, so no other file is ever
        // opened here. A taken name leads to another attempt; other errors end the search at once.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {fd, path};
        if (errno != EEXIST) raise_errno(errno, path);
    }
    raise_errno(EEXIST, target.string());
}

// Owns one descriptor and closes it on destruction; -1 stands for none.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        // Clearing the number makes a second reset harmless, since the system may already have
        // given the same number to another file.
        fd = -1;
    }
};

// Lexically resolved parts of a member or entry name: empty and "." parts go,
// ".." takes back the part before it. Sets `climbs` when a ".." has nothing to take back.
std::vector<std::string> resolve_parts(std::string_view name, bool backslash_separates, bool& climbs) {
    std::vector<std::string> parts;
    climbs = false;
    std::string cur;
    // Ends the current part. "a/./b/../c" gives a and c; "a/../../b" gives b with `climbs` set,
    // which stays set while later parts are still gathered.
    auto flush = [&] {
        if (cur == "..") {
            if (parts.empty()) climbs = true;
            else parts.pop_back();
        } else if (!cur.empty() && cur != ".") {
            parts.push_back(cur);
        }
        cur.clear();
    };
    for (char c : name) {
        if (c == '/' || (backslash_separates && c == '\\')) flush();
        else cur += c;
    }
    // The last part has no separator after it, so it is closed here.
    flush();
    return parts;
}

// ---- writing ----------------------------------------------------------------

struct WriterFree {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
using Writer = std::unique_ptr<struct archive, WriterFree>;

[[noreturn]] void raise_archive(struct archive* a, const std::string& what) {
    // libarchive may have no text for a failure, in which case this is null.
    const char* text = archive_error_string(a);
    throw ArchiveError(fmt::format("{}: {}", what, text ? text : "unknown archive error"));
}

void check(struct archive* a, int rc, const std::string& what) {
    // libarchive's codes fall as severity grows, with OK at 0 and WARN below it, so warnings pass
    // and only FAILED and FATAL throw.
    if (rc < ARCHIVE_WARN) raise_archive(a, what);
}

std::string archive_kind(const ArchiveOptions& o) {
    if (o.archive_type) {
        static const std::vector<std::string> kinds = {"zip", "gz", "bz2", "tar"};
        // An explicit type wins over the file name and must match exactly, including lower case.
        if (std::find(kinds.begin(), kinds.end(), *o.archive_type) == kinds.end()) {
            const std::string text =
                fmt::format("Invalid archive_type {}, must be one of zip, gz, bz2 or tar", text_repr(*o.archive_type));
            log().error(text);
            throw ValueError(text);
        }
        return *o.archive_type;
    }
    // The endings are tested without a dot, so "x.TGZ" counts as gz and "x.tbz2" as bz2.
    // "x.tar.gz" is gz, as only the end of the name counts.
    const std::string lower = text::lower_ascii(o.name.string());
    std::string kind;
    if (lower.ends_with("zip")) kind = "zip";
    else if (lower.ends_with("gz")) kind = "gz";
    else if (lower.ends_with("z2")) kind = "bz2";
    else if (lower.ends_with("tar")) kind = "tar";
    if (kind.empty()) {
        const std::string text = fmt::format("Could not determine archive type based off {}", o.name.string());
        log().error(text);
        throw ValueError(text);
    }
    log().debug(fmt::format("{} file detected for {}", kind, o.name.string()));
    return kind;
}

// The format comes first, then its options and filters, and the open call last, because libarchive
// takes these settings before it starts writing.
Writer open_writer(const std::string& kind, const ArchiveOptions& o, int fd) {
    Writer w(archive_write_new());
    struct archive* a = w.get();
    if (!a) throw ArchiveError("could not set up the archive writer");
    if (kind == "zip") {
        check(a, archive_write_set_format_zip(a), "zip");
        check(a, archive_write_set_format_option(a, "zip", "compression", o.store ? "store" : "deflate"), "zip");
        check(a, archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8"), "zip");
        // Without the option the writer uses ZIP64 only where needed; "!zip64" forbids it.
        if (!o.allow_zip_64) check(a, archive_write_set_format_option(a, "zip", "zip64", nullptr), "zip");
    } else {
        // The kinds tar, gz and bz2 share the tar format; the latter two add a compression filter
        // below. The tar format name is therefore checked for these kinds and ignored for zip.
        if (o.tar_format == "pax") {
            check(a, archive_write_set_format_pax_restricted(a), "tar");
        } else if (o.tar_format == "gnu") {
            check(a, archive_write_set_format_gnutar(a), "tar");
        } else if (o.tar_format == "ustar") {
            check(a, archive_write_set_format_ustar(a), "tar");
        } else {
            throw ValueError(fmt::format("Invalid tar_format {}, must be one of pax, gnu or ustar", text_repr(o.tar_format)));
        }
        if (o.tar_format != "pax") archive_write_set_options(a, "hdrcharset=UTF-8");
        if (kind == "gz") {
            check(a, archive_write_add_filter_gzip(a), "gzip");
            check(a, archive_write_set_filter_option(a, "gzip", "compression-level", "9"), "gzip");
        } else if (kind == "bz2") {
            check(a, archive_write_add_filter_bzip2(a), "bzip2");
            check(a, archive_write_set_filter_option(a, "bzip2", "compression-level", "9"), "bzip2");
        }
    }
    // The descriptor stays with the caller, who syncs and closes it after the writer is done.
    check(a, archive_write_open_fd(a, fd), "open");
    return w;
}

// Device and inode identify a file whatever path leads to it. An entry with `set` false matches
// nothing.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool set = false;
    bool same(const struct stat& st) const { return set && st.st_dev == dev && st.st_ino == ino; }
};

class ArchiveWriter {
public:
    // The handle is borrowed and must stay open as long as this object is used.
    ArchiveWriter(struct archive* a, const std::string& kind, std::vector<FileId> skip, fs::path base)
        : a_(a), zip_(kind == "zip"), skip_(std::move(skip)), base_(std::move(base)) {}

    // Where a given path is read from: a relative one inside the base folder.
    std::string source(const std::string& path_text) const {
        // The base changes where a file is read, not what it is called: with base "/data", "sub/x"
        // is read from "/data/sub/x" and stored as "sub/x".
        if (base_.empty() || fs::path(path_text).is_absolute()) return path_text;
        return (base_ / path_text).string();
    }

    // Adds one file under `path_text`; anything but a regular file is passed over.
    void add_file(const std::string& path_text) {
        const std::string from = source(path_text);
        // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the pipe is then
        // dropped by the type check below.
        Fd fd(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0) {
            // The value is saved because the lstat below may overwrite errno.
            const int err = errno;
            struct stat link {};
            if (err == ENXIO) return;  // a socket: not a file
            if (err == ENOENT && ::lstat(from.c_str(), &link) == 0) return;  // a dangling link
            raise_errno(err, path_text);
        }
        // Asking the open descriptor makes type, size and times belong to the very file that is
        // read, even if the path is replaced meanwhile.
        if (::fstat(fd.fd, &st) != 0) raise_errno(errno, path_text);
        if (!S_ISREG(st.st_mode)) return;
        for (const auto& id : skip_)
            if (id.same(st)) return;  // the archive being written, or the one it replaces
        std::string_view text = path_text;
        if (is_windows(current_platform) && text.size() >= 2 && text[1] == ':') text.remove_prefix(2);  // the drive
        bool climbs = false;
        // Names are stored relative: "/etc/hosts" becomes "etc/hosts" and "../a" becomes "a". A
        // climbing name is accepted here, so `climbs` is not looked at.
        const std::string name = text::join(resolve_parts(text, is_windows(current_platform), climbs), "/");
        if (name.empty()) return;
        if (zip_) {
            std::tm tm{};
            const std::time_t t = st.st_mtime;
            ::localtime_r(&t, &tm);
            // ZIP's basic time field starts at 1980 and holds local time, hence the local
            // conversion. One older file fails the whole archive.
            if (tm.tm_year + 1900 < 1980) throw ValueError("ZIP does not support timestamps before 1980");
        }
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), st.st_mode & 07777);
        // The size is announced in the header, ahead of the data, and so fixes how many bytes the
        // entry holds.
        archive_entry_set_size(entry.get(), st.st_size);
        archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        archive_entry_set_uid(entry.get(), st.st_uid);
        archive_entry_set_gid(entry.get(), st.st_gid);
        check(a_, archive_write_header(a_, entry.get()), fmt::format("Could not add {}", path_text));
        char buf[65536];
        la_int64_t left = st.st_size;
        while (left > 0) {
            // No more than the announced size is read: a file that grows meanwhile is cut at the
            // length it had at the fstat.
            ssize_t n = ::read(fd.fd, buf, static_cast<std::size_t>(std::min<la_int64_t>(left, sizeof buf)));
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) raise_errno(errno, path_text);
            if (n == 0) break;  // shrank while being read; the writer pads the entry
            if (archive_write_data(a_, buf, static_cast<std::size_t>(n)) < 0)
                raise_archive(a_, fmt::format("Could not add {}", path_text));
            left -= n;
        }
        check(a_, archive_write_finish_entry(a_), fmt::format("Could not add {}", path_text));
    }

    // Only files become entries, so an empty folder leaves no trace in the archive. No depth, or a
    // depth of 0, means no limit.
    void add_folder(const std::string& top, std::optional<int> depth) {
        const auto separators = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
        const std::string walked = source(top);
        const auto base = separators(walked);
        for (auto step : _walk(walked, true)) {
            // Depth is counted in slashes below the top folder. With top "/data/a" (2 slashes) and
            // depth 1, files in "/data/a" have distance 0 and are taken, those in "/data/a/b" have
            // distance 1 and are passed over.
            if (depth && *depth != 0 && separators(step.root) - base >= *depth) continue;
            // Back to the path as given: the walk's roots begin with the folder read.
            const std::string root = top + step.root.substr(walked.size());
            // A root that already ends in a slash, such as "/", gets no second one.
            const std::string prefix = root.ends_with('/') ? root : root + "/";
            for (const auto& f : step.files) add_file(prefix + f);
        }
    }

private:
    struct archive* a_;
    bool zip_;
    std::vector<FileId> skip_;
    fs::path base_;
};

// ---- reading ----------------------------------------------------------------

struct ReaderFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderFree>;

bool is_zip(const fs::path& p) {
    // The end-of-central-directory record lies in the last 64 KiB + 22 bytes.
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return false;
    struct stat st {};
    // The end record is 22 bytes long without its comment, so a shorter file cannot hold one.
    if (::fstat(fd.fd, &st) != 0 || st.st_size < 22) return false;
    const off_t span = std::min<off_t>(st.st_size, 65535 + 22);
    std::string tail(static_cast<std::size_t>(span), '\0');
    if (::pread(fd.fd, tail.data(), tail.size(), st.st_size - span) != span) return false;
    // The search runs backwards from the last place where a whole record fits: in a 100-byte file
    // it starts at offset 78 and goes down to 0.
    for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (tail.compare(i, 4, "PK\x05\x06") == 0) return true;
    }
    return false;
}

// The zip reader is the seekable one, which works from the central directory; tar is read front to
// back through whichever listed compression fits. The caller must already know which of the two
// applies.
Reader open_reader(const fs::path& p, bool zip) {
    Reader r(archive_read_new());
    struct archive* a = r.get();
    if (!a) throw ArchiveError("could not set up the archive reader");
    if (zip) {
        archive_read_support_format_zip_seekable(a);
    } else {
        archive_read_support_format_tar(a);
        archive_read_support_format_gnutar(a);
        archive_read_support_filter_gzip(a);
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
    }
    if (archive_read_open_filename(a, p.c_str(), 65536) != ARCHIVE_OK) {
        const char* text = archive_error_string(a);
        throw ArchiveError(text ? text : "could not open the archive");
    }
    return r;
}

bool is_tar(const fs::path& p) {
    try {
        Reader r = open_reader(p, false);
        archive_entry* e = nullptr;
        const int rc = archive_read_next_header(r.get(), &e);
        if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) return true;
        // A tar without members ends before the first header, so the recognised format decides.
        // The mask drops the variant bits, leaving the tar family.
        return rc == ARCHIVE_EOF && (archive_format(r.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR;
    } catch (const ArchiveError&) {
        return false;
    }
}

// A Windows name: the characters it refuses become "_", trailing points and blanks go.
std::string windows_part(std::string part) {
    for (char& c : part)
        if (std::string_view(":<>|\"?*").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) c = '_';
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // The result may be empty, and the caller then drops the part: "a:b. " becomes "a_b", while
    // "..." leaves nothing.
    return part;
}

// Writes members below one root. The root must be canonical, since resolved paths are compared
// with it. The handle is borrowed, and each call must follow the reading of that member's header,
// because the data comes from the stream's current position.
class Extractor {
public:
    Extractor(struct archive* a, fs::path root, bool tar, Platform p)
        : a_(a), root_(std::move(root)), tar_(tar), platform_(p) {}

    void member(archive_entry* e) {
        const char* raw_utf8 = archive_entry_pathname_utf8(e);
        const char* raw_any = archive_entry_pathname(e);
        // The raw name stands in when the library cannot give a UTF-8 form.
        const std::string name = raw_utf8 ? raw_utf8 : raw_any ? raw_any : "";
        const auto parts = member_parts(name, name);
        if (parts.empty()) return;  // "./" and the like: the folder itself

        const mode_t type = archive_entry_filetype(e);
        const char* hard = archive_entry_hardlink(e);
        // A hard link entry can carry the type of a regular file, so this test comes before the
        // type is looked at.
        if (hard) {
            // The link target is itself a name inside the archive and passes the same checks as a
            // member name.
            const auto source = member_parts(hard, name);
            if (source.empty()) throw RefusedMemberError(name, "a hard link to the extraction folder itself");
            copy_hard_link(name, source, parts);
            return;
        }
        if (type == AE_IFLNK) {
            // Links are not written, yet one that points outside still stops the extraction; a
            // harmless one is passed over with a warning.
            check_symlink(name, e, parts);
            log().warning(fmt::format("Not writing link {}: links are not extracted", name));
            return;
        }
        if (type == AE_IFDIR) {
            make_folders(name, parts, parts.size());
            return;
        }
        if (type != AE_IFREG) throw RefusedMemberError(name, "a device, pipe or other special file");
        write_file(name, e, parts);
    }

private:
    // The member's name as parts below the root; refuses absolute names and ".." that climbs out.
    std::vector<std::string> member_parts(const std::string& text, const std::string& member) {
        // The rules follow the platform in the options, not the system the code runs on.
        const bool win = is_windows(platform_);
        // "C:x" has no leading separator but still names a drive, so on Windows it counts as
        // absolute.
        const bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
        if (text.starts_with('/') || (win && (text.starts_with('\\') || drive)))
            throw RefusedMemberError(member, "an absolute name");
        bool climbs = false;
        auto parts = resolve_parts(text, win, climbs);
        if (climbs) throw RefusedMemberError(member, "a name that climbs out of the extraction folder");
        // Zip names are cleaned after "..", not before. A part like ".. " gets past the parts
        // check as an ordinary name, and the cleaning reduces it to nothing, not to "..".
        if (win && !tar_) {
            std::vector<std::string> cleaned;
            for (auto& p : parts)
                if (auto c = windows_part(p); !c.empty()) cleaned.push_back(std::move(c));
            parts = std::move(cleaned);
        }
        return parts;
    }

    // Creates (or checks) the first `count` parts as folders, never following a link out.
    fs::path make_folders(const std::string& member, const std::vector<std::string>& parts, std::size_t count) {
        // A count of 0 returns the root itself, as for a file at the top level.
        fs::path cur = root_;
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path next = cur / parts[i];
            std::error_code ec;
            // The link itself is examined, not what it points to; otherwise the check below could
            // not see it. A missing entry shows up as a status that does not exist.
            const auto st = fs::symlink_status(next, ec);
            if (fs::is_symlink(st)) {
                // The whole chain of links is resolved, and a dangling one fails. The walk goes on
                // from the resolved folder, so later parts are judged from where they really lie.
                const fs::path real = fs::canonical(next, ec);
                if (ec || !path_within(real, root_) || !fs::is_directory(real, ec))
                    throw RefusedMemberError(member, "a link on the way leads out of the extraction folder");
                cur = real;
                continue;
            }
            if (!fs::exists(st)) {
                if (::mkdir(next.c_str(), 0777) != 0 && errno != EEXIST) raise_errno(errno, next.string());
            } else if (!fs::is_directory(st)) {
                raise_errno(ENOTDIR, next.string());
            }
            cur = next;
        }
        return cur;
    }

    // The path to write a file member to; an existing link there is removed, never written through.
    fs::path file_target(const std::string& member, const std::vector<std::string>& parts) {
        // The parts must not be empty, or the count would wrap around; member() returns earlier
        // for such names.
        const fs::path dest = make_folders(member, parts, parts.size() - 1) / parts.back();
        std::error_code ec;
        const auto st = fs::symlink_status(dest, ec);
        if (fs::is_symlink(st)) {
            // Removing the link leaves the file it points to untouched.
            if (::unlink(dest.c_str()) != 0) raise_errno(errno, dest.string());
        } else if (fs::is_directory(st)) {
            // A folder in the way is an error and is not replaced, whereas a regular file is kept
            // here and overwritten by the caller.
            raise_errno(EISDIR, dest.string());
        }
        return dest;
    }

    void write_file(const std::string& member, archive_entry* e, const std::vector<std::string>& parts) {
        const fs::path dest = file_target(member, parts);
        // O_NOFOLLOW makes the open fail if a link has taken the name since the check.
        Fd fd(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.fd < 0) raise_errno(errno, dest.string());
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        off_t written = 0;
        while (true) {
            const int rc = archive_read_data_block(a_, &block, &size, &offset);
            if (rc == ARCHIVE_EOF) break;
            if (rc < ARCHIVE_WARN) raise_archive(a_, fmt::format("Could not extract {}", member));
            // Blocks carry their own offsets. After 512 bytes at 0, a block at 4096 moves the
            // position there and the gap reads as zeros.
            if (offset > written) {
                // A sparse hole.
                if (::lseek(fd.fd, offset, SEEK_SET) < 0) raise_errno(errno, dest.string());
                written = offset;
            }
            const char* p = static_cast<const char*>(block);
            size_t left = size;
            // A write may take fewer bytes than offered, so the rest is sent again from where it
            // stopped.
            while (left > 0) {
                ssize_t n = ::write(fd.fd, p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) raise_errno(errno, dest.string());
                p += n;
                left -= static_cast<size_t>(n);
            }
            written += static_cast<off_t>(size);
        }
        // A hole at the end arrives as no block at all, so the file is stretched to its announced
        // size: 512 written and 4096 announced gives 4096. Taking the larger value avoids cutting
        // off written data.
        if (::ftruncate(fd.fd, std::max<off_t>(written, archive_entry_size_is_set(e) ? archive_entry_size(e) : 0)) != 0)
            raise_errno(errno, dest.string());
        // Members of zip archives keep the mode of a newly created file and the time of
        // extraction.
        if (tar_) {
            // No set-id or sticky bits, no write for others, the owner can read and write,
            // execute bits only where the owner could execute.
            mode_t mode = (archive_entry_perm(e) & 0755) | 0600;
            // Stored 0455 becomes 0655 above and 0644 here, because its owner had no execute bit.
            if (!(mode & 0100)) mode &= ~static_cast<mode_t>(0111);
            ::fchmod(fd.fd, mode);
            if (archive_entry_mtime_is_set(e)) {
                timespec times[2];
                // Times are set after the last write, which would otherwise change them again.
                times[0].tv_sec = archive_entry_mtime(e);
                times[0].tv_nsec = archive_entry_mtime_nsec(e);
                times[1] = times[0];
                ::futimens(fd.fd, times);
            }
        }
        if (::close(fd.fd) != 0) {
            // The number is cleared before the throw so that the destructor does not close it a
            // second time.
            fd.fd = -1;
            raise_errno(errno, dest.string());
        }
        fd.fd = -1;
    }

    void check_symlink(const std::string& member, archive_entry* e, const std::vector<std::string>& parts) {
        const char* t8 = archive_entry_symlink_utf8(e);
        const char* ta = archive_entry_symlink(e);
        const std::string target = t8 ? t8 : ta ? ta : "";
        if (target.empty() || target.starts_with('/') ||
            (is_windows(platform_) && (target.starts_with('\\') || (target.size() > 1 && target[1] == ':'))))
            throw RefusedMemberError(member, "a link to an absolute path");
        // A relative target is read from the folder that holds the link, so the link's own name is
        // left out.
        std::vector<std::string> joined(parts.begin(), parts.end() - 1);
        joined.emplace_back(target);
        std::string whole;
        for (const auto& j : joined) whole += j + "/";
        bool climbs = false;
        // For a link at "a/b/l", the target "../../x" resolves to "x" and passes, while
        // "../../../x" climbs above the root and is refused.
        resolve_parts(whole, is_windows(platform_), climbs);
        if (climbs) throw RefusedMemberError(member, "a link that points out of the extraction folder");
    }

    void copy_hard_link(const std::string& member, const std::vector<std::string>& source,
                        const std::vector<std::string>& parts) {
        // The hard link becomes a separate copy, so later changes to one file do not show in the
        // other. Its source must have been extracted earlier in the stream.
        fs::path from = root_;
        for (const auto& s : source) from /= s;
        std::error_code ec;
        const fs::path real = fs::canonical(from, ec);
        // A source that is missing, is no regular file or resolves outside the root is passed over
        // with a warning; the extraction goes on.
        if (ec || !path_within(real, root_) || !fs::is_regular_file(real, ec)) {
            log().warning(fmt::format("Not writing link {}: its target was not extracted", member));
            return;
        }
        const fs::path dest = file_target(member, parts);
        // When both names already lead to the same file there is nothing to copy, and copying a
        // file onto itself would fail.
        if (fs::exists(dest, ec) && fs::equivalent(dest, real, ec)) return;
        fs::copy_file(real, dest, fs::copy_options::overwrite_existing, ec);
        if (ec) raise_os_error(ec.value(), fmt::format("[Errno {}] {}: {}", ec.value(), ec.message(), text_repr(dest.string())));
    }

    struct archive* a_;
    fs::path root_;
    bool tar_;
    Platform platform_;
};

}  // namespace

// The base class is built before `member` takes over the text, so `m` is still whole when the
// message is formed.
RefusedMemberError::RefusedMemberError(std::string m, const std::string& why)
    : ArchiveError(fmt::format("Refusing to extract {}: {}", text_repr(m), why)), member(std::move(m)) {}

fs::path archive(const std::vector<fs::path>& files_to_archive, const ArchiveOptions& options) {
    // The kind is settled first, so an unusable type or name fails before a temporary file exists.
    const std::string kind = archive_kind(options);
    std::error_code ec;
    // The link itself is examined, so even a dangling link at the target counts as existing.
    if (fs::exists(fs::symlink_status(options.name, ec))) {
        if (!options.overwrite) {
            const std::string text = fmt::format("File {} exists and overwrite not specified", options.name.string());
            log().error(text);
            throw FileExistsError(text, EEXIST);
        }
    }
    const fs::path target = fs::absolute(options.name).lexically_normal();

    // Written under a temporary name beside the target, so the old archive stays until the new one is whole.
    Utf8Locale utf8;
    auto [temp_fd, temp] = create_temp_beside(target);
    Fd fd(temp_fd);
    std::vector<FileId> skip;
    struct stat st {};
    // The temporary file and the old archive may lie inside a folder being packed; their
    // identities keep the archive from swallowing itself.
    if (::fstat(fd.fd, &st) == 0) skip.push_back({st.st_dev, st.st_ino, true});
    if (::stat(target.c_str(), &st) == 0) skip.push_back({st.st_dev, st.st_ino, true});

    // Declared outside the try block so that the handler can still close it.
    Writer writer;
    try {
        writer = open_writer(kind, options, fd.fd);
        ArchiveWriter w(writer.get(), kind, skip, options.base);
        for (const auto& path : files_to_archive) {
            const std::string text = path.string();
            // Links are followed here, so a dangling one counts as not existing.
            const auto status = fs::status(w.source(text), ec);
            if (!fs::exists(status)) {
                if (options.err_non_exist) throw FileNotFoundError(fmt::format("File {} does not exist", text), ENOENT);
                continue;
            }
            if (fs::is_regular_file(status)) w.add_file(text);
            else if (fs::is_directory(status)) w.add_folder(text, options.depth);
        }
        // Closing writes the closing records and flushes the compression, so it must come before
        // the sync, and its result must be checked.
        check(writer.get(), archive_write_close(writer.get()), "Could not finish the archive");
        writer.reset();
        // The data reaches the disk before the name changes, so a crash should not leave the
        // target name on a half-written file. EINVAL means the file cannot be synced and is let
        // pass.
        if (::fsync(fd.fd) != 0 && errno != EINVAL) raise_errno(errno, temp);
        const int closed = ::close(fd.fd);
        fd.fd = -1;
        if (closed != 0) raise_errno(errno, temp);
        // Within one folder the rename swaps the archives in one step: whoever opens the target
        // finds the old one or the new one.
        if (::rename(temp.c_str(), target.c_str()) != 0) raise_errno(errno, target.string());
    } catch (...) {
        log().exception(fmt::format("Could not archive {}", list_text(files_to_archive)));
        // Closing the writer may still write to the descriptor, so it comes before the descriptor
        // is closed; the temporary file goes last. The old archive is untouched.
        if (writer) archive_write_close(writer.get());
        writer.reset();
        fd.reset();
        ::unlink(temp.c_str());
        throw;
    }
    return target;
}

fs::path archive(const fs::path& file_to_archive, const ArchiveOptions& options) {
    return archive(std::vector<fs::path>{file_to_archive}, options);
}

fs::path extract(const fs::path& archive_file, const ExtractOptions& options) {
    std::error_code ec;
    const auto size = fs::file_size(archive_file, ec);
    if (ec || size == 0) {
        log().error(fmt::format("File {} unextractable", archive_file.string()));
        // A missing and an empty file give the same text but different kinds: FileNotFoundError
        // for the missing one, plain OSError otherwise.
        if (!fs::exists(archive_file, ec)) throw FileNotFoundError("File does not exist or has zero size", ENOENT);
        throw OSError("File does not exist or has zero size");
    }
    bool zip = false;
    // The contents decide, not the file's name, and the zip test comes first.
    if (is_zip(archive_file)) {
        zip = true;
        log().debug(fmt::format("File {} detected as a zip file", archive_file.string()));
    } else if (is_tar(archive_file)) {
        log().debug(fmt::format("File {} detected as a tar file", archive_file.string()));
    } else if (options.enable_rar) {
        throw NotImplementedError("RAR archives need a RAR reader, which is not available");
    } else {
        throw TypeError("File is not a known archive");
    }

    Utf8Locale utf8;
    const fs::path target = fs::absolute(options.path).lexically_normal();
    log().debug(fmt::format("Extracting files to {}", target.string()));
    fs::create_directories(target, ec);
    if (ec) raise_os_error(ec.value(), fmt::format("[Errno {}] {}: {}", ec.value(), ec.message(), text_repr(target.string())));
    // The path can be resolved only once the folder exists. The extractor compares resolved paths
    // with it, so it must hold no links itself.
    const fs::path root = fs::canonical(target, ec);
    if (ec) raise_os_error(ec.value(), fmt::format("[Errno {}] {}: {}", ec.value(), ec.message(), text_repr(target.string())));

    {
        // The inner block closes the reader before the archive may be deleted below.
        Reader reader = open_reader(archive_file, zip);
        Extractor x(reader.get(), root, !zip, options.platform);
        // A failure in the middle leaves the members written so far in place.
        while (true) {
            archive_entry* e = nullptr;
            const int rc = archive_read_next_header(reader.get(), &e);
            if (rc == ARCHIVE_EOF) break;
            if (rc < ARCHIVE_WARN) raise_archive(reader.get(), "Could not read the archive");
            // A name the library could not convert must not vanish silently.
            if (!archive_entry_pathname_utf8(e) && !archive_entry_pathname(e))
                raise_archive(reader.get(), "Could not read a member's name");
            x.member(e);
        }
    }

    // Reached when no member has thrown; links passed over with a warning do not prevent the
    // deletion.
    if (options.delete_on_success) {
        log().debug(fmt::format("Archive {} will now be deleted", archive_file.string()));
        if (::unlink(archive_file.c_str()) != 0) raise_errno(errno, archive_file.string());
    }
    return target;
}

}  // namespace tarvik

/*
 * Reads stored files under a size limit and checks their text, using POSIX calls directly. The
 * reader refuses a regular file whose reported size is past the limit, then counts the bytes as
 * they arrive, since that size may be out of date by then. The two text helpers work on views and
 * copy nothing of the input. The sync helper returns an error number where the reader throws.
 */
#include "korvane/base/stored_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "korvane/models/record.h"
#include "tarvik/errors.h"

namespace korvane {

namespace {

// Takes an unsigned char because a signed one would make UTF-8 bytes from 0x80 up negative, and so
// below 0x20.
bool forbidden(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

[[noreturn]] void too_large(std::uintmax_t size, std::uintmax_t most_bytes) {
    throw StoredFileTooLarge(fmt::format("The file holds {:.1f} MiB, far more than any such file Korvane writes "
                                         "(it reads at most {} MiB)",
                                         static_cast<double>(size) / 1048576.0, most_bytes >> 20));
}

}  // namespace

std::string read_stored_file(const std::filesystem::path& path, std::uintmax_t most_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) tarvik::raise_os_error(errno, "Could not read " + records::path_text(path));
    // Closes the descriptor on every way out, the throwing ones included.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) tarvik::raise_os_error(errno, "Could not read " + records::path_text(path));
    // Opening a folder for reading succeeds, so it is turned away here with a plain error.
    if (S_ISDIR(st.st_mode)) tarvik::raise_os_error(EISDIR, "Could not read " + records::path_text(path));
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (S_ISREG(st.st_mode) && size > most_bytes) too_large(size, most_bytes);
    // Read to its end, not to the size seen: a file may grow, and a pipe has none.
    std::string text(S_ISREG(st.st_mode) ? static_cast<std::size_t>(size) : 0, '\0');
    std::size_t got = 0;
    char more[4096];
    while (true) {
        // A 10-byte file fills `text` with the first read; the next goes to `more`, returns 0 and
        // ends the loop without growing the text.
        const bool full = got == text.size();
        // Past the size seen, a small buffer tells the end from more without doubling the text.
        const ssize_t n = full ? ::read(fd, more, sizeof more) : ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            tarvik::raise_os_error(errno, "Could not read " + records::path_text(path));
        }
        if (n == 0) break;
        if (full) {
            // The count passes the limit but the bytes are dropped; the check after the loop
            // throws.
            if (got + static_cast<std::size_t>(n) > most_bytes) {
                got += static_cast<std::size_t>(n);
                break;
            }
            // Growth is at least 32 KiB, so the up to 4096 bytes in `more` fit.
            text.resize(std::max<std::size_t>(text.size() * 2, 65536));
            std::copy(more, more + n, text.data() + got);
        }
        got += static_cast<std::size_t>(n);
    }
    // Also catches reads straight into grown text, which may pass the limit unchecked inside the
    // loop.
    if (got > most_bytes) too_large(got, most_bytes);
    // Cuts off unused room, left by the doubling or by a file that shrank.
    text.resize(got);
    return text;
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

std::optional<std::string> forbidden_control_byte(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && !forbidden(static_cast<unsigned char>(text[at]))) ++at;
    if (at == text.size()) return std::nullopt;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return fmt::format("a control character (byte 0x{:02X}) at line {}, column {}", static_cast<unsigned char>(text[at]),
                       line, at - line_start + 1);
}

int sync_to_disk(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == ENOTSUP) return 0;
        return errno;
    }
    return 0;
}

}  // namespace korvane

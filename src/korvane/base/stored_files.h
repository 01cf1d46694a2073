#pragma once
// What a stored file (korvane.yaml, queue.yaml) must be before either process
// reads it: no larger than any real one grows, so a damaged or runaway file
// cannot freeze a start, and free of the control bytes YAML does not allow,
// since a YAML reader may take a raw NUL and the letter after it as an escape
// and so read a value differently from its bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// Far past what a real one holds: a configuration of a thousand saved
// profiles is a few megabytes, a queue of a thousand videos some twenty. A
// save that would pass its limit is refused, so no file is written that
// would not be read back.
inline constexpr std::uintmax_t most_config_file_bytes = std::uintmax_t{32} << 20;
inline constexpr std::uintmax_t most_queue_file_bytes = std::uintmax_t{256} << 20;
// A queue's videos, likewise: a day's work is some tens. Within the bytes, a
// file of tiny videos would hold hundreds of thousands, each a full record
// and a row once read; one of more is refused before they are built, and a
// save of more is refused as one past the bytes is.
inline constexpr std::size_t most_queued_videos = 10'000;

// A stored file past its limit; nothing of it was read.
struct StoredFileTooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file. One past `most_bytes` raises StoredFileTooLarge before any
// of it is read; file failures are tarvik::OSError kinds.
std::string read_stored_file(const std::filesystem::path& path, std::uintmax_t most_bytes);

// `text` without the UTF-8 byte-order mark it may start with.
std::string_view without_bom(std::string_view text);

// Where `text` holds a control byte that YAML does not allow (any below 0x20
// but tab, line feed and carriage return, and DEL), in words: "a control
// character (byte 0x00) at line 3, column 12". Nothing when it holds none.
std::optional<std::string> forbidden_control_byte(std::string_view text);

// fsync, again when interrupted: 0 once what `fd` holds is on disk, else the
// errno. A file system that cannot sync a folder counts as done, since the
// data itself is on disk by then.
int sync_to_disk(int fd);

}  // namespace korvane

#pragma once
// Replacing a stored file in one step: the new content goes to a locked
// temporary file in the same folder, is flushed to disk and renamed over the
// old file, so a crash, a full disk or a power cut leaves the old file or the
// new one, never a part of either. The configuration, the queue, the JSON
// files and the log cleaning all write through it; the copies kept of files
// that cannot be read are made the same way.

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane {

// Writes `content` to `path` that way. A file that holds `content` already is
// left as it is. Temporaries of earlier saves that were killed before their
// rename are removed; those of saves still running stay. Failures are
// tarvik::OSError kinds, and the old file is then whole.
void write_file_replacing(const std::filesystem::path& path, std::string_view content);
// What write_file_replacing does when the file holds its content already,
// for a writer that has found so itself: the abandoned temporaries go.
void keep_file_unchanged(const std::filesystem::path& path);

// Keeps what `file` holds beside it, under the first of "<name>.bad",
// "<name>.2.bad", "<name>.3.bad", ... that does not exist yet, so a copy kept
// earlier is never replaced; returns that name. Where the file system has
// hard links the copy appears whole or not at all; without them an empty file
// claims the name first and the whole copy is renamed over it, so until then
// (or after a crash in between) the name shows an empty file. Failures are
// tarvik::OSError kinds.
std::filesystem::path keep_copy(const std::filesystem::path& file);


// keep_copy with the log told either way, `what` naming the file ("the queue
// file that could not be read"); the copy's name, or nothing when none could be made.
std::optional<std::filesystem::path> keep_copy_logged(const std::filesystem::path& file, std::string_view what);

}  // namespace korvane

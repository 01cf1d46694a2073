#pragma once
// The queue file: the queued videos survive a restart in queue.yaml, one YAML
// map with the single key "queue" holding every video record in queue order.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/models/config.h"
#include "korvane/models/video.h"

namespace korvane {

// Writes `queue` to `queue_file` through a temporary file in the same folder,
// so the old file stays whole when the write fails; the failure is logged and
// passed on. With a work folder (the configuration's `work_path`), each
// video's HDR10+ metadata file and cover images are first copied into its
// "queue_extras" and "covers" folders under random names, and the stored copy
// of the video names the copies, in its fields and in its command lines. A
// file that already lies in those folders is named as it stands, and an
// original this process has copied before, unchanged since, names that copy,
// so saving the same queue again adds no copies. The videos themselves are
// left as they are. A queue that its reader would refuse (more videos than
// most_queued_videos, a text past most_queue_file_bytes) is not written, and
// the failure's warning lists its first videos and their count, not all. A
// file that holds the text already is left as it is.
void save_queue(const std::vector<Video>& queue, const std::filesystem::path& queue_file,
                const std::optional<std::filesystem::path>& work_folder = std::nullopt);
void save_queue(const std::vector<std::shared_ptr<Video>>& queue, const std::filesystem::path& queue_file,
                const std::optional<std::filesystem::path>& work_folder = std::nullopt);

// The same with the configuration record (none skips the copies).
void save_queue(const std::vector<std::shared_ptr<Video>>& queue, const std::filesystem::path& queue_file,
                const std::shared_ptr<Config>& config);

// What became of a queue file that gave no queue.
struct UnreadableQueue {
    std::string reason;                            // what is wrong with it
    std::optional<std::filesystem::path> kept_as;  // where what it held is kept; none when no copy could be made
};

// The videos of the file, in file order. Empty when the file does not exist,
// and when it cannot be read as YAML, was cut short (empty, or not ending
// with a line end) or is larger than any real queue, in bytes or in videos,
// which are then refused before any is built (logged). A file that
// was there but gave no queue, for that reason or because its records do
// not load (no "queue" key, an unknown encoder name, a value that does not
// fit: those failures are passed on), is first copied beside itself as
// "<name>.bad" (or "<name>.2.bad", ... when that exists: an older copy is
// never replaced), so that the next save cannot destroy it; the log names
// the copy, and so does `unreadable`, where given, before the list is
// returned or the failure passed on. A file whose videos hold keys that their
// records drop, so that the next save would lose them, is copied the same
// way (logged) and its videos returned.
std::vector<Video> get_queue(const std::filesystem::path& queue_file,
                             std::optional<UnreadableQueue>* unreadable = nullptr);

// Removes every file of the work folder's "covers" and "queue_extras" that
// the queue file does not name (all of them when there is no queue file);
// the queue file itself always stays. A queue file that cannot be read keeps
// every copy (logged). Returns how many files were removed. The main window
// calls it when it closes in full.
std::size_t remove_unnamed_recovery_copies(const std::filesystem::path& queue_file,
                                           const std::filesystem::path& work_folder);

// In one dumped video, replaces every occurrence of `old_path` in each command
// line by `new_path`; a line without it is logged and kept as it is.
void update_conversion_command(ordered_json& video, const std::string& old_path, const std::string& new_path);

}  // namespace korvane

#pragma once
// What comes back of a stored queue: which videos, each as it stands, and
// what becomes of the worker's journal of replies beside the queue file
// (worker/outcome_journal.h): folded in and removed, kept aside, or left
// where it is. A file that cannot be used is never dropped unseen: a copy is
// kept beside it, the log names it and the user is told.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvane/models/video.h"
#include "korvane/storage/kv_queue.h"

namespace korvane {

// What the user is to hear about the stored queue or the journal: the text
// (translated) and the reason behind it, when there is one.
struct RecoveryNotice {
    std::string text;
    std::string details;
    bool operator==(const RecoveryNotice&) const = default;
};
using RecoveryTell = std::function<void(const RecoveryNotice&)>;

// One recovery of a stored queue: `read`, then `written` once the queue file
// holds what came back, or `failed` when any step failed.
class QueueRecovery {
public:
    // `journal` is the journal that belongs to `queue_file` (the start's; a
    // queue file the user picks has none). Each notice goes to `tell` as it
    // arises.
    QueueRecovery(std::filesystem::path queue_file, std::optional<std::filesystem::path> journal, RecoveryTell tell);

    // The stored videos, the journal's replies folded in first, each as it
    // stands and none running; none at all when nothing is left to do. A
    // queue file that gave no queue is told of; its journal is kept aside
    // with it. A failure to rebuild the stored queue is passed on.
    std::vector<Video> read();
    // The queue file holds all that was read: the journal names nothing it
    // lacks and goes, unless no copy of an unreadable one could be made.
    void written() const;
    // Called inside the handler of a failure of the recovery: a journal
    // whose queue file gave no queue is kept, as the queue is; logged, and
    // the user told where the queue's copy is.
    void failed() const;

private:
    std::filesystem::path queue_file_;
    std::optional<std::filesystem::path> journal_;
    RecoveryTell tell_;
    std::optional<UnreadableQueue> unreadable_;
    bool journal_may_go_ = false;
};

// Removes the journal; a failure is logged, and the next start folds it
// again, which changes nothing.
void drop_journal(const std::filesystem::path& journal);

}  // namespace korvane

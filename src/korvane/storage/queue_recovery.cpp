#include "korvane/storage/queue_recovery.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/storage/file_replacing.h"
#include "korvane/worker/outcome_journal.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The user hears of a queue file that gave no queue, and where it is kept.
void tell_unreadable(const RecoveryTell& tell, const UnreadableQueue& unreadable) {
    if (!unreadable.kept_as) return;
    tell({t("The saved queue could not be read. It is kept unchanged as:") + "\n" +
              records::path_text(*unreadable.kept_as),
          unreadable.reason});
}

// A journal that cannot be folded is kept beside itself before it goes; the
// copy's name, or nothing when no copy could be made (logged).
std::optional<fs::path> keep_journal(const RecoveryTell& tell, const fs::path& journal) {
    std::error_code ec;
    if (!fs::is_regular_file(journal, ec)) {
        log().error("The journal of the worker's replies, " + records::path_text(journal) +
                    ", is not a plain file; it is left as it is");
        // The worker cannot record any command's end there either: said now, not only in each append's log line.
        tell({t("The record of the conversions that end while no window is open is not a plain file, so "
                "none can be recorded until it is moved away:") +
                  "\n" + records::path_text(journal),
              {}});
        return std::nullopt;
    }
    return keep_copy_logged(journal, "journal of the worker's replies");
}

// The replies the last run's worker journalled, folded into the stored queue:
// those no window heard set their videos as they really stand. A journal
// that cannot be read is kept aside and the user told; so is one whose queue
// file gave no queue, since its replies belong to that queue. False when the
// journal must stay where it is, since no copy of it could be made.
bool fold_journal(const RecoveryTell& tell, std::vector<Video>& stored, const fs::path& journal,
                  bool queue_unreadable) {
    JournalRead read = read_outcomes(journal);
    if (read.unreadable) {
        log().error("Could not read the journal of the worker's replies: " + *read.unreadable);
        const auto copy = keep_journal(tell, journal);
        if (copy)
            tell({t("The record of the conversions that ended while no window was open could not be read. "
                    "It is kept unchanged as:") +
                      "\n" + records::path_text(*copy),
                  *read.unreadable});
        return copy.has_value();
    }
    if (read.outcomes.empty()) return true;
    if (queue_unreadable) return keep_journal(tell, journal).has_value();
    const std::size_t applied = fold_outcomes(stored, read.outcomes);
    log().info(fmt::format("{} of the {} replies in the journal of the worker were not in the queue file yet",
                           applied, read.outcomes.size()));
    return true;
}

}  // namespace

QueueRecovery::QueueRecovery(fs::path queue_file, std::optional<fs::path> journal, RecoveryTell tell)
    : queue_file_(std::move(queue_file)), journal_(std::move(journal)), tell_(std::move(tell)) {}

std::vector<Video> QueueRecovery::read() {
    std::vector<Video> stored = get_queue(queue_file_, &unreadable_);
    if (unreadable_) tell_unreadable(tell_, *unreadable_);
    journal_may_go_ = journal_ && fold_journal(tell_, stored, *journal_, unreadable_.has_value());
    // Each video comes back as it stands: the finished ones shown as
    // finished beside the rest, a failed or cancelled one as such, and
    // one cut off in its middle ready at the command it had not finished,
    // so a queue cut short by a crash loses none of its work. A queue
    // with nothing left to do comes back empty.
    bool unfinished = false;
    for (auto& video : stored) {
        video.status.running = false;
        if (!video.status.complete) unfinished = true;
    }
    if (!unfinished) stored.clear();
    return stored;
}

void QueueRecovery::written() const {
    if (journal_may_go_) drop_journal(*journal_);
}

void QueueRecovery::failed() const {
    // A journal whose queue did not load is kept, as the queue is.
    if (journal_ && unreadable_) {
        std::error_code ec;
        if (fs::exists(*journal_, ec)) keep_journal(tell_, *journal_);
    }
    if (unreadable_ && unreadable_->kept_as) {
        log().exception("Could not load queue as it is outdated or malformed; it is kept as " +
                        records::path_text(*unreadable_->kept_as) + " and the queue starts without it");
        tell_unreadable(tell_, *unreadable_);
    } else {
        log().exception("Could not load queue as it is outdated or malformed");
    }
}

void drop_journal(const fs::path& journal) {
    std::error_code ec;
    if (!fs::remove(journal, ec) && ec)
        log().warning("Could not remove the journal of the worker's replies, " + records::path_text(journal) + ": " +
                      ec.message());
}

}  // namespace korvane

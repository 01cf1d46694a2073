#pragma once
// The worker's own record of the commands it ended. Only the window writes
// the queue file, and only for replies it hears: a command that ends after
// the window has gone (closed alone, or killed) would come back at the next
// start as never run. So each outcome is also appended to a journal beside
// the queue file, on disk before its reply is sent. The next start folds the
// journal into the stored queue; the window removes it whenever the queue
// file it has written holds every outcome the journal could name.
//
// One line per outcome: the reply's word and its two identifiers as a JSON
// list of texts, ["complete", video, command], each text as the queues carry
// it (wire_text.h), so identifiers keep every byte. The journal is a stored file
// and is read as carefully as the others: size limit, no control bytes, no
// line cut short.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korvane/models/video.h"
#include "korvane/worker/protocol.h"

namespace korvane {

// Past what any run leaves unheard: one line is under a hundred bytes, and the
// window removes the journal at each reply it records.
inline constexpr std::uintmax_t most_journal_bytes = std::uintmax_t{1} << 20;

// "queue.journal" beside "queue.yaml".
std::filesystem::path outcome_journal_file(const std::filesystem::path& queue_file);

// Appends the outcome ("complete", "error" or "cancelled" with its video and
// command identifiers; error lines are not kept) and syncs it to disk, the
// journal's folder too when the journal is new. Failures are tarvik::OSError kinds.
void append_outcome(const std::filesystem::path& journal, const Response& outcome);

struct JournalRead {
    std::vector<Response> outcomes;        // in the order they were written
    std::optional<std::string> unreadable;  // why the journal cannot be used; then `outcomes` is empty
};

// The journal's outcomes; none when it does not exist. A journal past its
// size limit, with a control byte, a line that is not an outcome, or a last
// line without its line end is unreadable as a whole.
JournalRead read_outcomes(const std::filesystem::path& journal);

// Applies each outcome in turn to the queued video it names, when it is about
// that video's next command and the video is neither complete nor failed nor
// cancelled: "complete" moves it to its following command, or makes it
// complete after its last one; "error" makes it failed; "cancelled"
// cancelled. Any other outcome (a video no longer queued, a command already
// counted) is one the queue file holds already and is skipped. A video's
// outcomes must follow each other as the worker writes them, each naming the
// command after the one the "complete" before it named; from the first that
// does not (a damaged or edited journal), none of that video's is applied.
// So folding a journal twice changes nothing, whatever its order. Returns
// how many were applied.
std::size_t fold_outcomes(std::vector<Video>& queue, const std::vector<Response>& outcomes);

}  // namespace korvane

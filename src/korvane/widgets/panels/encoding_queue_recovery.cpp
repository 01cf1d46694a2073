// The queue tab's recovery: the stored queue at the start, with the
// worker's journal of replies, and a queue file the user picks or saves to.
#include <QDir>

#include <system_error>
#include <utility>

#include "korvane/base/language.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/queue_recovery.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/panels/encoding_queue_parts.h"
#include "korvane/worker/outcome_journal.h"

namespace korvane {

namespace fs = std::filesystem;
using namespace queue_tab;

namespace {

constexpr const char* queue_filter = "Korvane Queue File (*.yaml)";

}  // namespace

void EncodingQueue::load_stored_queue() {
    // A state record without folders (the self-test) has no queue file.
    if (!app.korvane.queue_path.empty()) queue_startup_check(app.korvane.queue_path);
}

bool EncodingQueue::queue_startup_check(const fs::path& queue_file, bool manual) {
    // The worker's journal belongs to the queue file of the start, not to one the user picks.
    QueueRecovery recovery(queue_file,
                           manual ? std::nullopt : std::optional<fs::path>(outcome_journal_file(queue_file)),
                           [](const RecoveryNotice& notice) {
                               error_message(notice.text, notice.details, false, t("Recover Queue Items"));
                           });
    try {
        std::vector<std::shared_ptr<Video>> left;
        for (auto& video : recovery.read()) left.push_back(std::make_shared<Video>(std::move(video)));
        if (manual) {
            app.korvane.conversion_list = std::move(left);
        } else if (!left.empty() &&
                   yes_no_message(t("Not all items in the queue were completed") + "\n" +
                                      t("Would you like to keep them in the queue?"),
                                  "Recover Queue Items")
                       .value_or(false)) {
            app.korvane.conversion_list = std::move(left);
        }
        {
            // Written once, below, where a failure counts as the check's own.
            hold_writes_ = true;
            struct Release {
                bool& flag;
                ~Release() { flag = false; }
            } release{hold_writes_};
            new_source();
        }
        try {
            save_queue(app.korvane.conversion_list, app.korvane.queue_path, config_of(app));
            unsaved_told_.reset();
        } catch (const std::exception& e) {
            tell_unsaved(e.what());
            throw;
        }
        recovery.written();
        return true;
    } catch (const std::exception&) {
        recovery.failed();
        return false;
    }
}

void EncodingQueue::manually_save_queue() {
    const auto chosen = dialog_service().choose_paths({.kind = FileRequest::Kind::SaveFile,
                                                        .parent = this,
                                                        .caption = "Save Queue",
                                                        .dir = QDir::homePath().toStdString(),
                                                        .filter = queue_filter,
                                                        .suffix = ".yaml"});
    if (chosen.empty() || chosen.front().empty()) return;
    try {
        save_queue(app.korvane.conversion_list, chosen.front(), config_of(app));
    } catch (const std::exception& e) {
        // Logged by save_queue; the user asked for this file, so is told each time.
        error_message(t("The queue could not be saved to") + " " + chosen.front().string(), e.what());
        return;
    }
    message(t("Queue saved to") + " " + chosen.front().string());
}

void EncodingQueue::manually_load_queue() {
    // Replacing the queue would drop the running video, and with it the
    // replies that carry the run on; like removing and clearing, it waits.
    auto refused = [this] {
        if (!app.korvane.currently_encoding) return false;
        error_message(t("A queue cannot be loaded while a video is encoding"));
        return true;
    };
    if (refused()) return;
    const auto chosen = dialog_service().choose_paths({.kind = FileRequest::Kind::OpenFile,
                                                        .parent = this,
                                                        .caption = "Load Queue",
                                                        .dir = QDir::homePath().toStdString(),
                                                        .filter = queue_filter});
    if (chosen.empty() || chosen.front().empty()) return;
    const fs::path file = chosen.front();
    bool proceed = true;
    if (!app.korvane.conversion_list.empty())
        proceed = yes_no_message(t("This will remove all items in the queue currently") + "\n" +
                                     t("It will update it with the contents of") + ":\n\n " + file.string() +
                                     "\n\n" + t("Are you sure you want to proceed?"),
                                 "Overwrite existing queue?")
                      .value_or(false);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        error_message(t("That file doesn't exist"));
        return;
    }
    // A run may have started behind the dialogs.
    if (proceed && !refused()) queue_startup_check(file, true);
}

}  // namespace korvane

#include "korvane/widgets/panels/encoding_queue.h"

#include <QCheckBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <memory>

#include "korvane/app/language.h"
#include "korvane/models/exceptions.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main_page.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

EncodingQueue::EncodingQueue(VideoOptions* container, KorvaneApp& app)
    : QWidget(container), main_(container->main), app_(app) {
    auto* layout = new QVBoxLayout(this);
    rows = new QListWidget(this);
    layout->addWidget(rows);
    ignore_errors_box = new QCheckBox(QString::fromStdString(t("Ignore Errors")), this);
    ignore_errors_box->hide();
    // A state record without folders (the self-test) has no queue file.
    if (!app_.korvane.queue_path.empty()) recover(app_.korvane.queue_path);
}

bool EncodingQueue::recover(const fs::path& file) {
    try {
        std::vector<Video> stored = get_queue(file);
        std::vector<std::shared_ptr<Video>> left;
        for (auto& video : stored) {
            if (video.status.complete) continue;
            video.status.clear();
            left.push_back(std::make_shared<Video>(std::move(video)));
        }
        if (!left.empty() &&
            yes_no_message(t("Not all items in the queue were completed") + "\n" +
                               t("Would you like to keep them in the queue?"),
                           "Recover Queue Items")
                .value_or(false))
            app_.korvane.conversion_list = std::move(left);
        new_source();
        save();
        return true;
    } catch (const std::exception&) {
        tarvik::logging::get_logger("korvane").exception(
            "Could not load queue as it is outdated or malformed. Deleting for safety.");
        return false;
    }
}

void EncodingQueue::new_source() {
    rows->clear();
    int number = 1;
    for (const auto& video : app_.korvane.conversion_list) {
        std::string text = std::to_string(number++) + ". " + video->source.filename().string();
        if (const auto& out = video->video_settings.output_path) text += "  ->  " + out->string();
        if (video->status.complete) text += "  (" + t("complete") + ")";
        else if (video->status.error) text += "  (" + t("error") + ")";
        else if (video->status.cancelled) text += "  (" + t("cancelled") + ")";
        else if (video->status.running) text += "  (" + t("running") + ")";
        new QListWidgetItem(QString::fromStdString(text), rows);
    }
}

bool EncodingQueue::ignore_errors() const { return ignore_errors_box->isChecked(); }

bool EncodingQueue::add_to_queue() {
    if (!main_.encoding_checks() || !main_.build_commands()) return false;
    const auto& video = app_.korvane.current_video;
    if (!video) return false;
    const std::string output = main_.output_video();
    for (const auto& queued : app_.korvane.conversion_list)
        if (!queued->status.complete && queued->video_settings.output_path &&
            queued->video_settings.output_path->string() == output)
            throw KorvaneInternalException(output + " " + t("out file is already in queue"));
    app_.korvane.conversion_list.push_back(std::make_shared<Video>(*video));
    new_source();
    save();
    return true;
}

void EncodingQueue::save() {
    if (app_.korvane.queue_path.empty()) return;
    save_queue(app_.korvane.conversion_list, app_.korvane.queue_path, app_.korvane.config);
}

}  // namespace korvane

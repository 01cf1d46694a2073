#include "korvane/widgets/panels/encoding_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "korvane/base/language.h"
#include "korvane/base/path_texts.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/platform/keep_awake.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/queue_recovery.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/panels/encoding_queue_parts.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/outcome_journal.h"
#include "korvane/worker/protocol.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;
using namespace queue_tab;

std::shared_ptr<Config> queue_tab::config_of(KorvaneApp& app) { return app.korvane.config; }

EncodingQueue::EncodingQueue(VideoOptions* container, QWidget* parent, KorvaneApp& app)
    : EncodingQueue(container, parent, app, build_top_row(app)) {}

EncodingQueue::EncodingQueue(VideoOptions* container, QWidget* parent, KorvaneApp& app, TopRow row)
    : VaneList(app.korvane, parent, "Queue", row.layout, container->list_hooks()),
      app(app),
      main(container->main),
      load_queue_button(row.load),
      save_queue_button(row.save),
      priority_widget(row.priority),
      after_done_combo(row.after_done),
      ignore_errors_box(row.ignore_errors),
      pause_encode(row.pause_encode),
      pause_queue(row.pause_queue),
      clear_queue(row.clear),
      after_done_(default_start(app), after_done_folder(app)) {
    setStyleSheet(flat_sheet);
    fill_after_done_combo();
    // Rows are built as they come into view.
    scroll_area->viewport()->installEventFilter(this);
    connect(scroll_area->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { guarded("build_rows_in_view", [this] { build_rows_in_view(); }); });
    connect(load_queue_button, &QPushButton::clicked, this,
            [this] { guarded("manually_load_queue", [this] { manually_load_queue(); }); });
    connect(save_queue_button, &QPushButton::clicked, this,
            [this] { guarded("manually_save_queue", [this] { manually_save_queue(); }); });
    connect(priority_widget, &QComboBox::currentIndexChanged, this,
            [this] { guarded("set_priority", [this] { set_priority(); }); });
    connect(after_done_combo, &QComboBox::currentIndexChanged, this,
            [this] { guarded("set_after_done", [this] { set_after_done(); }); });
    connect(pause_encode, &QPushButton::clicked, this,
            [this] { guarded("pause_resume_encode", [this] { pause_resume_encode(); }); });
    connect(pause_queue, &QPushButton::clicked, this,
            [this] { guarded("pause_resume_queue", [this] { pause_resume_queue(); }); });
    connect(clear_queue, &QPushButton::clicked, this,
            [this] { guarded("clear_complete", [this] { clear_complete(); }); });
}

std::string EncodingQueue::theme() const { return theme_of(app); }

bool EncodingQueue::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_area->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        guarded("build_rows_in_view", [this] { build_rows_in_view(); });
    return VaneList::eventFilter(watched, event);
}

void EncodingQueue::build_rows_in_view() {
    if (tracks.empty() || !inner_layout) return;
    // Rows of a fixed height, one spacing apart: a row's place follows from its index.
    constexpr int first_screen = 12;
    const int pitch = row_height + std::max(0, inner_layout->spacing());
    const int top = scroll_area->verticalScrollBar()->value() - inner_layout->contentsMargins().top();
    const int page = std::max(scroll_area->viewport()->height(), 1);
    // A page above and below as well, so scrolling finds them built.
    const int count = static_cast<int>(tracks.size());
    const int from = std::clamp((top - page) / pitch, 0, count);
    const int to = std::clamp((top + 2 * page) / pitch + 1, 0, count);
    std::vector<EncodeItem*> due;
    const auto all = rows<EncodeItem>();
    for (int i = 0; i < count; ++i)
        if ((i < first_screen || (i >= from && i < to)) && !all[static_cast<std::size_t>(i)]->built())
            due.push_back(all[static_cast<std::size_t>(i)]);
    if (due.empty()) return;
    // One layout pass for them all, not one per row as each is shown.
    inner_layout->setEnabled(false);
    struct Resume {
        QLayout* layout;
        ~Resume() {
            layout->setEnabled(true);
            layout->activate();
        }
    } resume{inner_layout};
    for (EncodeItem* row : due) row->build();
}

bool EncodingQueue::ignore_errors() const { return ignore_errors_box->isChecked(); }

std::shared_ptr<Video> EncodingQueue::find(const std::string& uuid) const {
    for (const auto& video : app.korvane.conversion_list)
        if (video && video->uuid == uuid) return video;
    return nullptr;
}

bool EncodingQueue::save() {
    if (app.korvane.queue_path.empty() || hold_writes_) return false;
    try {
        save_queue(app.korvane.conversion_list, app.korvane.queue_path, config_of(app));
        unsaved_told_.reset();
        return true;
    } catch (const std::exception& e) {
        // save_queue has logged why; the queue in memory stays as it is.
        tell_unsaved(e.what());
        return false;
    }
}

void EncodingQueue::tell_unsaved(const std::string& reason) {
    // Saves come at every change and every reply of a run: a failure the user
    // has heard of is not told again until a save succeeds or the reason changes.
    if (unsaved_told_ == reason) return;
    unsaved_told_ = reason;
    error_message(t("The queue could not be saved:"), reason);
}

void EncodingQueue::save_reply() {
    // The worker has journalled this reply and sends nothing more before the
    // next request: once the file holds the reply, the journal names nothing
    // the file lacks.
    if (save()) drop_journal(outcome_journal_file(app.korvane.queue_path));
}

bool EncodingQueue::add_to_queue() {
    if (!main.encoding_checks()) return false;
    if (!main.build_commands()) return false;
    const auto& video = app.korvane.current_video;
    if (!video) return false;
    const fs::path output = main.output_video();
    for (const auto& queued : app.korvane.conversion_list) {
        if (!queued || queued->status.complete || !queued->video_settings.output_path) continue;
        if (same_file(*queued->video_settings.output_path, output, platform_))
            throw KorvaneInternalException(queued->video_settings.output_path->string() + " " +
                                           t("out file is already in queue"));
    }
    app.korvane.conversion_list.push_back(std::make_shared<Video>(*video));
    new_source();
    save();
    return true;
}

void EncodingQueue::new_source() {
    // The list is hidden as one while its rows change. The old rows go, from
    // the last to the first, once the handler that may have asked for this
    // has returned; the new ones take their places in the same inner widget.
    QWidget* shown = inner_widget && !inner_widget->isHidden() ? inner_widget : nullptr;
    if (shown) shown->hide();
    remove_all(true);
    // Built and laid out in one go, painted once at the end.
    setUpdatesEnabled(false);
    struct Resume {
        QWidget* list;
        QWidget* inner;
        ~Resume() {
            if (inner) inner->show();
            list->setUpdatesEnabled(true);
        }
    } resume{this, shown};
    reuse_inner_widget();
    int number = 1;
    for (const auto& video : app.korvane.conversion_list)
        if (video) tracks.push_back(new EncodeItem(this, video, number++));
    // During a run the rows are rebuilt only to show each video's state (at
    // every start, reply and end); their order cannot have changed, so the
    // run's rebuild lays them out and sizes the list without a reorder, which
    // would write the queue in the middle of the run.
    _new_source(!app.korvane.currently_encoding);
    // A reorder has built the rows in view; the run's rebuild has not.
    build_rows_in_view();
}

void EncodingQueue::reorder(bool update, int height) {
    if (app.korvane.currently_encoding) {
        log().warning("Reorder queue called while encoding");
        return;
    }
    VaneList::reorder(update, height);
    // The queue follows the rows: this is how a move reaches it.
    std::unordered_map<std::string_view, std::shared_ptr<Video>> queued;
    for (const auto& video : app.korvane.conversion_list)
        if (video) queued.try_emplace(video->uuid, video);
    std::vector<std::shared_ptr<Video>> ordered;
    ordered.reserve(tracks.size());
    for (EncodeItem* row : rows<EncodeItem>()) {
        const auto it = queued.find(row->video->uuid);
        ordered.push_back(it != queued.end() ? it->second : std::make_shared<Video>(*row->video));
    }
    app.korvane.conversion_list = std::move(ordered);
    for (EncodeItem* row : rows<EncodeItem>()) row->update_arrows();
    // A move can bring rows into view that were not built yet.
    build_rows_in_view();
    save();
}

void EncodingQueue::move_up(ListRow* row) {
    if (app.korvane.currently_encoding) return;
    VaneList::move_up(row);
}

void EncodingQueue::move_down(ListRow* row) {
    if (app.korvane.currently_encoding) return;
    VaneList::move_down(row);
}

void EncodingQueue::remove_item(const std::string& uuid, bool part_of_clear) {
    if (app.korvane.currently_encoding) return;
    auto& list = app.korvane.conversion_list;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& v) { return v && v->uuid == uuid; });
    if (it == list.end()) {
        log().error("No matching video found to remove from queue");
        return;
    }
    list.erase(it);
    if (!part_of_clear) new_source();
    save();
}

void EncodingQueue::clear_complete() {
    std::vector<std::string> done;
    for (EncodeItem* row : rows<EncodeItem>())
        if (row->video->status.complete) done.push_back(row->video->uuid);
    for (const auto& uuid : done) remove_item(uuid, true);
    new_source();
}

void EncodingQueue::reload_from_queue(const Video& video) {
    try {
        main.reload_video_from_queue(std::make_shared<Video>(video));
    } catch (const KorvaneInternalException&) {
        // The main window has said why.
        return;
    }
    remove_item(video.uuid);
}

void EncodingQueue::retry_video(const std::string& uuid) {
    const auto video = find(uuid);
    if (!video) {
        log().error("Can't find video " + uuid + " in queue to update its status");
        return;
    }
    video->status.clear();
    new_source();
}

void EncodingQueue::pause_resume_queue() {
    Korvane& k = app.korvane;
    if (!k.conversion_paused) {
        pause_queue->setText(q(t("Resume Queue")));
        pause_queue->setIcon(themed("play", theme()));
        k.conversion_paused = true;
        return;
    }
    pause_queue->setText(q(t("Pause Queue")));
    pause_queue->setIcon(themed("rezu-pause", theme()));
    const bool sent = main.send_next_video();
    log().debug(std::string("queue resumed, will I send next? ") + (sent ? "True" : "False"));
    k.conversion_paused = false;
}

void EncodingQueue::pause_resume_encode() {
    auto* style = QApplication::style();
    if (!encode_paused) {
        // Only a running command can be paused, and the worker starts every
        // command unpaused: a pause asked for with none running would be
        // shown and never be there.
        if (!app.korvane.currently_encoding) {
            log().info("Pause Encode pressed with no encode running; nothing to pause");
            return;
        }
        const bool go =
            yes_no_message(t("WARNING: This feature is not provided by the encoder software directly") + "<br><br>" +
                               t("It is NOT supported by VCE or NVENC encoders, it will break the encoding") +
                               "<br><br>" + t("Are you sure you want to continue?"),
                           "Pause Warning")
                .value_or(false);
        // The run may have ended while the question was open.
        if (!go || !app.korvane.currently_encoding) return;
        prevent_sleep_mode();
        pause_encode->setText(q(t("Resume Encode")));
        pause_encode->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
        if (app.korvane.worker_queue) app.korvane.worker_queue->put({std::string(protocol::pause_encode)});
        encode_paused = true;
        return;
    }
    prevent_sleep_mode();
    reset_pause_encode();
    if (app.korvane.worker_queue) app.korvane.worker_queue->put({std::string(protocol::resume_encode)});
}

void EncodingQueue::reset_pause_encode() {
    // The face it starts with: the theme's icon, as Pause Queue keeps its own.
    pause_encode->setText(q(t("Pause Encode")));
    pause_encode->setIcon(themed("rezu-pause", theme()));
    encode_paused = false;
}

void EncodingQueue::drop_stale_pause() {
    if (encode_paused) reset_pause_encode();
}

void EncodingQueue::set_priority() {
    if (app.korvane.worker_queue)
        app.korvane.worker_queue->put({std::string(protocol::priority), priority_widget->currentText().toStdString()});
}

}  // namespace korvane

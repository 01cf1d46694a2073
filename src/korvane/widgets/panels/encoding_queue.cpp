#include "korvane/widgets/panels/encoding_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "korvane/base/environment.h"
#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/platform/keep_awake.h"
#include "korvane/storage/file_replacing.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/elided.h"
#include "korvane/widgets/common/flow_row.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main_page.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/outcome_journal.h"
#include "korvane/worker/protocol.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

tarvik::logging::Logger& log() { return tarvik::logging::get_logger("korvane"); }

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* queue_filter = "Korvane Queue File (*.yaml)";
// Every row's fixed height, its stand-in's too.
constexpr int row_height = 60;
constexpr std::array<const char*, 6> priorities = {"Realtime", "High", "Above Normal", "Normal", "Below Normal", "Idle"};

// One icon per (name, theme), shared by every row: a long queue would
// otherwise load the same files thousands of times. GUI thread only.
QIcon themed(const std::string& name, const std::string& theme) {
    static std::map<std::pair<std::string, std::string>, QIcon> icons;
    const auto key = std::make_pair(name, theme);
    if (auto it = icons.find(key); it != icons.end()) return it->second;
    try {
        return icons.emplace(key, QIcon(q(get_icon(name, theme)))).first->second;
    } catch (const std::exception& e) {
        log().warning(e.what());
        return {};
    }
}

// The title's tooltip is the encoder settings as YAML, written out only when
// the tooltip is first asked for: dumping it for every row of a long queue is
// most of what building the rows would cost. The title is at least `least`
// wide and as wide as its name where the row has room; a name longer than
// the room ends in "…" where it is cut, and the tooltip then begins with
// the whole name.
class SettingsTitle : public QLabel {
public:
    // `video` is the row's own copy, which lives as long as the row's events do.
    SettingsTitle(const QString& text, const Video* video, QWidget* parent, int least)
        : QLabel(parent), full_(text), video_(video), least_(least) {
        setProperty(elides_text, true);
        setMinimumWidth(least);
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
        fit();
    }

    QSize minimumSizeHint() const override { return {least_, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override {
        const int frame = width() - contentsRect().width();
        return {std::max(least_, fontMetrics().horizontalAdvance(full_) + frame), QLabel::sizeHint().height()};
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip && video_) {
            QString tip = text() == full_ ? QString() : full_;
            try {
                if (const auto& settings = video_->video_settings.video_encoder_settings)
                    tip += (tip.isEmpty() ? "" : "\n\n") + q(dump_yaml(settings->dump()));
            } catch (const std::exception& ex) {
                log().warning(ex.what());
            }
            setToolTip(tip);
            video_ = nullptr;
        }
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fit();
        return QLabel::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width())); }

    QString full_;
    const Video* video_;
    int least_;
};

// The rows' flat buttons take the flat look from one style sheet on the tab:
// a sheet of their own on each of thousands of buttons is what a long queue
// would spend its time on.
constexpr const char* flat_name = "queue_flat";
constexpr const char* flat_sheet =
    "QPushButton#queue_flat, QPushButton#queue_flat:hover, QPushButton#queue_flat:pressed {border-width: 0;} "
    "QPushButton#queue_flat:hover {border-bottom: 1px solid #aaa}";

QPushButton* flat_icon_button(const std::string& icon, const std::string& theme, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(flat_name);
    button->setIcon(themed(icon, theme));
    return button;
}

// The configuration's after-run scripts, read where they stand: a long list
// is not copied for each choice.
const TextMap& user_scripts(const KorvaneApp& app) {
    static const TextMap none;
    return app.korvane.config ? app.korvane.config->custom_after_run_scripts : none;
}

// The work folder the queue's copies of covers and HDR10+ files go to.
std::shared_ptr<Config> config_of(KorvaneApp& app) { return app.korvane.config; }

void drop_journal(const fs::path& journal) {
    std::error_code ec;
    if (!fs::remove(journal, ec) && ec)
        log().warning("Could not remove the journal of the worker's replies, " + records::path_text(journal) + ": " +
                      ec.message());
}

}  // namespace

std::string queue_status_text(const Video& video) {
    const Status& s = video.status;
    if (s.error) return t("Encoding errored");
    if (s.complete) return t("Encoding complete");
    if (s.running)
        return t("Encoding command") + " " + std::to_string(s.current_command + 1) + " " + t("of") + " " +
               std::to_string(video.video_settings.conversion_commands.size());
    if (s.cancelled) return t("Cancelled");
    return t("Ready to encode");
}

std::string queue_title(const Video& video) {
    const VideoSettings& s = video.video_settings;
    if (!s.video_title.empty()) return s.video_title;
    return s.output_path ? s.output_path->filename().string() : std::string();
}

bool same_output(const fs::path& a, const fs::path& b, tarvik::Platform p) {
    std::string x = a.lexically_normal().generic_string();
    std::string y = b.lexically_normal().generic_string();
    if (tarvik::is_windows(p)) {
        std::replace(x.begin(), x.end(), '\\', '/');
        std::replace(y.begin(), y.end(), '\\', '/');
        x = tarvik::text::lower_ascii(x);
        y = tarvik::text::lower_ascii(y);
    }
    return x == y;
}

// ---- a row ----------------------------------------------------------------------------------

namespace {

// Where a row stands in the list: a plain widget of the row's height that
// owns the row, and holds its frame once it is built. Until then it stays
// hidden, keeping its place: a long queue's rows are neither shown nor
// styled, and cost little to make and to drop, until they come into view.
class RowSlot : public QWidget {
public:
    RowSlot(QWidget* list, EncodeItem* row) : QWidget(list), row_(row) {
        setFixedHeight(row_height);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        hide();
    }
    ~RowSlot() override { delete row_; }

protected:
    // Styled when first shown, not at its making: most slots of a long queue never are.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::PolishRequest && isHidden()) return true;
        return QWidget::event(e);
    }

private:
    EncodeItem* row_;
};

// A row's grid always grows sideways (the stretch before its right-hand
// buttons); saying so spares every layout pass of a long queue asking each
// of its items.
class RowGrid : public QGridLayout {
public:
    using QGridLayout::QGridLayout;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
};

}  // namespace

EncodeItem::EncodeItem(EncodingQueue* queue, std::shared_ptr<const Video> queued, int position)
    : parent(queue), index(position), video(std::move(queued)), slot_(new RowSlot(queue->inner_widget, this)) {}

QWidget* EncodeItem::row_widget() { return slot_; }

void EncodeItem::update_arrows() {
    if (!built_) return;
    const auto& rows = parent->tracks;
    widgets.up_button->setEnabled(rows.empty() || rows.front() != this);
    widgets.down_button->setEnabled(rows.empty() || rows.back() != this);
}

void EncodeItem::build() {
    if (built_) return;
    built_ = true;
    video = std::make_shared<const Video>(*video);
    const std::string theme = parent->theme();
    // Built before it joins the window, so it is styled once, when shown.
    frame = new QTabWidget;
    frame->setObjectName("EncodeItem");
    frame->setFixedHeight(row_height);
    auto* grid = new RowGrid(frame);

    widgets.up_button = flat_icon_button("up-arrow", theme, frame);
    widgets.down_button = flat_icon_button("down-arrow", theme, frame);
    grid->addLayout(parent->move_column(*this, widgets.up_button, widgets.down_button), 0, 0);

    title = new SettingsTitle(q(queue_title(*video)), video.get(), frame, 300);
    grid->addWidget(title, 0, 1, 1, 3);

    const auto& settings = video->video_settings.video_encoder_settings;
    grid->addWidget(new QLabel(q(settings ? settings->name : std::string()), frame), 0, 4);
    const auto audio = std::count_if(video->audio_tracks.begin(), video->audio_tracks.end(),
                                     [](const AudioTrack& a) { return a.enabled; });
    const auto subtitles = std::count_if(video->subtitle_tracks.begin(), video->subtitle_tracks.end(),
                                         [](const SubtitleTrack& s) { return s.enabled; });
    grid->addWidget(new QLabel(q(t("Audio Tracks") + ": " + std::to_string(audio)), frame), 0, 5);
    grid->addWidget(new QLabel(q(t("Subtitles") + ": " + std::to_string(subtitles)), frame), 0, 6);
    status = new QLabel(q(queue_status_text(*video)), frame);
    grid->addWidget(status, 0, 7);

    const Status& s = video->status;
    if (s.complete && !s.error) {
        if (!get_bool_env("KV_DOCKERMODE")) {
            const fs::path output = video->video_settings.output_path.value_or(fs::path());
            auto link_button = [&](const std::string& translated) {
                auto* button = new QPushButton(q(translated), frame);
                button->setIcon(themed("play", theme));
                button->setIconSize(QSize(14, 14));
                button->setLayoutDirection(Qt::RightToLeft);
                button->setObjectName(flat_name);
                return button;
            };
            watch_button = link_button(t("Watch"));
            QObject::connect(watch_button, &QPushButton::clicked, frame, [output] {
                guarded("watch", [&] { QDesktopServices::openUrl(QUrl::fromLocalFile(q(output.string()))); });
            });
            open_button = link_button(t("Open Directory"));
            QObject::connect(open_button, &QPushButton::clicked, frame,
                             [output] { guarded("open_folder", [&] { open_folder(output.parent_path()); }); });
            grid->addWidget(watch_button, 0, 8);
            grid->addWidget(open_button, 0, 9);
        }
    } else if (s.cancelled) {
        widgets.retry_button = flat_icon_button("undo", theme, frame);
        widgets.retry_button->setFixedWidth(25);
        QObject::connect(widgets.retry_button, &QPushButton::clicked, frame,
                         [this] { guarded("retry_video", [this] { parent->retry_video(video->uuid); }); });
        grid->addWidget(widgets.retry_button, 0, 8);
    }

    auto* right = new QHBoxLayout;
    right->addStretch();
    widgets.reload_button = flat_icon_button("edit-box", theme, frame);
    widgets.cancel_button = flat_icon_button("black-x", theme, frame);
    for (auto* button : {widgets.reload_button, widgets.cancel_button}) {
        button->setFixedWidth(25);
        right->addWidget(button);
        if (s.running) button->hide();
    }
    QObject::connect(widgets.cancel_button, &QPushButton::clicked, frame,
                     [this] { guarded("remove_item", [this] { parent->remove_item(video->uuid); }); });
    QObject::connect(widgets.reload_button, &QPushButton::clicked, frame,
                     [this] { guarded("reload_from_queue", [this] { parent->reload_from_queue(*video); }); });
    grid->addLayout(right, 0, 10);
    update_arrows();

    // In its slot, which shows it from now on.
    auto* fill = new QVBoxLayout(slot_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(frame);
    slot_->show();
}

// ---- the tab --------------------------------------------------------------------------------

struct EncodingQueue::TopRow {
    QLayout* layout = nullptr;
    QPushButton* load = nullptr;
    QPushButton* save = nullptr;
    QComboBox* priority = nullptr;
    QComboBox* after_done = nullptr;
    QCheckBox* ignore_errors = nullptr;
    QPushButton* pause_encode = nullptr;
    QPushButton* pause_queue = nullptr;
    QPushButton* clear = nullptr;
};

namespace {

std::string theme_of(KorvaneApp& app) { return app.korvane.config ? app.korvane.config->theme : std::string(); }

fs::path after_done_folder(KorvaneApp& app) {
    return app.korvane.data_path.empty() ? after_done_path() : app.korvane.data_path / "after_done_logs";
}

AfterDoneStart default_start(KorvaneApp& app) {
    if (app.korvane.log_queue) return background_after_done(app.korvane.log_queue);
    return [](const std::string&, const fs::path&) { log().error("No log queue to run the after done action on"); };
}

}  // namespace

// Built before the list, which lays it out above its rows. The controls stand
// in groups on a row that wraps where a language's texts outgrow one line;
// each width given is the least its control gets.
EncodingQueue::TopRow EncodingQueue::build_top_row(KorvaneApp& app) {
    const std::string theme = theme_of(app);
    auto button = [&](const std::string& text, int width, const char* icon = nullptr, const char* tip = nullptr) {
        auto* b = new AtLeast<QPushButton>(width, Least::Width, q(t(text)));
        if (icon) b->setIcon(themed(icon, theme));
        if (tip) b->setToolTip(q(t(tip)));
        return b;
    };
    TopRow r;
    // Spaced a little closer than the style's 6 pixels: in English the row
    // keeps one line with both faces of the pause buttons' room held.
    constexpr int spacing = 4;
    auto* row = new FlowRow(nullptr, spacing);
    r.layout = row;
    auto group = [&](std::initializer_list<QWidget*> members) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(spacing);
        for (QWidget* w : members) line->addWidget(w);
        row->addWidget(box);
    };
    r.load = button("Load Queue", 110);
    r.save = button("Save Queue", 110);
    auto* priority_label = new AtLeast<QLabel>(55, Least::Width, q(t("Priority")));
    r.priority = new Combo;
    for (const char* level : priorities) r.priority->addItem(level);
    r.priority->setCurrentText("Normal");
    r.after_done = new Combo;
    r.after_done->setMaximumWidth(150);
    r.after_done->setToolTip("Run a command after conversion completes");
    r.ignore_errors = new AtLeast<QCheckBox>(150, Least::Width, q(t("Ignore Errors")));
    // Each pause button as wide as its wider face, so a toggle moves nothing.
    auto* pause_encode = button("Pause Encode", 130, "rezu-pause", "Pause / Resume the current command");
    pause_encode->also_fits({q(t("Pause Encode")), q(t("Resume Encode"))});
    auto* pause_queue = button("Pause Queue", 130, "rezu-pause",
                               "Wait for the current command to finish, and stop the next command from processing");
    pause_queue->also_fits({q(t("Pause Queue")), q(t("Resume Queue"))});
    r.pause_encode = pause_encode;
    r.pause_queue = pause_queue;
    r.clear = button("Clear Completed", 150, "rezu-clear-queue", "Remove completed tasks");
    for (auto [control, name] : {std::pair<QWidget*, const char*>{r.load, "load_queue"}, {r.save, "save_queue"},
                                 {r.priority, "priority"}, {r.after_done, "after_done"},
                                 {r.ignore_errors, "ignore_errors"}, {r.pause_encode, "pause_encode"},
                                 {r.pause_queue, "pause_queue"}, {r.clear, "clear_queue"}})
        control->setObjectName(name);
    group({new QLabel(q(t("Queue")))});
    group({r.load, r.save});
    group({priority_label, r.priority});
    group({new QLabel(q(t("After Conversion"))), r.after_done});
    group({r.ignore_errors, r.pause_encode, r.pause_queue, r.clear});
    return r;
}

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

void EncodingQueue::load_stored_queue() {
    // A state record without folders (the self-test) has no queue file.
    if (!app.korvane.queue_path.empty()) queue_startup_check(app.korvane.queue_path);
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

void EncodingQueue::use_after_done(AfterDoneStart start, tarvik::Platform p, fs::path folder) {
    platform_ = p;
    after_done_ = AfterDone(std::move(start), std::move(folder), p);
    fill_after_done_combo();
}

void EncodingQueue::fill_after_done_combo() {
    const QSignalBlocker quiet(after_done_combo);
    after_done_combo->clear();
    const TextMap& scripts = user_scripts(app);
    QStringList items;
    for (const auto& item : after_done_items(scripts, platform_)) items.append(q(item));
    // In one insertion: a long list of scripts would be announced item by item.
    after_done_combo->addItems(items);
    after_done_combo->setCurrentIndex(0);
    after_done_.set_after_done(no_after_done, scripts);
}

void EncodingQueue::set_after_done() {
    after_done_.set_after_done(after_done_combo->currentText().toStdString(), user_scripts(app));
}

void EncodingQueue::run_after_done() { after_done_.run_after_done(); }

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

namespace {

// The user hears of a queue file that gave no queue, and where it is kept.
void tell_unreadable(const UnreadableQueue& unreadable) {
    if (!unreadable.kept_as) return;
    error_message(t("The saved queue could not be read. It is kept unchanged as:") + "\n" +
                      records::path_text(*unreadable.kept_as),
                  unreadable.reason, false, t("Recover Queue Items"));
}

// A journal that cannot be folded is kept beside itself before it goes; the
// copy's name, or nothing when no copy could be made (logged).
std::optional<fs::path> keep_journal(const fs::path& journal) {
    std::error_code ec;
    if (!fs::is_regular_file(journal, ec)) {
        log().error("The journal of the worker's replies, " + records::path_text(journal) +
                    ", is not a plain file; it is left as it is");
        // The worker cannot record any command's end there either: said now, not only in each append's log line.
        error_message(t("The record of the conversions that end while no window is open is not a plain file, so "
                        "none can be recorded until it is moved away:") +
                          "\n" + records::path_text(journal),
                      {}, false, t("Recover Queue Items"));
        return std::nullopt;
    }
    return keep_copy_logged(journal, "journal of the worker's replies");
}

// The replies the last run's worker journalled, folded into the stored queue:
// those no window heard set their videos as they really stand. A journal
// that cannot be read is kept aside and the user told; so is one whose queue
// file gave no queue, since its replies belong to that queue. False when the
// journal must stay where it is, since no copy of it could be made.
bool fold_journal(std::vector<Video>& stored, const fs::path& journal, bool queue_unreadable) {
    JournalRead read = read_outcomes(journal);
    if (read.unreadable) {
        log().error("Could not read the journal of the worker's replies: " + *read.unreadable);
        const auto copy = keep_journal(journal);
        if (copy)
            error_message(t("The record of the conversions that ended while no window was open could not be read. "
                            "It is kept unchanged as:") +
                              "\n" + records::path_text(*copy),
                          *read.unreadable, false, t("Recover Queue Items"));
        return copy.has_value();
    }
    if (read.outcomes.empty()) return true;
    if (queue_unreadable) return keep_journal(journal).has_value();
    const std::size_t applied = fold_outcomes(stored, read.outcomes);
    log().info(fmt::format("{} of the {} replies in the journal of the worker were not in the queue file yet",
                           applied, read.outcomes.size()));
    return true;
}

}  // namespace

bool EncodingQueue::queue_startup_check(const fs::path& queue_file, bool manual) {
    std::optional<UnreadableQueue> unreadable;
    // The worker's journal belongs to the queue file of the start, not to one the user picks.
    const std::optional<fs::path> journal =
        manual ? std::nullopt : std::optional<fs::path>(outcome_journal_file(queue_file));
    try {
        std::vector<Video> stored = get_queue(queue_file, &unreadable);
        if (unreadable) tell_unreadable(*unreadable);
        const bool journal_may_go = journal && fold_journal(stored, *journal, unreadable.has_value());
        // Each video comes back as it stands: the finished ones shown as
        // finished beside the rest, a failed or cancelled one as such, and
        // one cut off in its middle ready at the command it had not finished,
        // so a queue cut short by a crash loses none of its work. A queue
        // with nothing left to do comes back empty.
        std::vector<std::shared_ptr<Video>> left;
        bool unfinished = false;
        for (auto& video : stored) {
            video.status.running = false;
            if (!video.status.complete) unfinished = true;
            left.push_back(std::make_shared<Video>(std::move(video)));
        }
        if (!unfinished) left.clear();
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
        if (journal_may_go) drop_journal(*journal);
        return true;
    } catch (const std::exception&) {
        // A journal whose queue did not load is kept, as the queue is.
        if (journal && unreadable) {
            std::error_code ec;
            if (fs::exists(*journal, ec)) keep_journal(*journal);
        }
        if (unreadable && unreadable->kept_as) {
            log().exception("Could not load queue as it is outdated or malformed; it is kept as " +
                            records::path_text(*unreadable->kept_as) + " and the queue starts without it");
            tell_unreadable(*unreadable);
        } else {
            log().exception("Could not load queue as it is outdated or malformed");
        }
        return false;
    }
}

bool EncodingQueue::add_to_queue() {
    if (!main.encoding_checks()) return false;
    if (!main.build_commands()) return false;
    const auto& video = app.korvane.current_video;
    if (!video) return false;
    const fs::path output = main.output_video();
    for (const auto& queued : app.korvane.conversion_list) {
        if (!queued || queued->status.complete || !queued->video_settings.output_path) continue;
        if (same_output(*queued->video_settings.output_path, output, platform_))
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
    while (!tracks.empty()) take_out(tracks.back());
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

/*
 * Binds rows to track records by position instead of by pointer: a row keeps only an index, and
 * track() looks the record up in the current video on each use. A concrete row's constructor calls
 * start_grid(), then adds its own widgets, then calls finish(), which lets page_update() through.
 * When a row is moved, the list swaps records and rows together and numbers the rows again, so
 * that each still edits its own record.
 */
#include "korvane/widgets/panels/track_rows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/models/tracks.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/video_options.h"
#include "korvane/widgets/windows/disposition.h"
#include "tarvik/log.h"

namespace korvane {

namespace {

std::vector<AudioTrack>& records_of(Video& video, const AudioTrack*) { return video.audio_tracks; }
std::vector<SubtitleTrack>& records_of(Video& video, const SubtitleTrack*) { return video.subtitle_tracks; }

}  // namespace

// ---- the row ------------------------------------------------------------------------------

TrackRow::TrackRow(KorvaneApp& app, TrackList* list, int position, TrackRowWidgets& parts, const char* object_name)
    : QTabWidget(nullptr), index(position), app_(app), list_(list), parts_(parts) {
    // parts_ refers to a member of the derived row that is not constructed yet, so nothing may be
    // written to it in this constructor body.
    setObjectName(object_name);
    setFixedHeight(60);
}

// Defined here, where Disposition is a complete type, which the unique_ptr needs to delete it.
TrackRow::~TrackRow() = default;

// A failing icon lookup is logged and leaves a plain button, so a missing icon does not stop the
// row from being built.
QPushButton* TrackRow::icon_button(const char* name) {
    auto* button = new QPushButton(this);
    try {
        const std::string theme = app_.korvane.config ? app_.korvane.config->theme : std::string();
        button->setIcon(QIcon(q(get_icon(name, theme))));
    } catch (const std::exception& e) {
        tarvik::logging::get_logger("korvane").warning(e.what());
    }
    button->setFixedWidth(20);
    button->setStyleSheet(QString::fromUtf8(no_border.data(), static_cast<int>(no_border.size())));
    return button;
}

QGridLayout* TrackRow::start_grid() {
    auto* grid = new QGridLayout(this);
    parts_.up_button = icon_button("up-arrow");
    parts_.down_button = icon_button("down-arrow");
    grid->addLayout(list_->move_column(*this, parts_.up_button, parts_.down_button), 0, 0);

    parts_.track_number = new QLabel(this);
    parts_.track_number->setMinimumWidth(20);
    grid->addWidget(parts_.track_number, 0, 1);
    return grid;
}

QPushButton* TrackRow::dispositions_button() {
    parts_.dispositions = new QPushButton(q(t("Dispositions")), this);
    connect(parts_.dispositions, &QPushButton::clicked, this, [this] {
        guarded("show_dispositions", [this] {
            if (disposition_widget) disposition_widget->show();
        });
    });
    return parts_.dispositions;
}

void TrackRow::finish(const std::string& track_name, bool audio) {
    // Building the dialog runs the change handler while loading is still true, so page_update()
    // returns early and the main window is not refreshed for each new row. The dispositions button
    // must exist by now, as update_look() styles it.
    disposition_widget =
        std::make_unique<Disposition>(app_, *this, track_name + " " + std::to_string(index), index, audio);
    update_look();
    loading = false;
}

void TrackRow::set_first(bool is_first) {
    first = is_first;
    parts_.up_button->setDisabled(is_first);
}

void TrackRow::set_last(bool is_last) {
    last = is_last;
    parts_.down_button->setDisabled(is_last);
}

void TrackRow::page_update() {
    if (loading) return;
    update_look();
    list_->main.page_update(false);
}

void TrackRow::closeEvent(QCloseEvent* event) {
    if (disposition_widget) disposition_widget->release_and_close();
    QTabWidget::closeEvent(event);
}

// The pointer goes straight into the video's vector, so use it at once: adding records or swapping
// them can make it dangle or point to another track. An index below 0 or past the end gives null.
template <class Track>
Track* TrackRowOf<Track>::track() const {
    const auto& video = app_.korvane.current_video;
    if (!video) return nullptr;
    auto& records = records_of(*video, static_cast<const Track*>(nullptr));
    if (index < 0 || index >= static_cast<int>(records.size())) return nullptr;
    return &records[static_cast<std::size_t>(index)];
}

template <class Track>
const Track& TrackRowOf<Track>::record_or_blank() const {
    static const Track blank{};
    const Track* record = track();
    return record ? *record : blank;
}

template <class Track>
void TrackRowOf<Track>::set_outdex(int outdex) {
    if (Track* record = track()) record->outdex = outdex;
    show_number();
}

template <class Track>
bool TrackRowOf<Track>::enabled() const {
    const Track* record = track();
    return record && record->enabled;
}

template <class Track>
void TrackRowOf<Track>::update_enable() {
    if (Track* record = track()) record->enabled = parts_.enable_check && parts_.enable_check->isChecked();
    show_number();
    list_->reorder(true);
}

template <class Track>
void TrackRowOf<Track>::show_number() {
    const Track* record = track();
    // A kept record with index 3 and outdex 1 shows "3:1".
    if (record && record->enabled)
        parts_.track_number->setText(q(std::to_string(record->index) + ":" + std::to_string(record->outdex)));
    else
        parts_.track_number->setText(QString::fromUtf8("❌"));
}

template <class Track>
void TrackRowOf<Track>::update_look() {
    const Track* record = track();
    const bool set = record && std::any_of(record->dispositions.begin(), record->dispositions.end(),
                                           [](const auto& item) { return item.second; });
    parts_.dispositions->setStyleSheet(set ? marked_button : "");
}

// The member bodies are visible only in this file, so a further track type needs its line here and
// an overload of records_of().
template class TrackRowOf<AudioTrack>;
template class TrackRowOf<SubtitleTrack>;

// ---- the list -----------------------------------------------------------------------------

TrackList::TrackList(VideoOptions* container, QWidget* parent, KorvaneApp& app, std::string_view list_name,
                     QLayout* top_row_layout)
    : VaneList(app.korvane, parent, list_name, top_row_layout, container->list_hooks()),
      app(app),
      main(container->main) {}

void TrackList::rebind() {
    int position = 0;
    for (TrackRow* row : rows<TrackRow>()) row->index = position++;
}

// Worked through for step -1 at position 2: records 1 and 2 swap, rows 1 and 2 swap, and rebind()
// gives the moved row index 1, where its record now is.
void TrackList::move(ListRow* row, int step) {
    const auto it = std::find(tracks.begin(), tracks.end(), row);
    if (it == tracks.end()) return;
    const auto from = static_cast<std::size_t>(it - tracks.begin());
    // Signed, so that moving up from position 0 gives -1 and is turned away instead of wrapping
    // round to a huge index.
    const auto to = static_cast<long long>(from) + step;
    if (to < 0 || to >= static_cast<long long>(tracks.size())) return;
    swap_records(from, static_cast<std::size_t>(to));
    std::swap(tracks[from], tracks[static_cast<std::size_t>(to)]);
    rebind();
    reorder();
}

void TrackList::move_up(ListRow* row) { move(row, -1); }

void TrackList::move_down(ListRow* row) { move(row, 1); }

}  // namespace korvane

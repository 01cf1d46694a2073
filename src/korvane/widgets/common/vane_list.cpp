#include "korvane/widgets/common/vane_list.h"

#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/widgets/application.h"

namespace korvane {

VaneList::VaneList(KorvaneApp& app, QWidget* parent, std::string_view list_name, std::string list_type,
                   QLayout* top_row_layout, VaneListHooks hooks)
    : QWidget(parent), app(app), hooks(std::move(hooks)), list_type(std::move(list_type)) {
    setObjectName("VaneList");
    auto* layout = new QVBoxLayout(this);
    if (top_row_layout) {
        layout->addLayout(top_row_layout);
    } else {
        auto* header = new QLabel(QString::fromStdString(t(list_name)), this);
        header->setFixedHeight(30);
        layout->addWidget(header);
    }
    scroll_area = new QScrollArea(this);
    scroll_area->setMinimumHeight(200);
    layout->addWidget(scroll_area);
}

VaneList::~VaneList() {
    // Rows never laid out have no Qt parent to take them along.
    for (ListRow* row : tracks)
        if (!row->row_widget()->parent()) delete row->row_widget();
}

QWidget* VaneList::new_inner_widget() {
    if (inner_widget) {
        // takeWidget, since a new setWidget would delete the old one at once.
        scroll_area->takeWidget();
        inner_widget->hide();
        inner_widget->deleteLater();
    }
    inner_widget = new QWidget;
    inner_layout = new QVBoxLayout(inner_widget);
    inner_layout->setSpacing(5);
    inner_widget->setSizePolicy(QSizePolicy::Maximum, inner_widget->sizePolicy().verticalPolicy());
    scroll_area->setWidget(inner_widget);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner_ready_ = true;
    return inner_widget;
}

void VaneList::_new_source(const std::vector<ListRow*>& widgets, bool then_reorder) {
    if (!inner_ready_) new_inner_widget();
    inner_ready_ = false;
    for (ListRow* row : widgets) inner_layout->addWidget(row->row_widget());
    inner_layout->addStretch();
    fit_width();
    if (then_reorder) reorder();
    else lay_out();
}

void VaneList::reorder(bool update, int height) {
    if (!inner_layout) return;
    lay_out(height);
    if (update && hooks.page_update) hooks.page_update();
    if (app.korvane.current_video && hooks.get_settings) hooks.get_settings();
}

void VaneList::lay_out(int height) {
    if (!inner_layout) return;
    for (ListRow* row : tracks) inner_layout->removeWidget(row->row_widget());
    // What is left is the stretch of the last pass.
    for (int i = inner_layout->count() - 1; i >= 0; --i) {
        if (inner_layout->itemAt(i)->spacerItem()) delete inner_layout->takeAt(i);
    }

    int start = 1;
    if (list_type == "subtitle" && app.korvane.current_video) {
        const auto& audio = app.korvane.current_video->audio_tracks;
        start += static_cast<int>(std::count_if(audio.begin(), audio.end(), [](const auto& a) { return a.enabled; }));
    }
    // Enabled rows get consecutive numbers; a disabled one the number of the enabled row before it.
    int disabled = 0;
    int position = start;
    for (ListRow* row : tracks) {
        inner_layout->addWidget(row->row_widget());
        if (!row->enabled()) ++disabled;
        row->set_outdex(position - disabled);
        row->set_first(false);
        row->set_last(false);
        ++position;
    }
    if (!tracks.empty()) {
        tracks.front()->set_first(true);
        tracks.back()->set_last(true);
    }
    inner_layout->addStretch();

    const int rows = static_cast<int>(tracks.size());
    inner_widget->setFixedHeight(rows * height + (rows <= 4 ? 30 : 0));
}

void VaneList::move_up(ListRow* row) {
    auto it = std::find(tracks.begin(), tracks.end(), row);
    if (it == tracks.end() || it == tracks.begin()) return;
    std::iter_swap(it, it - 1);
    reorder();
}

void VaneList::move_down(ListRow* row) {
    auto it = std::find(tracks.begin(), tracks.end(), row);
    if (it == tracks.end() || it + 1 == tracks.end()) return;
    std::iter_swap(it, it + 1);
    reorder();
}

void VaneList::remove_track(ListRow* row) {
    auto it = std::find(tracks.begin(), tracks.end(), row);
    if (it == tracks.end()) return;
    tracks.erase(it);
    discard(row);
    reorder();
}

void VaneList::remove_all() {
    std::vector<ListRow*> rows;
    rows.swap(tracks);
    for (ListRow* row : rows) discard(row);
}

void VaneList::refresh() { reorder(false); }

int VaneList::length() const {
    return static_cast<int>(std::count_if(tracks.begin(), tracks.end(), [](ListRow* r) { return r->enabled(); }));
}

void VaneList::discard(ListRow* row) {
    QWidget* widget = row->row_widget();
    if (inner_layout) inner_layout->removeWidget(widget);
    widget->close();
    widget->hide();
    widget->deleteLater();
}

void VaneList::fit_width() {
    if (inner_widget) inner_widget->setFixedWidth(scroll_area->width() - 3);
}

void VaneList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_width();
}

}  // namespace korvane

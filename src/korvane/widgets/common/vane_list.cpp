#include "korvane/widgets/common/vane_list.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/models/korvane.h"
#include "korvane/widgets/common/guarded.h"

namespace korvane {

namespace {

// Closed at once, destroyed once the handler that may have asked for it has returned.
void close_later(ListRow* row) {
    QWidget* widget = row->row_widget();
    widget->close();
    widget->hide();
    widget->deleteLater();
}

}  // namespace

VaneList::VaneList(const Korvane& state, QWidget* parent, std::string_view list_name, QLayout* top_row_layout,
                   VaneListHooks hooks)
    : QWidget(parent), state(state), hooks(std::move(hooks)) {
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

QWidget* VaneList::reuse_inner_widget() {
    if (!inner_widget) return new_inner_widget();
    inner_ready_ = true;
    return inner_widget;
}

void VaneList::_new_source(bool then_reorder) {
    if (!inner_ready_) new_inner_widget();
    inner_ready_ = false;
    // The rows go into the layout once, in the pass below.
    fit_width();
    if (then_reorder) reorder();
    else lay_out();
}

void VaneList::reorder(bool update, int height) {
    if (!inner_layout) return;
    lay_out(height);
    if (update && hooks.page_update) hooks.page_update();
    if (state.current_video && hooks.get_settings) hooks.get_settings();
}

void VaneList::lay_out(int height) {
    if (!inner_layout) return;
    // Every item taken out once, from the end, and the rows' own items put
    // back: a row taken out by its widget, or added again as a widget, makes
    // the layout search all its items for it, which a long queue multiplies
    // into seconds. The stretch of the last pass goes; anything else stays first.
    std::unordered_set<QWidget*> row_widgets;
    row_widgets.reserve(tracks.size());
    for (ListRow* row : tracks) row_widgets.insert(row->row_widget());
    std::unordered_map<QWidget*, QLayoutItem*> row_items;
    row_items.reserve(tracks.size());
    std::vector<QLayoutItem*> others;
    for (int i = inner_layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = inner_layout->takeAt(i);
        if (item->spacerItem()) delete item;
        else if (item->widget() && row_widgets.contains(item->widget())) row_items.emplace(item->widget(), item);
        else others.push_back(item);
    }
    for (auto it = others.rbegin(); it != others.rend(); ++it) inner_layout->addItem(*it);

    // Enabled rows get consecutive numbers; a disabled one the number of the enabled row before it.
    int disabled = 0;
    int position = first_outdex();
    for (ListRow* row : tracks) {
        if (auto it = row_items.find(row->row_widget()); it != row_items.end())
            inner_layout->addItem(it->second);
        else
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
    if (take_out(row)) reorder();
}

bool VaneList::take_out(ListRow* row) {
    auto it = std::find(tracks.begin(), tracks.end(), row);
    if (it == tracks.end()) return false;
    tracks.erase(it);
    discard(row);
    return true;
}

void VaneList::remove_all(bool last_first) {
    std::vector<ListRow*> rows;
    rows.swap(tracks);
    // The rows' items leave the layout in one pass from its end: taken out
    // one by one by their widgets, each would make the layout search all its
    // items, which a long queue multiplies into seconds.
    if (inner_layout) {
        std::unordered_set<QWidget*> widgets;
        widgets.reserve(rows.size());
        for (ListRow* row : rows) widgets.insert(row->row_widget());
        for (int i = inner_layout->count() - 1; i >= 0; --i) {
            QLayoutItem* item = inner_layout->itemAt(i);
            if (item->widget() && widgets.contains(item->widget())) delete inner_layout->takeAt(i);
        }
    }
    if (last_first) std::for_each(rows.rbegin(), rows.rend(), close_later);
    else std::for_each(rows.begin(), rows.end(), close_later);
}

void VaneList::refresh() { reorder(false); }

int VaneList::length() const {
    return static_cast<int>(std::count_if(tracks.begin(), tracks.end(), [](ListRow* r) { return r->enabled(); }));
}

QVBoxLayout* VaneList::move_column(ListRow& row, QPushButton* up, QPushButton* down) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    for (QPushButton* button : {up, down}) {
        button->setFixedWidth(20);
        column->addWidget(button);
    }
    // The buttons are the row's children, so the connections end with the row.
    ListRow* moved = &row;
    connect(up, &QPushButton::clicked, up, [this, moved] { guarded("move_up", [&] { move_up(moved); }); });
    connect(down, &QPushButton::clicked, down, [this, moved] { guarded("move_down", [&] { move_down(moved); }); });
    return column;
}

void VaneList::discard(ListRow* row) {
    if (inner_layout) inner_layout->removeWidget(row->row_widget());
    close_later(row);
}

void VaneList::fit_width() {
    if (inner_widget) inner_widget->setFixedWidth(scroll_area->width() - 3);
}

void VaneList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_width();
}

}  // namespace korvane

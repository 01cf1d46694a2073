#include "korvane/widgets/common/combo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace korvane {

namespace {

// The option a view draws its items with is its own to fill (a protected
// member); a pointer to the member, taken through a derived class, reads it.
struct ViewOption : QAbstractItemView {
    static constexpr auto fill = &ViewOption::initViewItemOption;
};

QModelIndex index_of(const QComboBox& combo, int row) {
    return combo.model()->index(row, combo.modelColumn(), combo.rootModelIndex());
}

// Item `row` as the list draws it, neither chosen nor under the mouse, in an item `width` wide.
QImage drawn_item(const QComboBox& combo, int row, int width) {
    QAbstractItemView* list = combo.view();
    const QModelIndex index = index_of(combo, row);
    QStyleOptionViewItem option;
    (list->*ViewOption::fill)(&option);
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    QAbstractItemDelegate* delegate = list->itemDelegateForIndex(index);
    const int height = std::max(1, delegate->sizeHint(option, index).height());
    option.rect = QRect(0, 0, width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    delegate->paint(&painter, option, index);
    return image;
}

}  // namespace

bool list_item_whole(const QComboBox& combo, int row, int width) {
    if (width <= 0) return false;
    // Drawn whole, the text stands where a much wider item draws it; cut
    // short, it differs there ("…" and less of the text).
    const QImage item = drawn_item(combo, row, width);
    return item == drawn_item(combo, row, width + 400).copy(0, 0, width, item.height());
}

int least_list_item_width(const QComboBox& combo, int row) {
    int whole = combo.fontMetrics().horizontalAdvance(combo.itemText(row)) + combo.iconSize().width() + 100;
    while (!list_item_whole(combo, row, whole) && whole < 100000) whole *= 2;
    int cut = 0;
    while (whole - cut > 1) {
        const int middle = (cut + whole) / 2;
        (list_item_whole(combo, row, middle) ? whole : cut) = middle;
    }
    return whole;
}

int shown_list_item_width(const QComboBox& combo) {
    QAbstractItemView* list = combo.view();
    if (!list->isVisible() || combo.count() == 0) return 0;
    const int room = list->visualRect(index_of(combo, 0)).width();
    // A top-to-bottom list draws its items no wider than its viewport.
    if (auto* view = qobject_cast<QListView*>(list); view && view->flow() == QListView::TopToBottom)
        return std::min(room, list->viewport()->width() - 2 * view->spacing());
    return std::min(room, list->viewport()->width());
}

Combo::Combo(QWidget* parent) : QComboBox(parent) {}

QSize Combo::sizeHint() const {
    hinted_ = true;
    return QComboBox::sizeHint();
}

bool Combo::has_list() const { return findChild<QAbstractItemView*>() != nullptr; }

void Combo::widen_list(int width) {
    list_width_ = width;
    if (has_list()) apply_list_width();
}

void Combo::apply_list_width() {
    if (list_width_ > view()->width()) view()->setFixedWidth(list_width_);
    list_width_ = 0;
}

void Combo::showPopup() {
    if (list_width_) apply_list_width();
    QComboBox::showPopup();
    fit_list_to_items();
}

void Combo::fit_list_to_items() {
    const int room = shown_list_item_width(*this);
    if (room <= 0) return;
    int least = room;
    for (int row = 0; row < count(); ++row)
        if (!itemText(row).isEmpty() && !list_item_whole(*this, row, room))
            least = std::max(least, least_list_item_width(*this, row));
    if (least <= room) return;
    QAbstractItemView* list = view();
    list->setMinimumWidth(list->width() + least - room);
    // The list's frame takes its new least width now, and stays on the screen.
    QWidget* popup = list->window();
    if (popup->layout()) popup->layout()->activate();
    if (const QScreen* screen = popup->screen()) {
        const QRect area = screen->availableGeometry();
        if (popup->geometry().right() > area.right())
            popup->move(std::max(area.left(), area.right() + 1 - popup->width()), popup->y());
    }
}

void Combo::changeEvent(QEvent* event) {
    // An editable combo's field is placed anew by QComboBox's handling.
    if (event->type() == QEvent::FontChange && !hinted_ && !isEditable() && !has_list()) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

}  // namespace korvane

#include "korvane/widgets/common/combo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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


Combo::Combo(QWidget* parent) : QComboBox(parent) {
    // QComboBox keeps its model, so these last as long as the combo.
    auto* items = model();
    connect(items, &QAbstractItemModel::rowsInserted, this, &Combo::follow_length);
    connect(items, &QAbstractItemModel::rowsRemoved, this, &Combo::follow_length);
    connect(items, &QAbstractItemModel::modelReset, this, &Combo::follow_length);
    connect(items, &QAbstractItemModel::dataChanged, this, [this] { long_hint_.reset(); });
}

bool Combo::long_list() const {
    // Only where QComboBox would measure its items for its hints.
    const auto policy = sizeAdjustPolicy();
    return count() > measured_items && minimumContentsLength() == 0 &&
           (policy == AdjustToContents || policy == AdjustToContentsOnFirstShow);
}

void Combo::follow_length() {
    long_hint_.reset();
    if (has_list()) lay_out_alike(long_list());
}

void Combo::lay_out_alike(bool alike) {
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(alike);
}

QSize Combo::long_list_hint() const {
    if (long_hint_) return *long_hint_;
    // The longest texts by their length; the widest of them stands for all.
    std::vector<std::pair<qsizetype, int>> lengths;
    lengths.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i) lengths.emplace_back(itemText(i).size(), i);
    const auto sampled = std::min<std::size_t>(lengths.size(), measured_items);
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(sampled - 1), lengths.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Then as QComboBox reckons its hint from its items' texts and icons.
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    bool icons = false;
    for (std::size_t k = 0; k < sampled; ++k) {
        const int i = lengths[k].second;
        const bool icon = !itemIcon(i).isNull();
        icons = icons || icon;
        widest = std::max(widest, fm.boundingRect(itemText(i)).width() + (icon ? iconSize().width() + 4 : 0));
    }
    QSize contents(widest, std::max(static_cast<int>(std::ceil(QFontMetricsF(fm).height())), 14) + 2);
    if (icons) contents.setHeight(std::max(contents.height(), iconSize().height() + 2));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    long_hint_ = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, this);
    return *long_hint_;
}

QSize Combo::sizeHint() const {
    hinted_ = true;
    return long_list() ? long_list_hint() : QComboBox::sizeHint();
}

QSize Combo::minimumSizeHint() const { return long_list() ? long_list_hint() : QComboBox::minimumSizeHint(); }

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
    // Before the list is laid out for the first time.
    if (long_list()) lay_out_alike(true);
    QComboBox::showPopup();
    fit_list_to_items();
}

void Combo::fit_list_to_items() {
    const int room = shown_list_item_width(*this);
    if (room <= 0) return;
    // A long list is judged by its longest texts, as its hint is.
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(count()));
    for (int row = 0; row < count(); ++row) rows.push_back(row);
    if (rows.size() > measured_items) {
        std::nth_element(rows.begin(), rows.begin() + (measured_items - 1), rows.end(),
                         [this](int a, int b) { return itemText(a).size() > itemText(b).size(); });
        rows.resize(measured_items);
    }
    int least = room;
    for (int row : rows)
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) long_hint_.reset();
    // An editable combo's field is placed anew by QComboBox's handling.
    if (event->type() == QEvent::FontChange && !hinted_ && !isEditable() && !has_list()) {
        QWidget::changeEvent(event);
        return;
    }
    // QComboBox hands the font to its list, which then lays out every item.
    if (event->type() == QEvent::FontChange && long_list()) lay_out_alike(true);
    QComboBox::changeEvent(event);
}

}  // namespace korvane

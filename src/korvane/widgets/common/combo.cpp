#include "korvane/widgets/common/combo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QListView>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace korvane {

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

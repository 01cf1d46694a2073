/*
 * Breaks a list of layout items into lines, filling each from the left until the next item would
 * not fit. One routine does both the measuring and the placing, so the height reported for a width
 * agrees with the lines later set at that width. Items that report themselves empty, such as
 * hidden widgets, take neither room nor a gap.
 */
#include "korvane/widgets/common/flow_row.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace korvane {

FlowRow::FlowRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {}

// The layout owns its items; taking them from the front until none is left ends the loop with
// null.
FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }

int FlowRow::count() const { return static_cast<int>(items_.size()); }

// Code that walks a layout counts up until it gets null, so an index out of range must give that.
QLayoutItem* FlowRow::itemAt(int index) const { return index >= 0 && index < count() ? items_.at(index) : nullptr; }

QLayoutItem* FlowRow::takeAt(int index) { return index >= 0 && index < count() ? items_.takeAt(index) : nullptr; }

Qt::Orientations FlowRow::expandingDirections() const { return Qt::Horizontal; }

bool FlowRow::hasHeightForWidth() const { return true; }

// The line breaks depend on the width alone, so the rectangle can have height 0.
int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowRow::minimumSize() const {
    // One item a line at the narrowest.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowRow::sizeHint() const {
    // Everything on one line.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + std::max(0, shown - 1) * gap_ + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    int y = area.y();
    std::size_t first = 0;
    while (first < shown.size()) {
        // As many items as fit the line (at least one), at their preferred widths.
        std::size_t end = first;
        int used = 0, height = 0;
        while (end < shown.size()) {
            const int w = shown[end]->sizeHint().width();
            // With a width of 200 and gaps of 6, items of 90 and 80 use 176; a third of 50 would
            // need 232 and starts the next line. The 24 spare pixels then put the second item at
            // 90 + 6 + 24 = 120, ending at 200.
            if (end > first && used + gap_ + w > area.width()) break;
            used += (end > first ? gap_ : 0) + w;
            height = std::max(height, shown[end]->sizeHint().height());
            ++end;
        }
        if (place) {
            const int gaps = static_cast<int>(end - first) - 1;
            const int spare = std::max(0, area.width() - used);
            int x = area.x();
            for (std::size_t i = first; i < end; ++i) {
                const int index = static_cast<int>(i - first);
                // An item wider than the whole line still gets a line to itself, narrowed to the
                // area.
                const int w = std::min(shown[i]->sizeHint().width(), area.width());
                shown[i]->setGeometry(QRect(x, y, w, height));
                // The spare width between the items, the odd pixels to the first gaps.
                const int share = gaps > 0 ? spare / gaps + (index < spare % gaps ? 1 : 0) : 0;
                x += w + gap_ + share;
            }
        }
        y += height + gap_;
        first = end;
    }
    // The last line added a gap with nothing after it, which comes off here: two lines of 24 give
    // 60 - 6 = 54. With no items the result would be negative, hence the floor of 0.
    return std::max(0, y - gap_ - area.y()) + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace korvane

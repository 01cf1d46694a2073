/*
 * An event filter on the window recomputes its minimum size from a fixed floor and the layout's
 * present need.
 */
#include "korvane/widgets/common/least_width.h"

#include <QEvent>
#include <QLayout>

namespace korvane {

namespace {

// Sets the window's minimum size whenever its layout is to be laid out again.
class LeastSize : public QObject {
public:
    // The window owns the filter as its child; the first size is set here, before any event.
    LeastSize(QWidget& window, QSize least) : QObject(&window), least_(least) { apply(window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) apply(*static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget& window) const {
        QSize need = least_;
        if (QLayout* layout = window.layout()) {
            need = need.expandedTo(layout->totalMinimumSize());
            // Height is asked at the width just settled: floor 400x300 and layout 520x280 give
            // 520x300, then 520x340 if wrapped lines need 340.
            if (layout->hasHeightForWidth())
                need.setHeight(std::max(need.height(), layout->totalHeightForWidth(need.width())));
        }
        if (window.minimumSize() != need) window.setMinimumSize(need);
    }

    QSize least_;
};

}  // namespace

void keep_least_size(QWidget& window, QSize least) {
    window.installEventFilter(new LeastSize(window, least));
}

}  // namespace korvane

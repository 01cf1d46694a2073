#include "korvane/widgets/common/height_scroll.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace korvane {

HeightScroll::HeightScroll(QWidget* parent, int shortest, const char* name) : QScrollArea(parent), shortest_(shortest) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    // Over the themes' outline of scroll areas.
    setStyleSheet(QStringLiteral("QScrollArea#%1{border: none;}").arg(QLatin1String(name)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
}

void HeightScroll::hold(QWidget* content) {
    // QScrollArea watches its content's events through eventFilter.
    setWidget(content);
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

bool HeightScroll::eventFilter(QObject* watched, QEvent* event) {
    // Narrowed for the scroll bar while its page was being shown, the content
    // gets no resize event, and its layout would keep the width it had
    // without the bar: what stands at the right would lie under the bar.
    if (watched == widget() && event->type() == QEvent::Show)
        if (QLayout* layout = widget()->layout(); layout && layout->geometry() != widget()->rect())
            layout->setGeometry(widget()->rect());
    return QScrollArea::eventFilter(watched, event);
}

QSize HeightScroll::minimumSizeHint() const {
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    const int bar = verticalScrollBar()->sizeHint().width();
    return {content.width() + bar, std::min(content.height(), shortest_)};
}

}  // namespace korvane

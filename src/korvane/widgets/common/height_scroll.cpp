#include "korvane/widgets/common/height_scroll.h"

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
    setWidget(content);
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

QSize HeightScroll::minimumSizeHint() const {
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    const int bar = verticalScrollBar()->sizeHint().width();
    return {content.width() + bar, std::min(content.height(), shortest_)};
}

}  // namespace korvane

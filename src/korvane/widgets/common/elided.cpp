#include "korvane/widgets/common/elided.h"

#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

#include "korvane/widgets/common/text_fit.h"

namespace korvane {

namespace {

// Shows `full` as the tooltip when the control shows it cut, else its own tooltip.
bool tip_whole_text(QEvent* event, QWidget* w, const QString& full, const QString& shown) {
    if (event->type() != QEvent::ToolTip || shown == full) return false;
    const QString own = w->toolTip();
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), own.isEmpty() ? full : full + "\n\n" + own, w);
    return true;
}

}  // namespace

// ---- the button ---------------------------------------------------------------------------

ElidedButton::ElidedButton(QWidget* parent) : QPushButton(parent) { setProperty(elides_text, true); }

QSize ElidedButton::minimumSizeHint() const {
    QSize size = QPushButton::minimumSizeHint();
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = QStringLiteral("…");
    size.setWidth(style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(fontMetrics().horizontalAdvance(opt.text), 0), this).width());
    return size;
}

namespace {

QString elided_button_text(const QPushButton& b, const QStyleOptionButton& opt) {
    int room = b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b).width();
    if (!opt.icon.isNull()) room -= opt.iconSize.width() + 4;
    return b.fontMetrics().elidedText(b.text(), Qt::ElideMiddle, std::max(0, room));
}

}  // namespace

void ElidedButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = elided_button_text(*this, opt);
    painter.drawControl(QStyle::CE_PushButton, opt);
}

bool ElidedButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        QStyleOptionButton opt;
        initStyleOption(&opt);
        if (tip_whole_text(event, this, text(), elided_button_text(*this, opt))) return true;
    }
    return QPushButton::event(event);
}

// ---- the combo ----------------------------------------------------------------------------

ElidedCombo::ElidedCombo(int least, QWidget* parent) : QComboBox(parent), least_(least) {
    setProperty(elides_text, true);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateGeometry(); });
}

QSize ElidedCombo::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    size.setWidth(std::max(minimumSizeHint().width(), text_width(*this)));
    return size;
}

QSize ElidedCombo::minimumSizeHint() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 +
                         (itemIcon(currentIndex()).isNull() ? 0 : iconSize().width() + 6);
    const QSize narrow = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(ellipsis, fontMetrics().height()), this);
    QSize size = QComboBox::minimumSizeHint();
    size.setWidth(std::max(least_, narrow.width()));
    return size;
}

QString ElidedCombo::shown_text() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    int room = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width() - 2;
    if (!opt.currentIcon.isNull()) room -= opt.iconSize.width() + 6;
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(0, room));
}

void ElidedCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

bool ElidedCombo::event(QEvent* event) {
    if (tip_whole_text(event, this, currentText(), shown_text())) return true;
    return QComboBox::event(event);
}

}  // namespace korvane

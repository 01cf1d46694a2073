/*
 * Paints a push button and a combo box with their text shortened to the room the style leaves for
 * it. Painting and tooltips share one measurement: the style gives the text's area, the font
 * metrics cut the text to it, and the result is either drawn or compared with the full text to
 * decide on a tooltip. The cut text goes only into the style option, so the control's own text
 * stays whole. The combo's size hints use the same measurement in reverse, adding what surrounds
 * the text to the width it needs.
 */
#include "korvane/widgets/common/elided.h"

#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

namespace korvane {

namespace {

// Shows `full` as the tooltip when the control shows it cut, else its own tooltip.
bool tip_whole_text(QEvent* event, QWidget* w, const QString& full, const QString& shown) {
    // False leaves the event to the caller's base class, which shows the control's own tooltip as
    // usual.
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
    // Only the width is used, so the contents' height of 0 does no harm: the height stays
    // QPushButton's.
    size.setWidth(style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(fontMetrics().horizontalAdvance(opt.text), 0), this).width());
    return size;
}

namespace {

// Cut in the middle, so the start and the end of the text both stay readable.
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

ElidedCombo::ElidedCombo(int least, QWidget* parent) : Combo(parent), least_(least) {
    setProperty(elides_text, true);
    // The size hint depends on the current item, so the layout must ask for it again when that
    // changes.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateGeometry(); });
}

namespace {

// The text's width, less the blanks it ends with (the rotation's "No Rotation" has three).
int text_length(const QFontMetrics& fm, QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return fm.horizontalAdvance(text);
}

}  // namespace

// The room the current item's text has at `width`: the edit field, less the
// label's one-pixel insets and the icon with its gap.
int ElidedCombo::text_room(int width) const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.rect.setWidth(width);
    int room = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width() - 2;
    if (!opt.currentIcon.isNull()) room -= opt.iconSize.width() + 6;
    return room;
}

QSize ElidedCombo::minimumSizeHint() const {
    constexpr int wide = 10000;
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    QSize size = Combo::minimumSizeHint();
    // Measuring at a large trial width tells what surrounds the text: if 9960 of 10000 pixels are
    // left for it, the rest takes 40, and a 12-pixel "…" makes the least width 52.
    size.setWidth(std::max(least_, ellipsis + wide - text_room(wide)));
    return size;
}

QSize ElidedCombo::sizeHint() const {
    constexpr int wide = 10000;
    QSize size = Combo::sizeHint();
    const int whole = text_length(fontMetrics(), currentText()) + wide - text_room(wide);
    size.setWidth(std::max(minimumSizeHint().width(), whole));
    return size;
}

QString ElidedCombo::shown_text() const {
    const int room = std::max(0, text_room(width()));
    // Elision counts trailing blanks, so it could cut a text whose visible part fits: 80 pixels of
    // text with 12 of blanks, in a room of 85, is returned whole here.
    if (text_length(fontMetrics(), currentText()) <= room) return currentText();
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, room);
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
    return Combo::event(event);
}

}  // namespace korvane

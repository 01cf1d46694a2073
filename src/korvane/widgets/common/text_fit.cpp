#include "korvane/widgets/common/text_fit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "korvane/widgets/common/elided.h"

namespace korvane {

namespace {

// The style options Qt's widgets draw with are theirs to fill (a protected
// member); a pointer to the member, taken through a derived class, reads them
// as they are drawn.
template <class Widget>
struct Option : Widget {
    static constexpr auto fill = &Option::initStyleOption;
};
struct TabHint : QTabBar {
    static constexpr auto hint = &TabHint::tabSizeHint;
};

std::string text_of(const QString& s) { return s.toStdString(); }

// "QPushButton pause_encode", or with the nearest named parent when it has no name.
std::string name_of(const QWidget& w) {
    std::string out = w.metaObject()->className();
    if (!w.objectName().isEmpty()) return out + " " + text_of(w.objectName());
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return out + " in " + p->metaObject()->className() + " " + text_of(p->objectName());
    return out;
}

bool is_scroll_viewport(const QWidget& w) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w.parentWidget());
    return area && area->viewport() == &w;
}

// How many pixels of the widget's width its parents cut away; none when a
// scroll area hides part of it (the user scrolls there).
std::optional<int> clipped_width(const QWidget& w, const QWidget& window) {
    if (&w == &window) return 0;
    const QRect own(w.mapTo(&window, QPoint(0, 0)), w.size());
    QRect seen = own;
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget()) {
        const QRect area(p == &window ? QPoint(0, 0) : p->mapTo(&window, QPoint(0, 0)), p->size());
        if (is_scroll_viewport(*p) && !area.contains(seen)) return std::nullopt;
        seen &= area;
        if (p == &window) break;
    }
    return own.width() - std::max(0, seen.width());
}

bool shows_rich_text(const QLabel& label) {
    if (label.textFormat() == Qt::RichText) return true;
    return label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text());
}

struct Need {
    QString text;
    int needed;
    int given;
    bool in_height = false;  // a wrapped label's lines against its height
};

// Each measure takes the widget as `width` pixels wide: its own width for the
// check, a wide one for the width its text needs.
std::optional<Need> push_button(const QPushButton& b, int width) {
    if (b.text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    (b.*Option<QPushButton>::fill)(&opt);
    opt.rect.setWidth(width);
    const QRect contents = b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
    int needed = b.fontMetrics().size(Qt::TextShowMnemonic, b.text()).width();
    if (!b.icon().isNull()) needed += opt.iconSize.width() + 4;
    if (b.menu()) needed += b.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, &b);
    return Need{b.text(), needed, contents.width()};
}

template <class Button, class Option>
std::optional<Need> check_button(const Button& b, int width, Option fill, QStyle::SubElement contents_of) {
    if (b.text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    (b.*fill)(&opt);
    opt.rect.setWidth(width);
    const QRect contents = b.style()->subElementRect(contents_of, &opt, &b);
    int needed = b.fontMetrics().size(Qt::TextShowMnemonic, b.text()).width();
    if (!b.icon().isNull()) needed += opt.iconSize.width() + 4;
    return Need{b.text(), needed, contents.width()};
}

std::optional<Need> label(const QLabel& l, int width) {
    if (l.text().isEmpty() || shows_rich_text(l)) return std::nullopt;
    const int m = l.margin();
    QRect room = l.contentsRect().adjusted(m, m, -m, -m);
    room.setWidth(room.width() + width - l.width());
    int indent = l.indent();
    if (indent < 0 && l.frameWidth() > 0) indent = l.fontMetrics().horizontalAdvance(u'x') / 2;
    if (indent > 0) room.setWidth(room.width() - indent);
    const QFontMetrics fm = l.fontMetrics();
    if (!l.wordWrap()) return Need{l.text(), fm.size(Qt::TextExpandTabs, l.text()).width(), room.width()};
    // Wrapped: a word longer than the width runs over it; the lines must fit the height.
    const QRect wrapped =
        fm.boundingRect(QRect(0, 0, std::max(1, room.width()), INT_MAX / 4), Qt::TextWordWrap | Qt::AlignLeft, l.text());
    if (wrapped.width() > room.width()) return Need{l.text(), wrapped.width(), room.width()};
    if (wrapped.height() > room.height())
        return Need{l.text() + QString(" (%1 lines high)").arg(wrapped.height() / std::max(1, fm.lineSpacing())),
                    wrapped.height(), room.height(), true};
    return std::nullopt;
}

std::optional<Need> combo(const QComboBox& c, int width) {
    if (c.isEditable() || c.currentText().isEmpty()) return std::nullopt;
    QStyleOptionComboBox opt;
    (c.*Option<QComboBox>::fill)(&opt);
    // What the combo's own size hint gives its current item (its text and
    // icon), as Qt measures it.
    const QFontMetrics fm = c.fontMetrics();
    QSize contents(fm.boundingRect(c.currentText()).width(), fm.height());
    if (!opt.currentIcon.isNull()) contents.rwidth() += opt.iconSize.width() + 4;
    const int needed = c.style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, &c).width();
    return Need{c.currentText(), needed, width};
}

std::optional<Need> group_box(const QGroupBox& g, int width) {
    if (g.title().isEmpty()) return std::nullopt;
    QStyleOptionGroupBox opt;
    (g.*Option<QGroupBox>::fill)(&opt);
    const QFontMetrics fm = g.fontMetrics();
    int base = fm.size(Qt::TextShowMnemonic, g.title() + u' ').width();
    if (g.isCheckable())
        base += g.style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, &g) +
                g.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, &g);
    const QSize needed = g.style()->sizeFromContents(QStyle::CT_GroupBox, &opt, QSize(base, fm.height()), &g);
    return Need{g.title(), needed.width(), width};
}

void tab_bar(const QTabBar& bar, int cut_away, std::vector<CutText>& out) {
    bool arrows = false;
    for (const auto* arrow : bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        arrows = arrows || arrow->isVisibleTo(&bar);
    const int right_edge = bar.width() - cut_away;
    for (int i = 0; i < bar.count(); ++i) {
        if (!bar.isTabVisible(i) || bar.tabText(i).isEmpty()) continue;
        const QRect r = bar.tabRect(i);
        const int hint = (bar.*TabHint::hint)(i).width();
        const std::string name = name_of(bar) + " tab " + std::to_string(i);
        // A tab may give up part of its title where the bar elides it and its tooltip holds it whole.
        const bool elided_whole_in_tip = bar.elideMode() != Qt::ElideNone && bar.tabToolTip(i) == bar.tabText(i);
        if (r.width() < hint && !elided_whole_in_tip)
            out.push_back({name, text_of(bar.tabText(i)), hint, r.width()});
        else if (!arrows && r.right() >= right_edge)
            out.push_back({name, text_of(bar.tabText(i)), r.width(), std::max(0, right_edge - r.left())});
    }
}

std::optional<Need> measure(const QWidget& w, int width) {
    if (const auto* b = qobject_cast<const QPushButton*>(&w)) return push_button(*b, width);
    if (const auto* b = qobject_cast<const QCheckBox*>(&w))
        return check_button(*b, width, Option<QCheckBox>::fill, QStyle::SE_CheckBoxContents);
    if (const auto* b = qobject_cast<const QRadioButton*>(&w))
        return check_button(*b, width, Option<QRadioButton>::fill, QStyle::SE_RadioButtonContents);
    if (const auto* b = qobject_cast<const QToolButton*>(&w)) {
        if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly) return std::nullopt;
        return Need{b->text(), b->sizeHint().width(), width};
    }
    if (const auto* l = qobject_cast<const QLabel*>(&w)) return label(*l, width);
    if (const auto* c = qobject_cast<const QComboBox*>(&w)) return combo(*c, width);
    if (const auto* g = qobject_cast<const QGroupBox*>(&w)) return group_box(*g, width);
    return std::nullopt;
}

}  // namespace

std::vector<CutText> cut_texts(const QWidget& window) {
    std::vector<CutText> out;
    if (!window.isVisible()) return out;
    std::vector<const QWidget*> all = {&window};
    for (const QWidget* w : window.findChildren<QWidget*>()) all.push_back(w);
    for (const QWidget* w : all) {
        if (!w->isVisibleTo(&window) || w->property(elides_text).toBool()) continue;
        const auto cut_away = clipped_width(*w, window);
        if (!cut_away) continue;
        if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
            tab_bar(*bar, *cut_away, out);
            continue;
        }
        const auto need = measure(*w, w->width());
        if (!need) continue;
        const int given = need->in_height ? need->given : need->given - *cut_away;
        if (need->needed > given) out.push_back({name_of(*w), text_of(need->text), need->needed, given});
    }
    return out;
}

int text_width(const QWidget& w) {
    // Wide enough that no style squeezes its contents to nothing.
    constexpr int wide = 10000;
    w.ensurePolished();
    if (const auto* l = qobject_cast<const QLabel*>(&w); l && l->wordWrap())
        return l->text().isEmpty() ? 0 : l->QLabel::minimumSizeHint().width();
    const auto need = measure(w, wide);
    if (!need || need->in_height) return 0;
    return need->needed + wide - need->given;
}

std::string describe(const CutText& cut) {
    return fmt::format("{} \"{}\" needs {} px, has {} px", cut.widget, cut.text, cut.needed, cut.given);
}

}  // namespace korvane

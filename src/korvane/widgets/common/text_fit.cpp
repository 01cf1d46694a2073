#include "korvane/widgets/common/text_fit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "korvane/widgets/common/combo.h"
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
struct SectionHint : QHeaderView {
    static constexpr auto hint = &SectionHint::sectionSizeFromContents;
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

// The scroll area whose viewport `w` is, if it is one.
const QAbstractScrollArea* scroll_area_of(const QWidget& w) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w.parentWidget());
    return area && area->viewport() == &w ? area : nullptr;
}

// How many pixels of the widget's width its parents cut away. A scroll area
// cuts nothing in a direction the user can scroll (nor can the parents
// around it there): what lies past the fold is measured as it is laid out.
// One that cannot scroll sideways cuts what sticks out of its sides.
int clipped_width(const QWidget& w, const QWidget& window) {
    if (&w == &window) return 0;
    const QRect own(w.mapTo(&window, QPoint(0, 0)), w.size());
    QRect seen = own;
    bool free_x = false, free_y = false;
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget()) {
        if (const QAbstractScrollArea* scroll = scroll_area_of(*p)) {
            free_x = free_x || scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            free_y = free_y || scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        }
        QRect area(p == &window ? QPoint(0, 0) : p->mapTo(&window, QPoint(0, 0)), p->size());
        if (free_x) {
            area.setLeft(std::min(area.left(), seen.left()));
            area.setRight(std::max(area.right(), seen.right()));
        }
        if (free_y) {
            area.setTop(std::min(area.top(), seen.top()));
            area.setBottom(std::max(area.bottom(), seen.bottom()));
        }
        seen &= area;
        if (seen.isEmpty()) return own.width();
        if (p == &window) break;
    }
    return own.width() - seen.width();
}

// A control the user works, whose edge is missing where a parent cuts it;
// the parts of a composite control (a spin box's field, a tab bar's arrows)
// are placed by it.
bool is_control(const QWidget& w) {
    if (!qobject_cast<const QAbstractButton*>(&w) && !qobject_cast<const QLineEdit*>(&w) &&
        !qobject_cast<const QComboBox*>(&w) && !qobject_cast<const QAbstractSpinBox*>(&w))
        return false;
    const QWidget* p = w.parentWidget();
    return !(qobject_cast<const QTabBar*>(p) || qobject_cast<const QComboBox*>(p) ||
             qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p));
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

// A rich text as the label lays it out: its width on one line, or wrapped,
// its longest word and its lines in the label's height.
std::optional<Need> rich_label(const QLabel& l, int width) {
    const QString shown = QTextDocumentFragment::fromHtml(l.text()).toPlainText().simplified();
    const int least = l.QLabel::minimumSizeHint().width();
    if (!l.wordWrap() || least > width) return Need{shown, least, width};
    const int high = l.QLabel::heightForWidth(width);
    if (high > l.height()) {
        const int line = std::max(1, l.fontMetrics().lineSpacing());
        return Need{shown + QString(" (%1 lines high)").arg(high / line), high, l.height(), true};
    }
    return std::nullopt;
}

std::optional<Need> label(const QLabel& l, int width) {
    if (l.text().isEmpty()) return std::nullopt;
    if (shows_rich_text(l)) return rich_label(l, width);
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

// A field's text, or its placeholder while it is empty, within the field's
// text area (its frame and margins, and the two pixels QLineEdit keeps on
// either side of the text).
std::optional<Need> line_edit(const QLineEdit& e, int width) {
    const QString text = e.text().isEmpty() ? e.placeholderText() : e.displayText();
    if (text.isEmpty()) return std::nullopt;
    QStyleOptionFrame opt;
    (e.*Option<QLineEdit>::fill)(&opt);
    opt.rect.setWidth(width);
    const QRect contents = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e);
    const QMargins margins = e.textMargins();
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    return Need{text, e.fontMetrics().horizontalAdvance(text), room};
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

// Every section of a header against its title, as the header itself would
// size the section to its contents.
void header(const QHeaderView& h, std::vector<CutText>& out) {
    if (!h.model()) return;
    for (int i = 0; i < h.count(); ++i) {
        const QString title = h.model()->headerData(i, h.orientation(), Qt::DisplayRole).toString();
        if (h.isSectionHidden(i) || title.isEmpty()) continue;
        const QSize need = (h.*SectionHint::hint)(i);
        const int needed = h.orientation() == Qt::Horizontal ? need.width() : need.height();
        const int given = h.sectionSize(i);
        if (needed > given) out.push_back({name_of(h) + " section " + std::to_string(i), text_of(title), needed, given});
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
    if (const auto* e = qobject_cast<const QLineEdit*>(&w)) return line_edit(*e, width);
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
        const int cut_away = clipped_width(*w, window);
        if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
            tab_bar(*bar, cut_away, out);
            continue;
        }
        if (const auto* h = qobject_cast<const QHeaderView*>(w)) {
            header(*h, out);
            continue;
        }
        // A control a parent cuts short misses its edge, whatever its text.
        if (cut_away > 0 && is_control(*w)) {
            const auto need = measure(*w, w->width());
            out.push_back({name_of(*w) + " (cut by its parent)", need ? text_of(need->text) : std::string(),
                           w->width(), w->width() - cut_away});
            continue;
        }
        const auto need = measure(*w, w->width());
        if (!need) continue;
        const int given = need->in_height ? need->given : need->given - cut_away;
        if (need->needed > given) out.push_back({name_of(*w), text_of(need->text), need->needed, given});
    }
    return out;
}

std::vector<CutText> cut_list_items(QWidget& window) {
    std::vector<CutText> out;
    if (!window.isVisible()) return out;
    for (QComboBox* combo : window.findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(&window) || combo->count() == 0) continue;
        combo->showPopup();
        const int room = shown_list_item_width(*combo);
        for (int row = 0; room > 0 && row < combo->count(); ++row) {
            const QString text = combo->itemText(row);
            if (text.isEmpty() || list_item_whole(*combo, row, room)) continue;
            out.push_back({name_of(*combo) + " list", text_of(text), least_list_item_width(*combo, row), room});
        }
        combo->hidePopup();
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
    if (cut.text.empty()) return fmt::format("{} needs {} px, has {} px", cut.widget, cut.needed, cut.given);
    return fmt::format("{} \"{}\" needs {} px, has {} px", cut.widget, cut.text, cut.needed, cut.given);
}

}  // namespace korvane

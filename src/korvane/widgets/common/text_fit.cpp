#include "korvane/widgets/common/text_fit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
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
struct TableViewOption : QTableView {
    static constexpr auto fill = &TableViewOption::initViewItemOption;
};
struct MenuOption : QMenu {
    static constexpr auto fill = &MenuOption::initStyleOption;
};
struct MenuBarOption : QMenuBar {
    static constexpr auto fill = &MenuBarOption::initStyleOption;
};

std::string text_of(const QString& s) { return s.toStdString(); }

// The scroll area whose viewport `w` is, if it is one.
const QAbstractScrollArea* scroll_area_of(const QWidget& w) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w.parentWidget());
    return area && area->viewport() == &w ? area : nullptr;
}

// What of the widget its parents leave in sight, in the window's
// coordinates (empty when nothing). A scroll area cuts nothing in a direction
// the user can scroll (nor can the parents around it there): what lies past
// the fold is measured as it is laid out. One that cannot scroll sideways
// cuts what sticks out of its sides.
QRect seen_area(const QWidget& w, const QWidget& window) {
    const QRect own(w.mapTo(&window, QPoint(0, 0)), w.size());
    if (&w == &window) return QRect(QPoint(0, 0), w.size());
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
        if (seen.isEmpty()) return {};
        if (p == &window) break;
    }
    return seen;
}

bool shows_rich_text(const QLabel& label) {
    if (label.textFormat() == Qt::RichText) return true;
    return label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text());
}

// Where a one-line plain label draws its text, in its own coordinates.
std::optional<QRect> one_line_text(const QLabel& l) {
    if (l.wordWrap() || l.text().isEmpty() || shows_rich_text(l) || l.text().contains(u'\n')) return std::nullopt;
    const int m = l.margin();
    const QRect room = l.contentsRect().adjusted(m, m, -m, -m);
    const QSize text(l.fontMetrics().horizontalAdvance(l.text()), l.fontMetrics().height());
    return QStyle::alignedRect(l.layoutDirection(), QStyle::visualAlignment(l.layoutDirection(), l.alignment()),
                               text, room);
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

// Every cell of a table against its column, as the table would size the
// column to its contents; a cell that holds a widget is that widget's to measure.
void table_cells(const QTableView& t, std::vector<CutText>& out) {
    const QAbstractItemModel* model = t.model();
    if (!model) return;
    QStyleOptionViewItem opt;
    (t.*TableViewOption::fill)(&opt);
    for (int row = 0; row < model->rowCount(t.rootIndex()); ++row) {
        if (t.isRowHidden(row)) continue;
        for (int column = 0; column < model->columnCount(t.rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, t.rootIndex());
            if (t.isColumnHidden(column) || t.indexWidget(index)) continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            QAbstractItemDelegate* delegate = t.itemDelegateForIndex(index);
            if (!delegate) continue;
            const int needed = delegate->sizeHint(opt, index).width() + (t.showGrid() ? 1 : 0);
            const int given = t.columnWidth(column);
            if (needed > given)
                out.push_back({name_of(t) + fmt::format(" cell {},{}", row, column), text_of(text), needed, given});
        }
    }
}

// Every item of a shown menu within its place, as the menu sizes its items:
// the text with its mnemonic and the icon within the style's margins, which
// hold the shortcut's column too.
void menu_items(const QMenu& menu, std::vector<CutText>& out) {
    const QFontMetrics fm = menu.fontMetrics();
    for (QAction* action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator() || action->text().isEmpty()) continue;
        QStyleOptionMenuItem opt;
        (menu.*MenuOption::fill)(&opt, action);
        QString text = action->text();
        if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) text = text.left(tab);
        QSize contents(fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, text).width(), fm.height());
        if (!action->icon().isNull())
            contents.setHeight(std::max(contents.height(), menu.style()->pixelMetric(QStyle::PM_SmallIconSize)));
        const int needed = menu.style()->sizeFromContents(QStyle::CT_MenuItem, &opt, contents, &menu).width();
        // A menu held narrower than its items cuts them at its edge.
        const QRect place = menu.actionGeometry(action);
        const int given = std::min(place.width(), menu.width() - place.left());
        if (needed > given) out.push_back({name_of(menu) + " item", text_of(action->text()), needed, given});
    }
}

// Every menu of a menu bar within its place; a menu the bar has no room
// for goes behind its extension button and has no place at all.
void menu_bar_items(const QMenuBar& bar, std::vector<CutText>& out) {
    const QFontMetrics fm = bar.fontMetrics();
    for (QAction* action : bar.actions()) {
        if (!action->isVisible() || action->isSeparator() || action->text().isEmpty()) continue;
        QStyleOptionMenuItem opt;
        (bar.*MenuBarOption::fill)(&opt, action);
        const QSize contents = fm.size(Qt::TextShowMnemonic, action->text());
        const int needed = bar.style()->sizeFromContents(QStyle::CT_MenuBarItem, &opt, contents, &bar).width();
        const QRect place = bar.actionGeometry(action);
        const int given = place.isValid() ? std::min(place.width(), bar.width() - place.left()) : 0;
        if (needed > given) out.push_back({name_of(bar) + " menu", text_of(action->text()), needed, given});
    }
}

// A window's title as the window system gets it (with the application's
// name after it), and the label Qt's own title bar leaves it beside an icon
// and the three buttons when the window is `width` wide; none for a window
// without a title bar or a title.
struct TitleRoom {
    QString title;
    int needed = 0;
    int given = 0;
};

std::optional<TitleRoom> title_room(const QWidget& window, int width) {
    const Qt::WindowType type = window.windowType();
    if (!window.isWindow() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return std::nullopt;
    if (window.windowFlags() & Qt::FramelessWindowHint) return std::nullopt;
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"), QString());
    if (title.isEmpty()) return std::nullopt;
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && !title.endsWith(name)) title += QStringLiteral(" \u2014 ") + name;
    QStyleOptionTitleBar opt;
    opt.initFrom(&window);
    opt.text = title;
    opt.icon = window.windowIcon();
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                        Qt::WindowCloseButtonHint;
    opt.rect = QRect(0, 0, width, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, &window));
    const QRect label = window.style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, &window);
    return TitleRoom{title, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title),
                     label.width()};
}

void window_title(const QWidget& window, std::vector<CutText>& out) {
    const auto room = title_room(window, window.frameGeometry().width());
    if (room && room->needed > room->given)
        out.push_back({name_of(window) + " title", text_of(room->title), room->needed, room->given});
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

std::string name_of(const QWidget& w) {
    std::string out = w.metaObject()->className();
    if (!w.objectName().isEmpty()) return out + " " + text_of(w.objectName());
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return out + " in " + p->metaObject()->className() + " " + text_of(p->objectName());
    return out;
}

bool is_control(const QWidget& w) {
    if (!qobject_cast<const QAbstractButton*>(&w) && !qobject_cast<const QLineEdit*>(&w) &&
        !qobject_cast<const QComboBox*>(&w) && !qobject_cast<const QAbstractSpinBox*>(&w))
        return false;
    const QWidget* p = w.parentWidget();
    return !(qobject_cast<const QTabBar*>(p) || qobject_cast<const QComboBox*>(p) ||
             qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p));
}

std::vector<CutText> cut_texts(const QWidget& window) {
    std::vector<CutText> out;
    if (!window.isVisible()) return out;
    window_title(window, out);
    std::vector<const QWidget*> all = {&window};
    for (const QWidget* w : window.findChildren<QWidget*>()) all.push_back(w);
    for (const QWidget* w : all) {
        if (!w->isVisibleTo(&window) || w->property(elides_text).toBool()) continue;
        const QRect own(w == &window ? QPoint(0, 0) : w->mapTo(&window, QPoint(0, 0)), w->size());
        const QRect seen = seen_area(*w, window);
        const int cut_away = own.width() - seen.width();
        if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
            tab_bar(*bar, cut_away, out);
            continue;
        }
        if (const auto* h = qobject_cast<const QHeaderView*>(w)) {
            header(*h, out);
            continue;
        }
        if (const auto* t = qobject_cast<const QTableView*>(w)) table_cells(*t, out);
        if (const auto* m = qobject_cast<const QMenu*>(w)) menu_items(*m, out);
        if (const auto* m = qobject_cast<const QMenuBar*>(w)) menu_bar_items(*m, out);
        // A control a parent cuts short misses its edge, whatever its text;
        // a button cut in its height too.
        const bool cut_high = seen.height() < own.height();
        if (is_control(*w) && (cut_away > 0 || (cut_high && qobject_cast<const QAbstractButton*>(w)))) {
            const auto need = measure(*w, w->width());
            const bool wide = cut_away > 0;
            out.push_back({name_of(*w) + " (cut by its parent)", need ? text_of(need->text) : std::string(),
                           wide ? w->width() : w->height(), wide ? w->width() - cut_away : seen.height()});
            continue;
        }
        // A one-line label whose text a parent cuts above or below.
        if (const auto* l = qobject_cast<const QLabel*>(w); l && cut_high) {
            if (const auto text = one_line_text(*l); text && !seen.contains(text->translated(own.topLeft()))) {
                const QRect kept = seen & text->translated(own.topLeft());
                out.push_back({name_of(*w) + " (cut by its parent)", text_of(l->text()), text->height(),
                               kept.isValid() ? kept.height() : 0});
                continue;
            }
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

int title_width(const QWidget& window) {
    constexpr int wide = 10000;
    const auto room = title_room(window, wide);
    return room ? room->needed + wide - room->given : 0;
}

std::string describe(const CutText& cut) {
    if (cut.text.empty()) return fmt::format("{} needs {} px, has {} px", cut.widget, cut.needed, cut.given);
    return fmt::format("{} \"{}\" needs {} px, has {} px", cut.widget, cut.text, cut.needed, cut.given);
}

}  // namespace korvane

#pragma once
// Finds the texts a shown window cuts off: a control drawn narrower than its
// text needs. Used after each picture of the screenshot run and by the tests
// over the same views, so a translation that outgrows its control is caught
// by a program, not by eye.

#include <string>
#include <vector>

class QWidget;

namespace korvane {

struct CutText {
    std::string widget;  // class, object name (or the nearest named parent)
    std::string text;    // the text that does not fit
    int needed = 0;      // pixels the text needs
    int given = 0;       // pixels it has
};

// Every visible push button, check box, radio button, label, line edit,
// combo box, tab, header section, table cell, menu item and group box title
// in `window` (a shown widget) whose text does not fit, the window's title
// when it is a window, every control a parent cuts short and every button or
// one-line label a parent cuts above or below.
// What a text needs, by kind:
// - buttons, check boxes, radios: the text and icon within the style's
//   contents rectangle (a check box's own hint, indicator included);
// - labels of plain text: the text's lines within the contents; a word-wrapped
//   label its wrapped lines in its height, and its longest word in its width;
//   labels of rich text as Qt lays them out, the same way;
// - line edits: the text, or the placeholder of an empty one, within the
//   field's text area;
// - combo boxes: the width their own size hint gives the current item;
// - group boxes: the title and its check box within the box;
// - tab bars: every tab's own size, unless the bar elides its titles and the
//   tab's tooltip holds its whole title, and every tab inside the bar unless
//   its scroll arrows show;
// - headers: every section's size to its contents;
// - tables: every cell's size to its contents (a cell holding a widget is
//   that widget's), against its column;
// - menus and menu bars: each item as the menu sizes it (text, icon,
//   shortcut), against its place; a menu bar's menu behind its extension
//   button has none;
// - a window's title, with the application's name the window system adds,
//   against the label of Qt's own title bar with an icon and three buttons.
// Not counted: hidden widgets, empty texts, pixmap labels and controls that
// elide their own text (the `elides_text` property). A widget past the fold
// of a scroll area counts as it is laid out, since the user scrolls to it;
// a scroll area that cannot scroll sideways cuts what sticks out of its
// sides, as any other parent does.
std::vector<CutText> cut_texts(const QWidget& window);

// Every item of the combo lists in `window` that its list, as it is shown,
// draws cut short; opens each list in turn and closes it again.
std::vector<CutText> cut_list_items(QWidget& window);

// The least width at which `w`'s text fits as above (for a word-wrapped label,
// its longest word); 0 for a widget without text of those kinds.
int text_width(const QWidget& w);

// The least width at which `window`'s title fits its title bar as above; 0
// for a window without a title.
int title_width(const QWidget& window);

// A control the user works (a button, field, combo box or spin box) on its
// own: not a part a composite control places and draws (a spin box's field,
// a combo's field, a tab bar's arrows, a scroll area's corner button). Where
// a parent cuts one, its edge is missing, whatever its text.
bool is_control(const QWidget& w);

// "QPushButton pause_encode", or with the nearest named parent when it has
// no name ("QPushButton in korvane::Settings settings").
std::string name_of(const QWidget& w);

// One line per cut text: "<widget> \"<text>\" needs N px, has M px" (without
// the text where the cut control has none).
std::string describe(const CutText& cut);

}  // namespace korvane

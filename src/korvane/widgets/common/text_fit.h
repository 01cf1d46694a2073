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

// Every visible push button, check box, radio button, label, combo box, tab
// and group box title in `window` (a shown widget) whose text does not fit.
// What a text needs, by kind:
// - buttons, check boxes, radios: the text and icon within the style's
//   contents rectangle (a check box's own hint, indicator included);
// - labels of plain text: the text's lines within the contents; a word-wrapped
//   label its wrapped lines in its height, and its longest word in its width;
// - combo boxes: the width their own size hint gives the current item;
// - group boxes: the title and its check box within the box;
// - tab bars: every tab's own size, unless the bar elides its titles and the
//   tab's tooltip holds its whole title, and every tab inside the bar unless
//   its scroll arrows show.
// Not counted: hidden widgets, empty texts, rich text and pixmap labels,
// controls that elide their own text (the `elides_text` property), and
// widgets that a scroll area has scrolled partly or wholly out of view. A
// widget cut by a parent that is not a scroll area is counted.
std::vector<CutText> cut_texts(const QWidget& window);

// The least width at which `w`'s text fits as above (for a word-wrapped label,
// its longest word); 0 for a widget without text of those kinds.
int text_width(const QWidget& w);

// One line per cut text: "<widget> \"<text>\" needs N px, has M px".
std::string describe(const CutText& cut);

}  // namespace korvane

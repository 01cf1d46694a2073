#pragma once
// Controls that show a long text cut short with "…" where their space is
// fixed, and the whole text as their tooltip: the output folder's button and
// the main window's combos whose items are longer than their place (profile
// names, translated rotations and flips). They keep their full text (`text()`,
// `currentText()`), which the program reads.

#include <QPushButton>

#include "korvane/widgets/common/combo.h"

namespace korvane {

// Set on a control that draws its own text elided, with the whole text as
// its tooltip; the text-fit check does not count it as cut.
inline constexpr const char* elides_text = "korvane_elides_text";

class ElidedButton : public QPushButton {
public:
    explicit ElidedButton(QWidget* parent = nullptr);
    // As narrow as "…" needs; the layout gives it what the row has.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

class ElidedCombo : public Combo {
public:
    // At least `least` wide (0: as narrow as "…" needs); where the row has
    // room, as wide as its current item needs.
    explicit ElidedCombo(int least, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The current text as it fits the edit field, and the room it has there.
    QString shown_text() const;
    int text_room(int width) const;
    int least_;
};

}  // namespace korvane

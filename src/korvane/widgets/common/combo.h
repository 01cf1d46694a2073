#pragma once
// The GUI's combo box. QComboBox builds its pop-up list (a frame holding a
// list view with its scroll bars and scrollers) at its first font change, only
// to hand the list that font. The style sheet's font size gives every combo
// such a change as it is polished, so each window built, and then polished,
// the lists of all its combos before it was first shown. This one leaves the
// list to be built when it is first needed; built then, it takes the combo's
// font as any child window that inherits its parent's font does.
//
// A list the user's data makes long (saved profiles, after-run scripts) is
// not measured item by item: QComboBox shapes every item's text for its size
// hints, and its list view every item again at each font change, which for a
// hundred thousand items took seconds. Past `measured_items` this one sizes
// itself by QComboBox's own reckoning over its longest texts only, and its
// list view gives every item the first one's height.

#include <QComboBox>

#include <optional>

namespace korvane {

class Combo : public QComboBox {
public:
    // Lists up to this long are measured by QComboBox itself, item by item.
    static constexpr int measured_items = 200;

    explicit Combo(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The list is shown at least as wide as its widest item needs to be drawn
    // whole: Qt sizes it by the combo's own measure, which leaves out the room
    // a list item draws beside its text, so a long item would end in "…".
    void showPopup() override;

    // The list gets the fixed width `width` where it is narrower than that.
    // A list not yet built is not built for this: it gets the width before it
    // is first shown, measured against the width it has had since it was built.
    void widen_list(int width);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool has_list() const;
    void apply_list_width();
    bool long_list() const;
    // A long list's view lays its items out alike.
    void follow_length();
    // Builds the list where it is not built yet.
    void lay_out_alike(bool alike);
    QSize long_list_hint() const;
    void fit_list_to_items();

    // QComboBox's own handling of a font change also forgets its size hint; a
    // hint reckoned before the change needs it.
    mutable bool hinted_ = false;
    int list_width_ = 0;  // owed to the list
    mutable std::optional<QSize> long_hint_;
};

// Whether the combo's list draws item `row` whole in an item `width` pixels
// wide, told by drawing it with the list's own delegate against a wide one.
bool list_item_whole(const QComboBox& combo, int row, int width);
// The least item width at which the list draws item `row` whole.
int least_list_item_width(const QComboBox& combo, int row);
// The width each item of the shown list has (0 while it is not shown).
int shown_list_item_width(const QComboBox& combo);

}  // namespace korvane

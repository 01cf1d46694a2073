#pragma once
// A control that goes with another: a field's browse button is switched off
// and on with its field, whichever code switches the field.

class QWidget;

namespace korvane {

// Keeps `follower` enabled exactly while `leader` is, from now on.
void enabled_with(QWidget& leader, QWidget& follower);

}  // namespace korvane

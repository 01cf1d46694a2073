#pragma once
// A scroll area that gives way in height only: its least width is its
// content's, so the window stays wide enough for the content and nothing is
// scrolled or cut sideways; its least height is at most `shortest`, its
// vertical scroll bar showing the rest. Drawn without a frame of its own, on
// its surroundings' background.

#include <QScrollArea>

namespace korvane {

class HeightScroll : public QScrollArea {
public:
    // `name` is its object name, which its frameless rule selects.
    HeightScroll(QWidget* parent, int shortest, const char* name);

    // Shows `content`, built where it is to stand (in `viewport()`), so that
    // taking it in does not move it: under a style sheet a moved widget is
    // restyled once more.
    void hold(QWidget* content);

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int shortest_;
};

}  // namespace korvane

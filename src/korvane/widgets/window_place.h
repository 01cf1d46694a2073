#pragma once
// Where windows open: wholly inside the screen's available area (what the
// desktop's panels leave), title bar and frame included. The main window
// takes its base size where that fits and the whole area where it does not;
// every other window opens over the main window as its child.
//
// A window manager frames a window only once it is mapped, so before the
// first show the frame is a guess (the owner's frame, or none); each window
// is placed again when it is first exposed and its frame is known.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace korvane {

// The main window's size where the screen holds it with its frame.
inline constexpr QSize main_window_size{1350, 750};

struct Placement {
    QPoint frame_top_left;  // where QWidget::move puts a window's frame
    QSize size;             // the window's own size, its frame around it
};

// What `available` leaves for a window inside `frame`.
QSize room_inside(QRect available, QMargins frame);

// The main window's size: `main_window_size` where `available` holds it with
// its frame, else all the room there is.
QSize main_window_size_in(QRect available, QMargins frame);

// `wanted` no larger than `available` holds with `frame` around it (but no
// smaller than `least`, which the window keeps anyway), its frame centred on
// `centre` and then moved inside `available`, its top edge first.
Placement place_in(QSize wanted, QSize least, QMargins frame, QRect available, QPoint centre);

// Places the main window on its screen and shows it.
void show_main_window(QWidget& window);

// Shows `window` over `owner`'s window, inside the available area of its
// screen, as that window's child (a Qt child with the Qt::Window flag, a
// window of its own); one already showing is raised. Best built as that
// child already: a window adopted now is restyled by its new parent's sheet.
void open_over(QWidget& window, QWidget& owner);

}  // namespace korvane

#include "korvane/widgets/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace korvane {

namespace {

QSize framed(QSize size, QMargins frame) {
    return {size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom()};
}

// The frame a window manager has put around `window`, where it has.
QMargins frame_of(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && handle->isExposed() ? handle->frameMargins() : QMargins();
}

QSize least_of(const QWidget& window) { return window.minimumSize().expandedTo(window.minimumSizeHint()); }

// A window never moved is put where the window manager likes; each is moved once.
void apply(QWidget& window, const Placement& p, bool first) {
    if (window.size() != p.size) window.resize(p.size);
    if (first || window.frameGeometry().topLeft() != p.frame_top_left) window.move(p.frame_top_left);
}

// Places the window once more when it is first exposed, its frame known by then.
class PlaceWhenFramed : public QObject {
public:
    PlaceWhenFramed(QWidget& window, std::function<Placement(QMargins)> place)
        : QObject(window.windowHandle()), window_(&window), place_(std::move(place)) {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && handle && handle->isExposed()) {
            handle->removeEventFilter(this);
            if (window_) apply(*window_, place_(handle->frameMargins()), false);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<Placement(QMargins)> place_;
};

// Shows the window where `place` puts it for a frame guessed now, and again
// for its real frame once it has one.
void show_placed(QWidget& window, QMargins guess, std::function<Placement(QMargins)> place) {
    apply(window, place(guess), true);
    window.show();
    if (window.windowHandle()) new PlaceWhenFramed(window, std::move(place));
}

QRect available_of(const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QSize room_inside(QRect available, QMargins frame) {
    return {std::max(0, available.width() - frame.left() - frame.right()),
            std::max(0, available.height() - frame.top() - frame.bottom())};
}

QSize main_window_size_in(QRect available, QMargins frame) {
    const QSize room = room_inside(available, frame);
    return main_window_size.width() <= room.width() && main_window_size.height() <= room.height() ? main_window_size
                                                                                                  : room;
}

Placement place_in(QSize wanted, QSize least, QMargins frame, QRect available, QPoint centre) {
    const QSize size = wanted.boundedTo(room_inside(available, frame)).expandedTo(least);
    QRect outer(QPoint(), framed(size, frame));
    outer.moveCenter(centre);
    // Right and bottom first, so that a window larger than the area keeps its
    // title bar and left edge in it.
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return {outer.topLeft(), size};
}

void show_main_window(QWidget& window) {
    // The primary screen, where the start-up centres it.
    QWidget* w = &window;
    show_placed(window, frame_of(window), [w](QMargins frame) {
        const QRect available = available_of(nullptr);
        return place_in(main_window_size_in(available, frame), least_of(*w), frame, available, available.center());
    });
}

void open_over(QWidget& window, QWidget& owner) {
    QWidget* top = owner.window();
    if (window.parentWidget() != top) window.setParent(top, window.windowFlags() | Qt::Window);
    if (window.isVisible()) {
        window.raise();
        window.activateWindow();
        return;
    }
    // A window sized by its maker keeps that size; else it takes its layout's.
    const QSize wanted = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    QWidget* w = &window;
    QPointer<QWidget> over = top;
    // Until this window has a frame of its own, the main window's is the best guess.
    show_placed(window, frame_of(*top), [w, over, wanted](QMargins frame) {
        const QRect available = available_of(over ? over->screen() : nullptr);
        const QPoint centre = over ? over->frameGeometry().center() : available.center();
        return place_in(wanted, least_of(*w), frame, available, centre);
    });
    window.raise();
    window.activateWindow();
}

}  // namespace korvane

#include "korvane/widgets/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace korvane {

namespace {

// Sees every paint of the application until the window's first one, since any
// of its widgets may be the first painted.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::function<void()> then)
        : QObject(&window), window_(&window), then_(std::move(then)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen_ || event->type() != QEvent::Paint) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_) return false;
        seen_ = true;
        // The whole window is painted and flushed to the screen within this
        // turn of the event loop; the next turn comes after it.
        QTimer::singleShot(0, this, [this] {
            QCoreApplication::instance()->removeEventFilter(this);
            then_();
        });
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> then_;
    bool seen_ = false;
};

}  // namespace

void after_first_paint(QWidget& window, std::function<void()> then) {
    QCoreApplication::instance()->installEventFilter(new FirstPaint(window, std::move(then)));
}

void report_first_paint(QWidget& window) {
    const char* file = std::getenv("KV_FIRST_PAINT");
    if (!file || !*file) return;
    after_first_paint(window, [file = std::string(file)] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::ofstream(file) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
    });
}

}  // namespace korvane

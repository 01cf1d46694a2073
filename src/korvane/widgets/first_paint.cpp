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
#include <string>

namespace korvane {

namespace {

// Sees every paint of the application until the window's first one, since any
// of its widgets may be the first painted.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::string file) : QObject(&window), window_(&window), file_(std::move(file)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen_ || event->type() != QEvent::Paint) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_) return false;
        seen_ = true;
        // The whole window is painted and flushed to the screen within this
        // turn of the event loop; the next turn comes after it.
        QTimer::singleShot(0, this, [this] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::ofstream(file_) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
            QCoreApplication::instance()->removeEventFilter(this);
        });
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::string file_;
    bool seen_ = false;
};

}  // namespace

void report_first_paint(QWidget& window) {
    const char* file = std::getenv("KV_FIRST_PAINT");
    if (!file || !*file) return;
    QCoreApplication::instance()->installEventFilter(new FirstPaint(window, file));
}

}  // namespace korvane

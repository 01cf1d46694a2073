#include "korvane/widgets/first_paint.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korvane {

namespace {

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::string file) : QObject(&window), file_(std::move(file)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The whole window is painted and flushed to the screen within this
            // turn of the event loop; the next turn comes after it.
            QTimer::singleShot(0, this, [this, watched] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::ofstream(file_) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
                watched->removeEventFilter(this);
            });
        }
        return false;
    }

private:
    std::string file_;
    bool seen_ = false;
};

}  // namespace

void report_first_paint(QWidget& window) {
    const char* file = std::getenv("KV_FIRST_PAINT");
    if (!file || !*file) return;
    window.installEventFilter(new FirstPaint(window, file));
}

}  // namespace korvane

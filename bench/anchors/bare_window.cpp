// The start-up bench's anchor: a bare Qt Widgets window, shown on the same
// display and timed the same way as korvane's main window (the monotonic
// clock written to KV_FIRST_PAINT once its first paint is on the screen);
// then it quits.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::string file) : window_(window), file_(std::move(file)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen_ || event->type() != QEvent::Paint) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &window_) return false;
        seen_ = true;
        QTimer::singleShot(0, this, [this] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::ofstream(file_) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
            QCoreApplication::quit();
        });
        return false;
    }

private:
    QWidget& window_;
    std::string file_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1350, 750);
    window.setWindowTitle("Bare window");
    const char* file = std::getenv("KV_FIRST_PAINT");
    FirstPaint watch(window, file ? file : "");
    if (file && *file) app.installEventFilter(&watch);
    window.show();
    return app.exec();
}

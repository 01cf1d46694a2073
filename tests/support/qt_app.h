#pragma once
// The one QApplication of a GUI test program, made on first use (offscreen
// unless the environment says otherwise). Include only from *_gui_test.cpp.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

namespace kvtest {

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "korvane-gui-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// Runs `act` on the next modal dialog once it is shown (polled from the event
// loop that dialog's exec() runs); gives up after about five seconds.
inline void when_modal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}  // namespace kvtest

#pragma once
// The one application object of a GUI test program, made on first use
// (offscreen unless the environment says otherwise). Include only from
// *_gui_test.cpp.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

#include "korvane/widgets/application.h"

namespace kvtest {

// The application's own object, so windows that need it can be built. It is
// never destroyed: at the program's exit Qt's own statics may already be gone.
inline korvane::KorvaneApp& korvane_app() {
    static int argc = 1;
    static char name[] = "korvane-gui-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static auto* app = new korvane::KorvaneApp(argc, argv);
    return *app;
}

inline QApplication& qt_app() { return korvane_app(); }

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

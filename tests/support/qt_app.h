#pragma once
// The one application object of a GUI test program, made on first use
// (offscreen unless the environment says otherwise). Include only from
// *_gui_test.cpp.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/base/language.h"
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

// Lets the event loop run what is queued.
inline void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs the event loop until `done` holds, for at most `ms`; whether it holds.
// The loop sleeps until the next event rather than spinning, so the threads
// and processes waited for keep the processor; a short timer wakes it to look
// at `done` again when no event comes.
template <class F>
bool soon(F done, int ms = 5000) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(5);
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

inline std::string text(const QLineEdit* field) { return field->text().toStdString(); }

// A combo's items, first to last.
inline std::vector<std::string> texts(const QComboBox* combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
    return out;
}

// Every interface language's code.
inline std::vector<std::string> all_languages() {
    return {korvane::supported_languages.begin(), korvane::supported_languages.end()};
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

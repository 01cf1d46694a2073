/*
 * Runs a progress window over short scripted task lists and checks which tasks started, what the
 * bar showed and how the window ended. The tasks made by the fixture write into ran and seen,
 * reading the bar through a pointer that a test sets between building the window and calling
 * run(). Where the constructor runs the tasks itself, that pointer is still null during the run.
 * Signal mode is checked apart: there the first task alone runs and reports its own progress
 * through signals.
 */
#include "korvane/widgets/progress_bar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include <stdexcept>

#include "korvane/models/config.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/qt_app.h"

using korvane::ProgressBar;
using korvane::Task;
using korvane::TaskCall;

namespace {

class ProgressWindow : public ::testing::Test {
protected:
    // The app is held by reference and not owned here, so a config or shutdown flag from another
    // test could still be set. Both are replaced before a window is built.
    void SetUp() override {
        app.korvane.config = std::make_shared<korvane::Config>(sandbox.config());
        app.korvane.shutting_down = false;
    }
    void TearDown() override { app.korvane.shutting_down = false; }

    // A task that notes its number and the bar's value when it starts.
    Task noting(int n) {
        // The lambda keeps the fixture's address, so the task must not outlive the test. A value
        // of -1 in seen means that the task ran before bar was set.
        return {"task " + std::to_string(n), [this, n](TaskCall&) {
                    ran.push_back(n);
                    seen.push_back(bar ? bar->value() : -1);
                }};
    }
    // Clicks Cancel; the click is seen where events are processed next.
    void click_cancel_later() {
        auto* button = bar->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        // A queued call only posts the click. The handler runs when events are next processed, not
        // inside this function, and both halves of the cancel test depend on that delay.
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    }

    korvane::KorvaneApp& app = kvtest::korvane_app();
    kvtest::ConfigSandbox sandbox;
    // Not owned: it points at a window local to the test and has to be set anew for each window.
    ProgressBar* bar = nullptr;
    std::vector<int> ran, seen;
};

}  // namespace

TEST_F(ProgressWindow, ListModeRunsEveryTaskAndSteps) {
    ProgressBar window(app, {noting(1), noting(2), noting(3)}, false, false);
    bar = &window;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.objectName(), "ProgressBar");
    EXPECT_EQ(window.styleSheet(), "#ProgressBar{border: 1px solid #aaa}");
    EXPECT_EQ(window.minimumWidth(), 400);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.findChild<QPushButton*>(), nullptr);  // no Cancel unless asked

    kvtest::LogCapture logs;
    window.run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // Each value is the share of tasks finished before this one starts, in whole percent: 0 of 3
    // is 0, 1 of 3 is 33, 2 of 3 is 66.
    EXPECT_EQ(seen, (std::vector<int>{0, 33, 66}));
    EXPECT_EQ(window.value(), 100);
    EXPECT_EQ(window.status_text(), "task 3");
    EXPECT_TRUE(logs.has("INFO:Running task task 2"));
    EXPECT_TRUE(window.isVisible());  // the caller releases it
}

TEST_F(ProgressWindow, CancelStopsTheRemainingTasks) {
    {
        // Clicked while a task that processes no events runs: seen before the next one,
        // which still runs; the one after never starts.
        ProgressBar window(app, {noting(1), {"click", [this](TaskCall&) { click_cancel_later(); }}, noting(3), noting(4)},
                           false, false, true);
        bar = &window;
        window.run();
        EXPECT_EQ(ran, (std::vector<int>{1, 3}));
        EXPECT_TRUE(window.cancelled());
        // Three of four tasks were finished when the run ended, so the bar stays at 75 and does
        // not jump to 100.
        EXPECT_EQ(window.value(), 75);
        EXPECT_FALSE(window.isVisible());
    }
    ran.clear();
    {
        // Clicked inside a task that processes events itself: that task ends the run.
        ProgressBar window(app,
                           {noting(1),
                            {"click and wait",
                             [this](TaskCall&) {
                                 click_cancel_later();
                                 QCoreApplication::processEvents();
                             }},
                            noting(3)},
                           false, false, true);
        bar = &window;
        window.run();
        EXPECT_EQ(ran, (std::vector<int>{1}));
        // The task that was cancelled from within still counts as finished: two of three gives 66.
        EXPECT_EQ(window.value(), 66);
    }
}

TEST_F(ProgressWindow, SignalModeRunsTheFirstTaskWithItsSignals) {
    std::vector<int> reported;
    bool asked_to_stop = false;
    Task reporting{"report", [&](TaskCall& call) {
                       auto* signal = call.arguments.find<korvane::ProgressSignal>("signal");
                       auto* stop = call.arguments.find<korvane::StopSignal>("stop_signal");
                       // Inside a lambda this assertion leaves only the task, not the test. It
                       // comes before the pointers are used.
                       ASSERT_TRUE(signal && stop);
                       EXPECT_EQ(*call.arguments.find<std::string>("own"), "kept");
                       stop->connect([&] { asked_to_stop = true; });
                       for (int v : {10, 60}) {
                           // The bar takes the value before send() returns, so the next line
                           // already reads 10, then 60.
                           signal->send(v);
                           reported.push_back(bar->value());
                       }
                   }};
    // Set before the task is copied into the window's list. The signals are added beside the
    // task's own arguments and do not replace them.
    reporting.arguments.set("own", std::string("kept"));
    ProgressBar window(app, {reporting, noting(2)}, true, false, true);
    bar = &window;
    window.run();
    EXPECT_EQ(reported, (std::vector<int>{10, 60}));
    EXPECT_TRUE(ran.empty());  // the second task never runs
    EXPECT_FALSE(asked_to_stop);
    // In signal mode cancelling passes the request to the task's stop handler, which is still
    // connected after the run, and leaves cancelled() false.
    window.cancel();
    EXPECT_TRUE(asked_to_stop);
    EXPECT_FALSE(window.cancelled());
}

TEST_F(ProgressWindow, ShuttingDownStopsASignalTaskAtItsFirstReport) {
    // Must be set before the window is built, because this constructor runs the task at once.
    app.korvane.shutting_down = true;
    int reports_after_stop = 0;
    bool stopped = false;
    ProgressBar window(app,
                       {{"download",
                         [&](TaskCall& call) {
                             call.arguments.find<korvane::StopSignal>("stop_signal")->connect([&] { stopped = true; });
                             // The stop handler is called during send(0), so the loop condition
                             // ends the loop before 10 is sent. The task then goes on to its last
                             // line and returns normally.
                             for (int v = 0; v <= 100 && !stopped; v += 10) call.arguments.find<korvane::ProgressSignal>("signal")->send(v);
                             reports_after_stop = stopped ? 1 : 0;
                         }}},
                       true);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reports_after_stop, 1);
    EXPECT_EQ(window.value(), 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ProgressWindow, HiddenAndEmptyRuns) {
    ProgressBar hidden(app, {noting(1), noting(2)}, false, true, false, true);
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(hidden.value(), 100);

    kvtest::LogCapture logs;
    // An empty list is logged as an error but does not throw, and the bar stays at its start
    // value.
    ProgressBar empty(app, {});
    EXPECT_TRUE(logs.has("ERROR:Progress bar RUN called without any tasks"));
    EXPECT_EQ(empty.value(), 0);
}

TEST_F(ProgressWindow, FailingTaskClosesTheWindowAndReachesTheCaller) {
    kvtest::LogCapture logs;
    ProgressBar window(app, {noting(1), {"broken", [](TaskCall&) { throw std::runtime_error("tool missing"); }}, noting(3)},
                       false, false);
    // The window closes and logs first, then the task's own exception type reaches the caller. The
    // third task does not start.
    EXPECT_THROW(window.run(), std::runtime_error);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_TRUE(logs.has_prefix("ERROR:Could not run task broken with config {\"version\":"));
    EXPECT_TRUE(logs.has_prefix("ERROR:Exception in 'run': tool missing"));

    // Built with auto_run, the failure leaves the constructor.
    EXPECT_THROW(ProgressBar(app, {{"broken", [](TaskCall&) { throw std::runtime_error("again"); }}}),
                 std::runtime_error);
}

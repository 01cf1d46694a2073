#pragma once
// The preview thread: runs one FFmpeg preview command and tells the main
// widget how it went. It takes its argument list when it is built and reads
// nothing else afterwards; what it says travels through queued signals, which
// the main widget relays as its own `thread_logging_signal` and
// `thumbnail_complete` while this is the preview it waits for.

#include <QThread>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/widgets/common/run_end.h"

namespace korvane {

class MainPage;

// What a finished preview run says: the log lines (a level name, a colon and
// the message) and the statuses, in order. An OpenCL failure says 2 and then 0.
struct ThumbnailOutcome {
    std::vector<std::string> lines;
    std::vector<int> statuses;
};
ThumbnailOutcome judge_thumbnail_run(int returncode, std::string_view output);

class ThumbnailCreator : public QThread {
    Q_OBJECT
public:
    // `main` is also its Qt parent.
    ThumbnailCreator(MainPage& main, std::vector<std::string> command);
    // Stops the run and waits for the thread.
    ~ThumbnailCreator() override;

    MainPage& main;
    const std::vector<std::string> command;

    // Asks the run to end now: its FFmpeg is killed and it reports nothing.
    // Returns at once; the thread's `finished` follows.
    void stop() { stop_.store(true); }
    // Waits for the thread.
    void join();

signals:
    void log_line(const QString& text);
    void status(int status);

protected:
    void run() override;

private:
    std::atomic<bool> stop_{false};
    RunEnd end_;
};

}  // namespace korvane

#pragma once
// The background threads of the subtitle and HDR10+ extractions. Each takes
// what it needs from the main widget and the state record when it is built
// (on the GUI thread), then touches no widget or record: log lines go to the
// main widget's `thread_logging_signal`, progress and the end to the signals
// its caller hands over, all queued to the GUI thread. Destroying a thread
// object stops its run (ending every process it started) and waits for it.

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

#include "korvane/probe/extraction.h"
#include "korvane/widgets/common/run_end.h"
#include "korvane/widgets/main/main_page.h"

namespace korvane {

class KorvaneApp;

class ExtractSubtitleSRT : public QThread {
    Q_OBJECT
public:
    // `signal` of `receiver` is emitted once when the run ends, whatever its outcome.
    template <class R>
    ExtractSubtitleSRT(KorvaneApp& app, MainPage& main, int index, R* receiver, void (R::*signal)())
        : ExtractSubtitleSRT(app, main, index) {
        connect(this, &ExtractSubtitleSRT::extract_completed, receiver, signal);
    }
    ExtractSubtitleSRT(KorvaneApp& app, MainPage& main, int index);
    ~ExtractSubtitleSRT() override;

    // Ends the run and its FFmpeg; the completion is still reported.
    void stop() { stop_ = true; }

    const SubtitleExtraction& job() const { return job_; }

signals:
    void extract_completed();
    void log_line(const QString& text);

protected:
    void run() override;

private:
    SubtitleExtraction job_;
    std::atomic<bool> stop_{false};
    RunEnd end_;
};

class ExtractHDR10 : public QThread {
    Q_OBJECT
public:
    // `signal` gets the metadata file's path (empty when the run ended before
    // FFmpeg started) once the run ends; `ffmpeg_signal` gets the progress lines.
    template <class R>
    ExtractHDR10(KorvaneApp& app, MainPage& main, R* receiver, void (R::*signal)(const QString&),
                 void (R::*ffmpeg_signal)(const QString&))
        : ExtractHDR10(app, main) {
        connect(this, &ExtractHDR10::extraction_ended, receiver, signal);
        connect(this, &ExtractHDR10::progress_line, receiver, ffmpeg_signal);
    }
    ExtractHDR10(KorvaneApp& app, MainPage& main);
    ~ExtractHDR10() override;

    // Ends the run with both of its processes; the end is still reported.
    void stop() { stop_ = true; }
    bool stopped() const { return stop_; }

    const Hdr10PlusExtraction& job() const { return job_; }

signals:
    void extraction_ended(const QString& path);
    void progress_line(const QString& text);
    void log_line(const QString& text);

protected:
    void run() override;

private:
    Hdr10PlusExtraction job_;
    std::atomic<bool> stop_{false};
    RunEnd end_;
};

// Builds, without starting it, the HDR10+ extraction of the current video as
// the x265 panel drives it (the panel connects the two result signals); the
// main widget is the thread's parent, so it outlives the panel. Replaceable
// so tests hand the panel a stand-in.
using Hdr10PlusStarter = std::function<ExtractHDR10*(KorvaneApp& app, MainPage& main)>;
Hdr10PlusStarter& hdr10plus_starter();

}  // namespace korvane

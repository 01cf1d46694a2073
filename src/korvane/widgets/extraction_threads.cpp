/*
 * Wraps two extraction functions in QThread subclasses. A constructor copies the inputs into job_,
 * run() works from that copy and reports through signals, and stop_ is passed along so that
 * another thread can end the work early.
 */
#include "korvane/widgets/extraction_threads.h"

#include "korvane/models/config.h"
#include "korvane/models/korvane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"

namespace korvane {

// The log lines reach the main widget through the thread's own signal, so a
// main widget being destroyed is simply no longer connected.

ExtractSubtitleSRT::ExtractSubtitleSRT(KorvaneApp& app, MainPage& main, int index) : QThread(&main) {
    const Config& config = *app.korvane.config;
    job_.ffmpeg = config.ffmpeg.value_or(std::filesystem::path("ffmpeg"));
    job_.source = main.input_video.value_or(std::filesystem::path());
    job_.output_video = main.output_video();
    job_.index = index;
    connect(this, &ExtractSubtitleSRT::log_line, &main, &MainPage::thread_logging_signal);
}

ExtractSubtitleSRT::~ExtractSubtitleSRT() {
    // The stop request comes before the wait, or the destructor would block until the extraction
    // finished by itself. Destroying a QThread that still runs aborts the program.
    stop();
    wait();
    end_.joined();
}

void ExtractSubtitleSRT::run() {
    // Declared first and so destroyed last, after the closing signal has been emitted.
    const RunEnd::Mark ending(end_);
    guarded("ExtractSubtitleSRT", [this] {
        run_subtitle_extraction(job_, [this](const std::string& line) { emit log_line(q(line)); }, stop_);
    });
    emit extract_completed();
}

ExtractHDR10::ExtractHDR10(KorvaneApp& app, MainPage& main) : QThread(&main) {
    const Config& config = *app.korvane.config;
    job_.ffmpeg = config.ffmpeg.value_or(std::filesystem::path("ffmpeg"));
    job_.tool = config.hdr10plus_parser;
    // Without a current video the job keeps its default source, work path and track.
    if (const auto& video = app.korvane.current_video) {
        job_.source = video->source;
        job_.work_path = video->work_path;
        job_.selected_track = video->video_settings.selected_track;
        job_.hdr10_plus = video->hdr10_plus;
    }
    connect(this, &ExtractHDR10::log_line, &main, &MainPage::thread_logging_signal);
}

ExtractHDR10::~ExtractHDR10() {
    stop();
    wait();
    end_.joined();
}

void ExtractHDR10::run() {
    const RunEnd::Mark ending(end_);
    // Lives outside the guarded block so that it can still be reported, empty, when the extraction
    // throws before returning a path.
    std::string path;
    guarded("ExtractHDR10", [this, &path] {
        path = run_hdr10plus_extraction(
            job_, [this](const std::string& line) { emit log_line(q(line)); },
            [this](const std::string& line) { emit progress_line(q(line)); }, stop_);
    });
    // Always: the caller's busy animation waits for it.
    emit extraction_ended(q(path));
}

Hdr10PlusStarter& hdr10plus_starter() {
    // The static is handed out by mutable reference: assigning to it changes what later callers
    // start.
    static Hdr10PlusStarter starter = [](KorvaneApp& app, MainPage& main) { return new ExtractHDR10(app, main); };
    return starter;
}

}  // namespace korvane

/*
 * Writes one subtitle stream of the loaded source to an SRT file without blocking the GUI. The
 * start function copies the paths and index it needs, wires the end signals and starts a thread.
 * That thread builds the file name and FFmpeg's arguments, waits for the command and turns its
 * outcome into log lines.
 */
#include "korvane/widgets/subtitle_extraction.h"

#include <QThread>

#include <algorithm>
#include <optional>

#include "korvane/app/language.h"
#include "korvane/models/config.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/main_page.h"
#include "korvane/widgets/panels/subtitle_list.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

class SrtExtraction : public QThread {
public:
    SrtExtraction(MainPage& main, std::optional<fs::path> ffmpeg, fs::path source, std::string output, int index)
        : QThread(&main), main_(main), ffmpeg_(std::move(ffmpeg)), source_(std::move(source)),
          output_(std::move(output)), index_(index) {}
    // A thread object never goes before its thread.
    ~SrtExtraction() override { wait(); }

protected:
    void run() override {
        const std::string number = std::to_string(index_);
        // An exception leaving run() would end the program, so a failure becomes a log line and
        // the thread still finishes normally.
        try {
            const std::string file = srt_extraction_file(output_, index_);
            log("INFO:" + t("Extracting subtitles to") + " " + file);
            if (!ffmpeg_) throw VaneError("no FFmpeg is configured");
            const ExecuteResult result = execute(srt_extraction_command(*ffmpeg_, source_, index_, file));
            if (result.returncode != 0)
                log("WARNING:" + t("Could not extract subtitle track") + " " + number + ": " + result.out + result.err);
            else
                log("INFO:" + t("Extracted subtitles successfully"));
        } catch (const std::exception& e) {
            log("ERROR:" + t("Could not extract subtitle track") + " " + number + " - " + e.what());
        }
    }

private:
    void log(const std::string& text) { emit main_.thread_logging_signal(QString::fromStdString(text)); }

    MainPage& main_;
    std::optional<fs::path> ffmpeg_;
    fs::path source_;
    std::string output_;
    int index_;
};

}  // namespace

// The video's own extension stays: "C:\out\a.mkv" with index 3 gives "C:/out/a.mkv.3.srt".
std::string srt_extraction_file(const std::string& output_video, int index) {
    std::string file = output_video + "." + std::to_string(index) + ".srt";
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

std::vector<std::string> srt_extraction_command(const fs::path& ffmpeg, const fs::path& source, int index,
                                                const std::string& file) {
    // "0:3" is stream 3 of the first input counted over all stream types, not the third subtitle.
    // With -y an existing file is overwritten instead of FFmpeg asking first.
    return {ffmpeg.string(), "-y", "-i", source.string(), "-map", "0:" + std::to_string(index), "-c", "srt", "-f",
            "srt", file};
}

void start_srt_extraction(KorvaneApp& app, MainPage& main, int index, Subtitle& row) {
    const auto& config = app.korvane.config;
    auto* thread = new SrtExtraction(main, config ? config->ffmpeg : std::nullopt,
                                     main.input_video.value_or(fs::path()), main.output_video(), index);
    // Both connections come before start(), so even a run that ends at once is noticed. Should the
    // row be deleted earlier, Qt drops its connection and the extraction goes on.
    QObject::connect(thread, &QThread::finished, &row, &Subtitle::extract_completed_signal);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace korvane

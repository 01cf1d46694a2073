#pragma once
// The "Encoding Queue" tab, for now a plain list of the queued videos: it
// recovers the saved queue at start, adds the loaded video and saves the
// queue file. No removing, moving, pausing, priority or after-done action
// here yet, and its ignore-errors box is not shown: errors stop a run and
// nothing runs after it.

#include <QWidget>

#include <filesystem>

class QCheckBox;
class QListWidget;

namespace korvane {

class KorvaneApp;
class MainPage;
class VideoOptions;

class EncodingQueue : public QWidget {
    Q_OBJECT
public:
    // Reads the saved queue (the start-up check).
    EncodingQueue(VideoOptions* container, KorvaneApp& app);

    // The rows afresh from the queue, one per video numbered from 1.
    void new_source();
    // Checks the loaded source, builds its commands and queues a copy of it;
    // false when the checks or the command build refused it.
    // KorvaneInternalException (with the output path, a blank and "out file is
    // already in queue") when an unfinished queued video has the same output.
    bool add_to_queue();
    // Ticked: a failed video does not stop the run.
    bool ignore_errors() const;
    void run_after_done() {}
    void reset_pause_encode() {}

    QListWidget* rows = nullptr;
    // The "Ignore Errors" box; unticked and hidden here.
    QCheckBox* ignore_errors_box = nullptr;

private:
    // The queue of a file with its completed videos dropped and the rest made
    // ready again, kept when the user agrees; false when the file could not be read.
    bool recover(const std::filesystem::path& file);
    void save();

    MainPage& main_;
    KorvaneApp& app_;
};

}  // namespace korvane

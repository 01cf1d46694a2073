#pragma once
// The "Encoding Queue" tab: one EncodeItem row per queued video, and the only
// reader and writer of the queue file. It checks the stored queue at start,
// queues the loaded video, removes, moves, retries and clears queued videos,
// brings one back into the editor, saves and loads the queue by hand, and
// holds the run controls: pause queue, pause encode, the encoder's priority,
// "Ignore Errors" and the after-conversion action. Its work is spread by
// concern: encoding_queue_row.cpp (a row), encoding_queue_top_row.cpp (the
// top row and the after-conversion action), encoding_queue_recovery.cpp (the
// stored queue at the start, and the queue files the user picks).

#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "korvane/models/video.h"
#include "korvane/widgets/common/vane_list.h"
#include "korvane/worker/after_done.h"
#include "tarvik/shared_variables.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace korvane {

class EncodingQueue;
class KorvaneApp;
class MainPage;
class VideoOptions;

// One queued video. Its place in the list is a plain widget of the row's
// height (`row_widget`), which owns it; its frame (a tab widget used only as
// the frame of its grid), buttons and labels are built there when it first
// comes into view (`build`), so that a long queue only builds the rows on
// screen. Until then they are null and the place stays hidden.
class EncodeItem : public ListRow {
public:
    EncodeItem(EncodingQueue* parent, std::shared_ptr<const Video> video, int index);
    // Builds and shows what the row holds; nothing once built.
    void build();
    bool built() const { return built_; }
    // Up and down usable except where the row is first or last in its queue.
    void update_arrows();

    void set_first(bool first) override { this->first = first; }
    void set_last(bool last) override { this->last = last; }
    bool enabled() const override { return true; }
    QWidget* row_widget() override;

    EncodingQueue* parent;
    int index;
    bool first = false;
    bool last = false;
    // The row's own copy, made when it is built (until then the queue's
    // record itself); the buttons reach the queue through its uuid.
    std::shared_ptr<const Video> video;
    struct Widgets {
        QPushButton* up_button = nullptr;
        QPushButton* down_button = nullptr;
        QPushButton* cancel_button = nullptr;
        QPushButton* reload_button = nullptr;
        QPushButton* retry_button = nullptr;  // cancelled videos only
    } widgets;
    QTabWidget* frame = nullptr;
    QLabel* title = nullptr;
    QLabel* status = nullptr;
    QPushButton* watch_button = nullptr;  // completed videos only
    QPushButton* open_button = nullptr;

private:
    bool built_ = false;
    QWidget* slot_;  // owns this row
};

class EncodingQueue : public VaneList {
    Q_OBJECT
public:
    // Builds the top row; the container then calls load_stored_queue.
    EncodingQueue(VideoOptions* container, QWidget* parent, KorvaneApp& app);
    // The start-up check on the queue file, once the tab sits in its final
    // place: rows built before a move there would all take the style again.
    // Nothing without a queue file (the self-test's state record).
    void load_stored_queue();

    KorvaneApp& app;
    MainPage& main;
    bool encode_paused = false;

    QPushButton* load_queue_button = nullptr;
    QPushButton* save_queue_button = nullptr;
    QComboBox* priority_widget = nullptr;
    QComboBox* after_done_combo = nullptr;
    QCheckBox* ignore_errors_box = nullptr;
    QPushButton* pause_encode = nullptr;
    QPushButton* pause_queue = nullptr;
    QPushButton* clear_queue = nullptr;

    // Checks the loaded source, builds its commands and queues a copy of it;
    // false when the checks or the command build refused it.
    // KorvaneInternalException (the queued output path, a blank and "out file
    // is already in queue") when an unfinished queued video has the same output.
    bool add_to_queue();
    void remove_item(const std::string& uuid, bool part_of_clear = false);
    void reload_from_queue(const Video& video);
    void retry_video(const std::string& uuid);
    void clear_complete();
    // Ignored while a command is being encoded.
    void move_up(ListRow* row) override;
    void move_down(ListRow* row) override;
    // The rows afresh from the queue.
    void new_source() override;
    // The base's reorder, then the queue in row order and the queue file;
    // nothing while encoding.
    void reorder(bool update = true, int height = 66) override;

    // The stored queue with each video as it stands, none running (at the
    // start, with the worker's journal of replies folded in first): the
    // queue at once for a file the user picked (`manual`), else when
    // anything is left to do and the user keeps it. The queue file is
    // written in either case, and then the journal removed. False when the
    // stored queue could not be rebuilt.
    bool queue_startup_check(const std::filesystem::path& queue_file, bool manual = false);
    void manually_save_queue();
    void manually_load_queue();

    void pause_resume_queue();
    void pause_resume_encode();
    void reset_pause_encode();
    // The worker starts every command unpaused: at a new command and at the
    // end of a run a "Resume Encode" left from before goes back to "Pause
    // Encode". Nothing is sent; a button that reads "Pause Encode" is left as it is.
    void drop_stale_pause();
    void set_priority();
    // Ticked: a failed video does not stop the run.
    bool ignore_errors() const;

    // The after-conversion choice and its run.
    void set_after_done();
    void run_after_done();
    const std::optional<std::string>& after_done_action() const { return after_done_.after_done_action(); }
    // How the action starts and which platform's actions are offered; the
    // combo is filled again with "None" chosen. Tests hand in their own.
    void use_after_done(AfterDoneStart start, tarvik::Platform p, std::filesystem::path folder);

    // The queue file; nothing without one (the self-test's state record).
    // False when nothing was written; a failure is told to the user.
    bool save();
    // The queue file after a worker's reply, then the worker's journal
    // (worker/outcome_journal.h), which holds nothing more once the file is written.
    void save_reply();
    std::string theme() const;
    // Builds the rows in and around the visible part of the list, and
    // always the first screenful.
    void build_rows_in_view();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TopRow;
    // Built before the list, which lays it out above its rows.
    static TopRow build_top_row(KorvaneApp& app);
    EncodingQueue(VideoOptions* container, QWidget* parent, KorvaneApp& app, TopRow row);
    void fill_after_done_combo();
    // The queued video with this uuid; nullptr when none.
    std::shared_ptr<Video> find(const std::string& uuid) const;

    // Tells the user that the queue file could not be written, and why.
    void tell_unsaved(const std::string& reason);

    AfterDone after_done_;
    bool hold_writes_ = false;
    std::optional<std::string> unsaved_told_;  // the failure of the last save, once told
    tarvik::Platform platform_ = tarvik::current_platform;
};

}  // namespace korvane

#pragma once
// What the tabs, panels, windows and background threads use of the main
// widget: its refresh and command build, the current choices they read, the
// loading flag and its signals. `Main` is the one real page; a test hands a
// panel a small page of its own instead of the whole main widget.

#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class KorvaneApp;
struct EncoderPlugin;
struct Video;

class MainPage : public QWidget {
    Q_OBJECT
public:
    MainPage(QWidget* parent, KorvaneApp& app) : QWidget(parent), app(app) {}

    KorvaneApp& app;
    // Set while the program fills controls: refreshes, command builds and the
    // track, interlace and profile handlers do nothing meanwhile. Set it
    // through LoadingGuard, so no failure can leave it set.
    bool loading_video = false;
    // The loaded source (a concatenation source: its list file); none when nothing is loaded.
    std::optional<std::filesystem::path> input_video;

    // Gathers every choice, rebuilds and shows the commands and, when asked
    // and the picture changed, the preview.
    virtual void page_update(bool build_thumbnail = true, bool force_build_thumbnail = false) = 0;
    // True when a non-empty command list was built and stored on the video.
    virtual bool build_commands() = 0;

    // The output path: folder, name and extension.
    virtual std::string output_video() const = 0;
    virtual bool remove_hdr() const = 0;
    // The seek method: true for "fast", false for "exact". A page without a
    // seek choice seeks exactly.
    virtual bool fast_time() const { return false; }
    virtual void set_fast_time(bool fast) { (void)fast; }
    // The encoder chosen in the encoder list, blanks stripped.
    virtual std::string convert_to() const = 0;
    // The plug-in named by the current video's settings record, else the
    // chosen one; nullptr only when no encoder is registered.
    virtual std::shared_ptr<const EncoderPlugin> current_encoder() const = 0;
    // Shows the encoder at this position of the registry in the encoder list.
    virtual void select_encoder(int position) = 0;

    // True when the loaded source may be queued; the queue tab asks before it
    // queues. A page without a source of its own has nothing to refuse.
    virtual bool encoding_checks() { return true; }
    // Starts the first ready video of the queue unless a run goes on; true
    // when one was started. The queue tab calls it when its pause ends.
    virtual bool send_next_video() { return false; }
    // Brings a queued video back into the editor; KorvaneInternalException
    // (after its message) when its encoder is no longer offered.
    virtual void reload_video_from_queue(const std::shared_ptr<Video>& video) { (void)video; }

    // The queued video with this identifier, and the 1-based position of the
    // command with this identifier in a video's list; VaneError when none has it.
    std::shared_ptr<Video> find_video(std::string_view uuid) const;
    int find_command(const Video& video, std::string_view uuid) const;

signals:
    // 1 the preview was written, 0 it failed, 2 the OpenCL path failed.
    void thumbnail_complete(int status);
    // The worker asked the window to close.
    void close_event();
    // The worker is gone without a word: its process ended (or was killed).
    void worker_gone();
    // One status reply of the worker: status word, video and command identifiers.
    void status_update_signal(const QStringList& reply);
    // A level name, a colon and the message, from a background thread.
    void thread_logging_signal(const QString& text);
};

// Holds the page's loading flag for a scope and gives back what it found,
// also when the scope is left by a failure. `release` ends the hold early.
class LoadingGuard {
public:
    explicit LoadingGuard(MainPage& page) : page_(&page), before_(page.loading_video) { page.loading_video = true; }
    ~LoadingGuard() { release(); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

    void release() {
        if (page_) page_->loading_video = before_;
        page_ = nullptr;
    }

private:
    MainPage* page_;
    bool before_;
};

}  // namespace korvane

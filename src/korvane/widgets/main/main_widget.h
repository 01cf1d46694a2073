#pragma once
// `Main`, the central widget of the main window: every control that describes
// the conversion of the loaded source, the preview image, the Add to Queue and
// Convert buttons, and below them the tab container with the option panels.
// Its work is spread by concern: main_layout.cpp (construction, controls and
// their small handlers), main_profile.cpp (profile application, switching the
// controls off and on, clearing, the read-outs), main_crop.cpp (crop, automatic
// crop, output naming), main_loading.cpp (opening, dropping, batch loading and
// reloading a source), main_queue.cpp (the checks before queueing and adding
// to the queue), main_commands.cpp (refresh, settings gathering and command
// building), main_preview.cpp (the preview image and the background threads'
// log lines), main_conversion.cpp (starting, following and cancelling
// conversions) and main_closing.cpp (closing).

#include <QLabel>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/models/video.h"
#include "korvane/probe/vane_analysis.h"
#include "korvane/widgets/main/known_outputs.h"
#include "korvane/widgets/main/main_page.h"

class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSlider;

namespace korvane {

class Container;
class Notifier;
class ThumbnailCreator;
class VideoOptions;

// The preview image: a framed label; it shows the preview or a short text.
class PreviewImage : public QLabel {
    Q_OBJECT
public:
    PreviewImage(QWidget* parent, const std::string& theme);
};

struct CropWidgets {
    QLineEdit* top = nullptr;
    QLineEdit* bottom = nullptr;
    QLineEdit* left = nullptr;
    QLineEdit* right = nullptr;
};

// The input controls, empty until the layout fills them (the output-type combo
// exists from the start).
struct MainWidgets {
    explicit MainWidgets(QComboBox* output_types) : output_type_combo(output_types) {}

    QLineEdit* start_time = nullptr;
    QLineEdit* end_time = nullptr;
    QComboBox* video_track = nullptr;
    QComboBox* rotate = nullptr;
    QComboBox* flip = nullptr;
    CropWidgets crop;
    QCheckBox* remove_metadata = nullptr;
    QCheckBox* chapters = nullptr;
    QComboBox* fast_time = nullptr;
    PreviewImage* preview = nullptr;
    QComboBox* convert_to = nullptr;
    QPushButton* convert_button = nullptr;
    QCheckBox* deinterlace = nullptr;
    QCheckBox* remove_hdr = nullptr;
    QComboBox* profile_box = nullptr;
    QSlider* thumb_time = nullptr;
    QCheckBox* thumb_key = nullptr;
    QComboBox* resolution_drop_down = nullptr;
    QLineEdit* resolution_custom = nullptr;
    QPushButton* output_directory = nullptr;
    QComboBox* output_type_combo = nullptr;

    // (field name, control) for every field, the four crop fields in place of `crop`.
    std::vector<std::pair<std::string, QWidget*>> items() const;
};

class Main : public MainPage {
    Q_OBJECT
public:
    // Builds the widget with the window frame as its parent (none in tests).
    Main(Container* container, KorvaneApp& app);
    ~Main() override;

    Container* container;
    // Set once construction has finished; before that refreshes, encoder
    // changes and crop reading do nothing.
    bool initialized = false;
    std::string last_thumb_hash;
    bool page_updating = false;
    Notifier* notifier = nullptr;
    // The widget's own "temp_" folder in the work folder, removed when it closes.
    std::filesystem::path temp_dir;
    QLineEdit* source_video_path_widget = nullptr;
    QLineEdit* output_video_path_widget = nullptr;
    MainWidgets widgets;
    // Every minus, plus, reset and Auto button, switched with the controls.
    std::vector<QPushButton*> buttons;
    std::filesystem::path thumb_file;
    VideoOptions* video_options = nullptr;
    QPushButton* output_path_button = nullptr;
    QPushButton* add_profile = nullptr;

    // ---- layout and controls (main_layout.cpp) ----
    void change_output_types();
    void change_encoder();
    void update_resolution();
    void custom_res_update();
    void reset_time();
    void config_update();
    // A new, empty "temp_" folder in the configured work folder.
    std::filesystem::path get_temp_work_path() const;
    // The themed icon of that name for the configured theme.
    std::string get_icon(std::string_view name) const;
    // One step of a plus ("add") or minus ("minus") button on its field.
    void modify_int(QLineEdit* field, std::string_view method, bool time_field);

    // ---- profile application, enabling, clearing, read-outs (main_profile.cpp) ----
    void set_profile();
    void disable_all();
    void enable_all();
    void clear_current_video();
    // Selects the resolution entry for a stored method and pixel text.
    void select_resolution(std::string_view method, const std::optional<std::string>& custom);

    std::shared_ptr<const EncoderPlugin> current_encoder() const override;
    std::string convert_to() const override;
    bool remove_hdr() const override;
    bool fast_time() const override;
    void set_fast_time(bool fast) override;
    bool remove_metadata() const;
    bool copy_chapters() const;
    double start_time() const;
    double end_time() const;
    std::pair<bool, bool> get_flips() const;
    std::string resolution_method() const;
    std::optional<std::string> resolution_custom() const;
    int original_video_track() const;
    std::string output_video() const override;
    void select_encoder(int position) override;

    // ---- crop, automatic crop and output naming (main_crop.cpp) ----
    // The crop the four fields describe, checked against the picture (which
    // colours the fields); none when they describe no crop or a bad one.
    std::optional<Crop> build_crop();
    void reset_crop();
    // Runs FFmpeg's crop detection at points of the source and writes the
    // smallest result into the crop fields. A failing detection run passes on.
    void get_auto_crop();
    // (folder ending with the path separator, name) proposed for the loaded
    // source, with a fresh time and random digits on every call.
    std::pair<std::string, std::string> generate_output_filename() const;
    void save_file();
    void save_directory();

    // ---- loading a source (main_loading.cpp) ----
    void open_file();
    // Loads each file and queues it, under a progress window with Cancel.
    void open_many(const std::vector<std::filesystem::path>& paths);
    // Probes `input_video` into a new current video and fills the controls;
    // does not refresh the page (the callers do).
    void update_video_info(bool hide_progress = false);
    // Brings a queued video back for editing; KorvaneInternalException when its
    // encoder is no longer registered.
    void reload_video_from_queue(const std::shared_ptr<Video>& video) override;
    // The file to preview and analyse: for a concatenation source the list
    // entry the preview slider picks, else the source.
    std::filesystem::path source_material() const;

    // ---- checks and adding to the queue (main_queue.cpp) ----
    // A loaded source, an output path other than the source, and consent to
    // overwrite a non-empty file; each refusal shows its dialog.
    bool encoding_checks() override;
    // True when queued, false when refused by the checks or the commands,
    // nothing when the queue refused the output path.
    std::optional<bool> add_to_queue();
    // Whether a queued video about to start may write its output: yes when
    // the file is absent or empty, or is one this window wrote or was allowed
    // to overwrite and is unchanged since; otherwise the checks' Overwrite /
    // Cancel question decides.
    bool may_start(const Video& video);
    // A copy into a container that drops the picture's display rotation asks
    // whether to go on; true when it keeps the rotation, needs none, or the
    // user goes on.
    bool rotation_kept_or_accepted(const std::filesystem::path& output);

    // ---- refresh, settings gathering and command building (main_commands.cpp) ----
    // A refresh asked for while one runs (by what the running one triggers)
    // returns at once and is made once more when the running one ends.
    void page_update(bool build_thumbnail = true, bool force_build_thumbnail = false) override;
    bool build_commands() override;
    // Why the commands cannot be built from the gathered settings: a custom
    // options text with a quote left open, named by its field; none when usable.
    std::optional<std::string> options_refusal() const;
    void get_all_settings();
    void video_track_update();
    void interlace_update();
    void hdr_update();
    void encoder_settings_update();
    void thumb_time_change();
    // A background thread's line: a level word ("debug" to "critical", any
    // case), a colon and the message, logged at that level; any other line is
    // logged whole as a warning.
    void thread_logger(const QString& text);

    // ---- the preview (main_preview.cpp) ----
    // The preview time in seconds: (slider value - 1) tenths of the picture's duration.
    double preview_place() const;
    // The nine values a preview depends on, as one text (crop, custom
    // resolution, start, end, track, Remove HDR, preview time, rotation, flip).
    std::string preview_key();
    // The FFmpeg argument list of a preview of the current choices; empty
    // without a source.
    std::vector<std::string> thumbnail_command() const;
    // Starts a preview. One FFmpeg writes the image at a time: a request made
    // while one runs stops it and follows once it has ended; the stopped
    // one's result is dropped.
    void generate_thumbnail();
    void thumbnail_generated(int status);
    // The preview run being waited for, if any.
    ThumbnailCreator* preview_thread() const { return preview_thread_; }

    // ---- conversions (main_conversion.cpp) ----
    // The Convert button; Cancel during a run.
    void encode_video();
    // Cancel's question; true to stop the run. A run that ends while it is
    // open closes it (as No), and what the end tells waits until it has closed.
    bool ask_to_stop();
    // Sends the video's current command; false (the video failed, the run
    // ended) when it has no command at that position.
    bool send_video_request_to_worker_queue(Video& video);
    // One reply of the worker, on the GUI thread.
    void status_update(const QStringList& reply);
    bool send_next_video() override;
    void end_encoding();
    // `error_lines`: the failed command's last error lines, shown with the
    // failure ("\n" between them).
    void conversion_complete(bool success, const std::string& error_lines = {});
    void conversion_cancelled(const Video& video);
    void set_convert_button();
    // One width for the Convert button's faces (Convert, Cancel), so that the
    // row does not move when a run starts or ends.
    void hold_convert_button_width();

    // ---- closing (main_closing.cpp) ----
    // A plain close (QWidget::close, as the worker's "exit" asks) is the full
    // one: the work folder goes and the window frame closes too.
    using QWidget::close;
    // The close with its switches: `no_cleanup` keeps the work folder (the
    // worker still runs a command in it); `from_container` leaves the window
    // frame alone, which is closing itself. Both go through closeEvent.
    void close(bool no_cleanup, bool from_container = false);
    // True once closed: the frame then closes without its question, since
    // whatever asked for the close (the worker's "exit") settled the run.
    bool is_closed() const { return closed_; }
    // The close when the worker is gone without a word: the queue is free for
    // a new start, which may own the shared work folder by now, so only this
    // widget's own folder goes and the frame skips its full clean-up.
    void close_without_worker();
    bool worker_lost() const { return worker_lost_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Field {
        QHBoxLayout* row;
        QLineEdit* field;
    };
    // A row of a label, a minus button, the field and a plus button.
    Field build_hoz_int_field(const std::string& name, bool time_field, QHBoxLayout* row = nullptr,
                              int stretch_before = 0, int stretch_after = 0);
    void build_layout();
    QWidget* build_top_bar();
    QWidget* build_queue_buttons();
    QWidget* build_video_area();
    QWidget* build_right_column();
    QWidget* build_preview_slider();
    void fade_loop(int value);
    void set_source_colour(double alpha);

    // Loading (main_loading.cpp).
    bool discard_current_video();
    void load_from_path(const std::filesystem::path& path);
    void load_source(bool hide_progress);
    void fill_video_tracks(const Video& video);
    void drop(QDropEvent* event);
    void reload(const std::shared_ptr<Video>& video);
    // A failure the user is told of, in a dialog; during a batch too, which
    // goes on with the next file once it is answered.
    void report_failure(const std::string& text);
    // The automatic crop as a step of a larger action: a failing search ends
    // the search only (the progress window has logged why).
    void auto_crop_step();
    // The crop fields' text colour: `colour`, or the theme's when empty.
    void colour_crop_fields(std::initializer_list<QLineEdit*> fields, const std::string& colour = {});

    // Refresh (main_commands.cpp): what was asked for while one ran.
    struct RefreshRequest {
        bool build_thumbnail = false;
        bool force_build_thumbnail = false;
    };
    std::optional<RefreshRequest> pending_refresh_;
    // What refused the last build of the commands, if anything did.
    std::optional<std::string> build_refusal_;
    void refresh_once(bool build_thumbnail, bool force_build_thumbnail);

    // Preview (main_preview.cpp).
    void start_thumbnail(std::vector<std::string> command);
    void preview_finished(ThumbnailCreator* creator);
    // Stops the running preview and waits for it; the one asked for next is dropped.
    void stop_previews();
    ThumbnailCreator* preview_thread_ = nullptr;
    std::optional<std::vector<std::string>> next_preview_;

    // Conversions (main_conversion.cpp): the first ready video of the queue.
    std::shared_ptr<Video> first_ready_video() const;
    // The first ready video that may start (may_start); a ready video whose
    // output the user keeps is marked cancelled on the way. None when none is left.
    std::shared_ptr<Video> video_to_start();
    // The checks' question about a file with content; Overwrite is remembered.
    bool allow_overwrite(const std::filesystem::path& output);
    // An error's output file, removed when the failed command created it and left it empty.
    void remove_empty_output(const Video& video);

    // What the end of a run tells the user, shown at once unless Cancel's
    // question is open: then once it has closed, not stacked on it.
    void tell(std::function<void()> message);
    bool asking_to_stop_ = false;
    int runs_ended_ = 0;
    std::vector<std::function<void()>> held_back_;

    KnownOutputs known_outputs_;
    // The command awaiting its reply: its video, and whether that video's
    // output file was there before it started.
    struct SentCommand {
        std::string video_uuid;
        bool output_existed = false;
    };
    std::optional<SentCommand> sent_;

    bool closed_ = false;
    bool worker_lost_ = false;
    // The switches of the close under way, read by closeEvent.
    struct CloseSwitches {
        bool no_cleanup = false;
        bool from_container = false;
    };
    CloseSwitches closing_;
};

}  // namespace korvane

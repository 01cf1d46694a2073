// How the main widget takes a source in: through the open dialog, by a drop,
// as a batch of files loaded and queued one after the other, and back from
// the queue for editing. Loading probes the source under the progress window,
// fills the controls and hands the source to the panels.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QUrl>

#include <fmt/format.h>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/base/path_texts.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/probe/stream_texts.h"
#include "korvane/probe/vane.h"
#include "korvane/probe/vane_tasks.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/progress_bar.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Qt reads two semicolons as the break between filter groups; the blanks inside one pair of
// brackets separate the patterns of that group.
constexpr const char* video_filter =
    "Video Files (*.mkv *.mp4 *.m4v *.mov *.avi *.divx *.webm *.mpg *.mp2 *.mpeg *.mpe *.mpv *.ogg *.m4p *.wmv "
    "*.mov *.qt *.flv *.hevc *.gif *.webp *.vob *.ogv *.ts *.mts *.m2ts *.yuv *.rm *.svi *.3gp *.3g2 *.y4m *.avs "
    "*.vpy);;Concatenation Text File (*.txt *.concat);; All Files (*)";

// The value of the first tag whose name, in the case `fold` gives, is `name`.
std::string tag(const ordered_json& map, std::string_view name, std::string (*fold)(std::string_view)) {
    // The checks run from the outside in, because operator[] on a const json object requires that
    // the key exists. A missing or malformed tag block therefore gives an empty text instead of a
    // failure.
    if (!map.is_object() || !map.contains("tags") || !map["tags"].is_object()) return {};
    // Only the key is folded, so `name` has to be given in the case `fold` produces: with a
    // lowering fold, "Title" matches "title" but a wanted "TITLE" never would. A value that is not
    // a string comes back as its JSON text, so the number 7 gives "7".
    for (const auto& [key, value] : map["tags"].items())
        if (fold(key) == name) return value.is_string() ? value.get<std::string>() : value.dump();
    return {};
}

// The stream number an entry of the video-track list starts with.
std::optional<int> entry_index(const std::string& entry) {
    bool ok = false;
    // For "2: main" the part before the colon is "2", giving 2. Without a colon, find returns npos
    // and the whole entry is tried. Text that is no integer leaves `ok` false and gives no index,
    // which compares unequal to any wanted track.
    const int index = QString::fromStdString(entry.substr(0, entry.find(':'))).trimmed().toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

// Writes the entries for a log line: "0: a" and "1: b" become ['0: a', '1: b'], and no entries
// become [].
std::string python_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", '" : "'") + texts[i] + "'";
    return out + "]";
}

}  // namespace

// For a concatenation source the input is a list file, which holds no picture itself, so the item
// belonging to the preview slider's position is returned. An empty path means nothing is loaded.
fs::path Main::source_material() const {
    if (!input_video) return {};
    const auto& video = app.korvane.current_video;
    if (video && video->concat) return get_concat_item(*input_video, widgets.thumb_time->value());
    return *input_video;
}

void Main::report_failure(const std::string& text) { error_message(text); }

// True means the caller may go on: either nothing is loaded, or the user agreed. A dialog that
// ends without an answer counts as a refusal, so the current video stays.
bool Main::discard_current_video() {
    if (!app.korvane.current_video) return true;
    return yes_no_message(t("There is already a video being processed") + "<br>" +
                              t("Are you sure you want to discard it?"),
                          "Discard current video")
        .value_or(false);
}

// ---- the open dialog and drops -------------------------------------------------------------

void Main::open_file() {
    // The wrapper is built on the first call and shared by later ones, which is why the lambda
    // captures nothing and receives the page as an argument.
    static const auto wrapped = tarvik::log_exception(
        {.log = "korvane", .show_traceback = false, .suppress = true}, "open_file", [](Main* self) {
            const Config& config = *self->app.korvane.config;
            // The starting folder is chosen in this order: a non-empty configured path, the folder
            // of the current video, the home folder. get_if gives null when the setting holds
            // something other than a path, which counts as not configured.
            fs::path start = QDir::homePath().toStdString();
            if (const auto* dir = std::get_if<fs::path>(&config.source_directory); dir && !dir->empty()) start = *dir;
            else if (const auto& video = self->app.korvane.current_video) start = video->source.parent_path();
            const auto chosen = dialog_service().choose_paths({.kind = FileRequest::Kind::OpenFile,
                                                               .parent = self,
                                                               .caption = "Open Video",
                                                               .dir = start,
                                                               .filter = video_filter});
            // Leaving the dialog without a choice ends here, before the discard question, so a
            // cancelled dialog cannot cost the user the loaded video.
            if (chosen.empty() || chosen.front().empty()) return;
            if (!self->discard_current_video()) return;
            const fs::path path = clean_file_string(chosen.front());
            if (!fs::exists(path)) {
                log().error("Could not find the input file, does it exist at: " + path.string());
                return;
            }
            self->load_from_path(path);
        });
    wrapped(this);
}

void Main::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->accept();
    else event->ignore();
}

// Qt keeps asking while the pointer moves, so this has to give the same answer as dragEnterEvent
// or the drop would be turned down on the way.
void Main::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->accept();
    else event->ignore();
}

void Main::dropEvent(QDropEvent* event) {
    static const auto wrapped = tarvik::log_exception({.log = "korvane", .suppress = true}, "dropEvent",
                                                      [](Main* self, QDropEvent* e) { self->drop(e); });
    wrapped(this, event);
}

void Main::drop(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data->hasUrls()) {
        event->ignore();
        return;
    }
    // Forcing a copy tells the program the files come from that they remain in place; with a move
    // it could delete its originals after the drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!discard_current_video()) return;
    const QList<QUrl> urls = data->urls();
    // Only the first of several dropped files is loaded. toLocalFile gives an empty text for a URL
    // that is not a local file, and the check on the next step then rejects it.
    const fs::path path = urls.isEmpty() ? fs::path() : fs::path(clean_file_string(urls.front().toLocalFile().toStdString()));
    if (path.empty() || !fs::exists(path)) {
        log().error("File does not exist " + path.string());
        event->ignore();
        return;
    }
    load_from_path(path);
}

void Main::load_from_path(const fs::path& path) {
    // Has to be set before update_video_info, because load_source takes the source from this
    // member and throws when it is empty.
    input_video = path;
    source_video_path_widget->setText(q(path.string()));
    try {
        update_video_info();
    } catch (const std::exception&) {
        // Probe failures do not arrive here: load_source reports those itself and returns
        // normally. This handles what escapes it, and empties and locks the output fields so that
        // no name for an unloaded source remains editable.
        log().exception("Could not load video " + path.string());
        output_video_path_widget->clear();
        widgets.output_directory->setText("");
        output_video_path_widget->setDisabled(true);
        output_path_button->setDisabled(true);
    }
    // Runs after success and failure alike. The loading flag has been given back by now; while it
    // is set, a refresh does nothing.
    page_update();
}

// ---- a batch -------------------------------------------------------------------------------

void Main::open_many(const std::vector<fs::path>& paths) {
    if (!discard_current_video()) return;
    disable_all();
    // The destructor turns the controls back on however the function is left, including by an
    // exception from the progress window. Being declared before that window, it runs after the
    // window is gone.
    struct Done {
        Main& main;
        ~Done() { main.enable_all(); }
    } done{*this};

    std::vector<Task> tasks;
    // The task borrows `paths` by reference, so it has to finish before open_many returns.
    tasks.push_back({t("Loading Videos"),
                     [this, &paths](TaskCall& call) {
                         // Read before each file: Cancel takes effect between files.
                         auto stop = std::make_shared<bool>(false);
                         // The flag is shared with the connected handler, so it stays valid even
                         // if the signal fires after this task has returned.
                         if (const auto* stop_signal = call.arguments.find<StopSignal>("stop_signal"))
                             stop_signal->connect([stop] { *stop = true; });
                         const auto* progress = call.arguments.find<ProgressSignal>("signal");
                         const std::size_t n = paths.size();
                         for (std::size_t i = 0; i < n && !*stop; ++i) {
                             const fs::path& path = paths[i];
                             input_video = path;
                             source_video_path_widget->setText(q(path.string()));
                             bool loaded = false;
                             try {
                                 // The argument hides the inner probing window, since the batch
                                 // already shows its own.
                                 update_video_info(true);
                                 // Returning without an exception is not proof of success:
                                 // load_source handles a failed probe by clearing the current
                                 // video. Testing the pointer keeps such a file out of the queue,
                                 // and the batch moves on to the next one.
                                 loaded = app.korvane.current_video != nullptr;
                             } catch (const std::exception&) {
                                 log().exception("Could not load video " + path.string());
                             }
                             if (loaded) {
                                 // Commands are rebuilt from the freshly filled controls before
                                 // the video is queued; the preview is skipped because the next
                                 // file replaces it at once.
                                 page_update(false);
                                 add_to_queue();
                             }
                             // Four files send 0, 25, 50 and 75. The conversion to double comes
                             // before the division, as whole numbers would give 0 for each file.
                             if (progress) progress->send(static_cast<int>(static_cast<double>(i) / n * 100));
                         }
                     },
                     {}});
    ProgressBar loading(app, std::move(tasks), true, true, true);
}

// ---- loading -------------------------------------------------------------------------------

void Main::update_video_info(bool hide_progress) {
    static const auto wrapped =
        tarvik::log_exception({.log = "korvane", .show_traceback = false}, "update_video_info",
                              [](Main* self, bool hide) { self->load_source(hide); });
    wrapped(this, hide_progress);
}

// Callers hold the loading flag, because clearing and refilling the list changes its selection and
// would otherwise set off the track handler.
void Main::fill_video_tracks(const Video& video) {
    widgets.video_track->clear();
    for (const auto& entry : video_track_entries(video)) widgets.video_track->addItem(q(entry));
}

void Main::load_source(bool hide_progress) {
    // Thrown before the guard and before any control is touched, so a call without a source
    // changes nothing.
    if (!input_video) throw KorvaneError("No source to load");
    LoadingGuard hold(*this);
    // A copy, so the failure messages below can still name the file after clear_current_video has
    // run.
    const fs::path source = *input_video;

    const auto [folder, name] = generate_output_filename();
    output_video_path_widget->setText(exact_qstring(name));
    widgets.output_directory->setText(exact_qstring(without_trailing_separators(folder)));
    output_video_path_widget->setEnabled(true);
    output_path_button->setEnabled(true);

    auto video = std::make_shared<Video>();
    video->source = source;
    video->work_path = get_temp_work_path();
    // Set before the tasks are run, because they are handed only the application state and the
    // configuration and have to find the video there. The local pointer keeps the object alive as
    // well.
    app.korvane.current_video = video;
    // The key says nothing of the file: a new source (the same file again
    // included) has no picture yet, even when its key matches the last one.
    last_thumb_hash.clear();

    std::vector<Task> tasks;
    tasks.push_back({t("Parse Video details"), [](TaskCall& c) { parse(c.app.korvane, c.config); }, {}});
    tasks.push_back({t("Extract covers"), [](TaskCall& c) { extract_attachments(c.app.korvane, c.config); }, {}});
    // The file is taken when the task starts: the parse has marked a concatenation list by then.
    tasks.push_back({t("Detecting Interlace"),
                     [this](TaskCall& c) { detect_interlaced(c.app.korvane, c.config, source_material()); },
                     {}});
    tasks.push_back({t("Determine HDR details"), [](TaskCall& c) { parse_hdr_details(c.app.korvane, c.config); }, {}});
    tasks.push_back({t("Detect HDR10+"), [](TaskCall& c) { detect_hdr10_plus(c.app.korvane, c.config); }, {}});
    try {
        ProgressBar probing(app, std::move(tasks), false, true, false, hide_progress);
    } catch (const VaneError&) {
        // Both handlers return normally instead of passing the failure on, so a caller learns of
        // it by looking at the current video. The guard's destructor gives the loading flag back
        // on these paths.
        report_failure(t("Not a video file") + "<br>" + source.string());
        clear_current_video();
        return;
    } catch (const std::exception&) {
        log().exception("Could not properly read the files " + source.string());
        clear_current_video();
        report_failure("Could not properly read the file " + source.string());
        return;
    }

    // Crop and start time belong to the previous source and are reset by hand; the end time
    // follows below, once the duration is known.
    for (auto* field : {widgets.crop.top, widgets.crop.bottom, widgets.crop.left, widgets.crop.right})
        field->setText("0");
    widgets.start_time->setText("0:00:00");
    fill_video_tracks(*video);
    const auto& videos = probed_streams(*video, "video");
    if (videos.size() == 1) widgets.video_track->setDisabled(true);

    log().debug(fmt::format("{} {}", videos.size(), t("video tracks found")));
    log().debug(fmt::format("{} {}", probed_streams(*video, "audio").size(), t("audio tracks found")));
    // Unlike video and audio, these kinds are logged only when at least one stream was found.
    for (const auto& [kind, words] : {std::pair{"subtitle", "subtitle tracks found"},
                                      std::pair{"attachment", "attachment tracks found"},
                                      std::pair{"data", "data tracks found"}})
        if (const auto count = probed_streams(*video, kind).size()) log().debug(fmt::format("{} {}", count, t(words)));

    widgets.end_time->setText(q(number_to_time(video->duration.to_double())));

    auto lower = [](std::string_view s) { return tarvik::text::lower_ascii(s); };
    auto upper = [](std::string_view s) { return tarvik::text::upper_ascii(s); };
    // The container title is looked up in lower case and the track title in upper case, each with
    // the matching fold, so the spelling in the file does not matter. A missing title gives an
    // empty text, which also removes the one left by the previous source.
    video_options->advanced->video_title->setText(
        q(video->format ? tag(video->format->json(), "title", +lower) : std::string()));
    video_options->advanced->video_track_title->setText(
        q(videos.empty() ? std::string() : tag(videos.front(), "TITLE", +upper)));

    widgets.deinterlace->setChecked(video->video_settings.deinterlace);

    log().info("Updating video info");
    video_options->new_source();
    enable_all();
    // Ends the hold early so that the crop step below runs with refreshes working again. The guard
    // restores the value it found, so a flag already set by a caller stays set.
    hold.release();

    bool auto_crop = false;
    try {
        auto_crop = app.korvane.config->profile().auto_crop;
    } catch (const std::exception&) {
        // no selected profile: nothing asks for it
    }
    if (auto_crop) auto_crop_step();

    // This only informs the user: the source stays loaded, and another encoder can still be
    // chosen.
    if (video->concat)
        if (const auto plugin = current_encoder(); plugin && !plugin->enable_concat)
            report_failure(plugin->name + " " + t("does not support concatenating files together"));
}

// ---- back from the queue -------------------------------------------------------------------

void Main::reload_video_from_queue(const std::shared_ptr<Video>& video) {
    static const auto wrapped = tarvik::log_exception(
        {.log = "korvane"}, "reload_video_from_queue",
        [](Main* self, const std::shared_ptr<Video>& queued) { self->reload(queued); });
    wrapped(this, video);
}

void Main::reload(const std::shared_ptr<Video>& video) {
    if (!video) throw KorvaneError("No video to reload");
    const auto& record = video->video_settings.video_encoder_settings;
    const auto& encoders = app.korvane.encoders;
    // Checked before anything is changed, so a refused video leaves the current one and its
    // controls as they were. The exception after the message lets the caller know that nothing was
    // brought back.
    if (!record || !encoders || encoders->find(record->name) == encoders->end()) {
        const std::string text =
            t("That video was added with an encoder that is no longer available, unable to load from queue");
        error_message(text);
        throw KorvaneInternalException(text);
    }

    LoadingGuard hold(*this);
    app.korvane.current_video = video;
    // The stored work folder may have been removed since the video was queued; create_directories
    // does nothing when it still exists. The folder has to be settled before the attachments are
    // extracted.
    if (video->work_path) fs::create_directories(*video->work_path);
    else video->work_path = get_temp_work_path();
    extract_attachments(app.korvane, *app.korvane.config);
    input_video = video->source;
    source_video_path_widget->setText(q(video->source.string()));

    const VideoSettings& settings = video->video_settings;
    fill_video_tracks(*video);
    const int wanted = settings.selected_track;
    std::vector<std::string> entries;
    int found = -1;
    for (int i = 0; i < widgets.video_track->count(); ++i) {
        entries.push_back(widgets.video_track->itemText(i).toStdString());
        // The stored value is a stream number, not a list position: with entries starting "0:" and
        // "2:", a wanted 2 selects position 1. The first match wins, and all entries are collected
        // so the warning can show them.
        if (found < 0 && entry_index(entries.back()) == wanted) found = i;
    }
    if (found >= 0) widgets.video_track->setCurrentIndex(found);
    else log().warning(fmt::format("Could not find selected track {} in {}", wanted, python_list(entries)));

    const Crop crop = settings.crop.value_or(Crop{});
    widgets.crop.top->setText(QString::number(crop.top));
    widgets.crop.bottom->setText(QString::number(crop.bottom));
    widgets.crop.left->setText(QString::number(crop.left));
    widgets.crop.right->setText(QString::number(crop.right));
    widgets.start_time->setText(q(number_to_time(settings.start_time.to_double())));
    const double end = settings.end_time.to_double();
    // A stored end of 0 stands for no limit: with a duration of 90 seconds, 0 shows the time for
    // 90 and 30 shows the time for 30.
    widgets.end_time->setText(q(number_to_time(end == 0 ? video->duration.to_double() : end)));

    QString extension;
    if (settings.output_path) {
        const fs::path& out = *settings.output_path;
        // For "/out/clip.mkv" the folder is "/out", the name "clip" and the extension ".mkv" with
        // its dot, as the list is searched for it. Making the path absolute gives a relative one a
        // folder to show.
        widgets.output_directory->setText(
            exact_qstring(without_trailing_separators(fs::absolute(out).parent_path().string())));
        output_video_path_widget->setText(exact_qstring(out.stem().string()));
        extension = q(out.extension().string());
    }
    auto select_extension = [&] {
        // An extension the list does not offer leaves the selection alone.
        const int at = widgets.output_type_combo->findText(extension);
        if (at >= 0) widgets.output_type_combo->setCurrentIndex(at);
    };
    select_extension();

    widgets.deinterlace->setChecked(settings.deinterlace);
    widgets.remove_metadata->setChecked(settings.remove_metadata);
    widgets.chapters->setChecked(settings.copy_chapters);
    widgets.remove_hdr->setChecked(settings.remove_hdr);
    // Positions 0 to 3 are accepted; any other stored value, such as -1 or 4, falls back to 0.
    widgets.rotate->setCurrentIndex(settings.rotate >= 0 && settings.rotate < 4 ? settings.rotate : 0);
    widgets.fast_time->setCurrentText(settings.fast_seek ? "fast" : "exact");
    widgets.flip->setCurrentIndex(flip_to_int(settings.vertical_flip, settings.horizontal_flip));
    select_resolution(settings.resolution_method, settings.resolution_custom);
    video_options->advanced->video_title->setText(q(settings.video_title));
    video_options->advanced->video_track_title->setText(q(settings.video_track_title));

    video_options->reload();
    // Following the video's encoder refills the extensions with the profile's
    // choice; the stored output keeps its own.
    select_extension();

    enable_all();
    // A fresh status drops whatever the earlier time in the queue left on the video.
    video->status = Status{};
    // Has to come before the refresh, which would do nothing while the flag is set.
    hold.release();
    // The preview is forced because, unlike load_source, this path does not clear last_thumb_hash,
    // and a matching key would otherwise leave the old picture in place.
    page_update(true, true);
}

}  // namespace korvane

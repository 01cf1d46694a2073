#include "korvane/widgets/screenshots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStyle>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string_view>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QTabWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/encoders/common/settings_panel.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/random_source.h"
#include "korvane/models/uuid.h"
#include "korvane/probe/kept_answers.h"
#include "korvane/widgets/windows/about.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/text_fit.h"
#include "korvane/widgets/windows/changes.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/windows/profile_details.h"
#include "korvane/widgets/progress_bar.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/windows/settings.h"
#include "korvane/widgets/video_options.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/panels/subtitle_list.h"
#include "korvane/widgets/panels/debug_panel.h"
#include "korvane/widgets/panels/info_panel.h"
#include "korvane/widgets/panels/status_panel.h"
#include "korvane/widgets/windows/audio_conversion.h"
#include "korvane/widgets/windows/concat.h"
#include "korvane/widgets/windows/large_preview.h"
#include "korvane/widgets/windows/multiple_files.h"
#include "korvane/widgets/windows/profile_window.h"
#include "korvane/widgets/windows/disposition.h"
#include "korvane/widgets/common/qt_text.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Lets layouts and pending paints settle before a picture is taken.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A long text is laid out in steps while the loop idles, and its scroll bar
// follows each step: laid out to its end now, so every run draws the same bar.
void finish_text_layouts(QWidget& widget) {
    for (QTextEdit* view : widget.findChildren<QTextEdit*>()) {
        QTextDocument* document = view->document();
        document->documentLayout()->blockBoundingRect(document->lastBlock());
    }
}

// Keeps a window the view built until all pictures are taken.
QWidget* kept(ScreenshotScene& s, std::unique_ptr<QWidget> window) {
    QWidget* shown = window.get();
    s.keep.push_back(std::move(window));
    return shown;
}

// A window the main window owns, as its menus open them; hidden after its
// picture, so that the main window's later views do not take it in.
QWidget* kept_child(ScreenshotScene& s, std::unique_ptr<QWidget> window) {
    QWidget* shown = kept(s, std::move(window));
    s.after_picture.push_back([shown] { shown->hide(); });
    return shown;
}

// Runs the event loop until `done` or the limit; true when done.
template <class F>
bool wait_until(F done, int limit_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The queue's run started as Convert starts it. Shown, the loaded clip is
// queued as Convert queues it, the first ready video marked running and the
// window given its running face, as the worker's first reply would find
// them; nothing reaches a worker.
void start_run(ScreenshotScene& s, Main& main) {
    Korvane& k = s.app.korvane;
    if (s.runs == ScreenshotRuns::real) {
        main.encode_video();
        if (!k.currently_encoding) throw KorvaneError("the conversion did not start");
        return;
    }
    if (k.current_video && main.add_to_queue() != std::optional<bool>(true))
        throw KorvaneError("the clip was not queued");
    const auto ready = std::find_if(k.conversion_list.begin(), k.conversion_list.end(),
                                    [](const auto& video) { return video && video->status.ready(); });
    if (ready == k.conversion_list.end()) throw KorvaneError("no video to convert");
    (*ready)->status.running = true;
    k.currently_encoding = true;
    main.set_convert_button();
    main.disable_all();
    main.video_options->update_queue();
    main.video_options->show_status();
}

// The run let to end. Shown, the running video is marked as its last
// command's reply marks it, and the window ends the run as it then does.
void end_run(ScreenshotScene& s, Main& main) {
    Korvane& k = s.app.korvane;
    if (s.runs == ScreenshotRuns::real) {
        wait_until([&k] { return !k.currently_encoding; }, 120000);
        return;
    }
    for (const auto& video : k.conversion_list) {
        if (!video || !video->status.running) continue;
        video->status.running = false;
        video->status.complete = true;
        video->status.current_command = static_cast<int>(video->video_settings.conversion_commands.size());
    }
    main.end_encoding();
    main.video_options->show_queue();
}

// The clip in the main widget for its picture, loaded as a dropped file is:
// probed, its controls filled, its black borders searched, one refresh; and
// the preview frame its thread renders.
void load_clip(KorvaneApp& app, Main& main, const fs::path& clip) {
    main.input_video = clip;
    main.source_video_path_widget->setText(q(clip.string()));
    main.update_video_info(true);
    if (!app.korvane.current_video) throw KorvaneError("the clip did not load: " + clip.string());
    main.get_auto_crop();
    main.page_update(true, true);
    if (!wait_until([&] { return main.preview_thread() == nullptr && !main.widgets.preview->pixmap().isNull(); },
                    20000))
        throw KorvaneError("no preview frame");
}

// Opens a menu of the menu bar under its title; it closes after its picture.
QWidget* menu_open(ScreenshotScene& s, QMenu* menu) {
    QMenuBar* bar = s.container.menuBar();
    menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
    s.after_picture.push_back([menu] { menu->hide(); });
    return menu;
}

// The main widget with the clip loaded (by the loaded view before, else now).
Main& loaded(ScreenshotScene& s) {
    Main& main = *s.container.main;
    if (s.clip && !s.app.korvane.current_video) load_clip(s.app, main, *s.clip);
    if (!s.app.korvane.current_video) throw KorvaneError("no clip is loaded");
    return main;
}

// The main window showing one of its tabs for the loaded clip.
QWidget* tab(ScreenshotScene& s, int index) {
    loaded(s).video_options->setCurrentIndex(index);
    return &s.container;
}

// The Quality tab's settings panel in one rate mode: the radio clicked as a user would.
QWidget* settings_panel_in(ScreenshotScene& s, bool by_bitrate) {
    Main& main = *s.container.main;
    if (s.clip && !s.app.korvane.current_video) load_clip(s.app, main, *s.clip);
    main.video_options->setCurrentIndex(0);
    auto* panel = dynamic_cast<SettingPanel*>(main.video_options->current_settings);
    if (!panel || !panel->bitrate_radio) throw KorvaneError("the Quality tab has no rate group");
    (by_bitrate ? static_cast<QAbstractButton*>(panel->bitrate_radio) : panel->qp_radio)->click();
    return &s.container;
}

// An encoder's Quality panel in the main window, switched to as a user would
// in the encoder combo; the combo goes back after the picture. An encoder this
// FFmpeg cannot offer gets its panel in a window of its own. `then` sets the
// panel up for its picture, as a user would.
QWidget* encoder_panel(ScreenshotScene& s, const std::string& encoder,
                       const std::function<void(SettingPanel&)>& then = {}) {
    Main& main = loaded(s);
    QComboBox* combo = main.widgets.convert_to;
    for (int i = 0; combo && i < combo->count(); ++i) {
        if (combo->itemText(i).trimmed() != q(encoder)) continue;
        const int before = combo->currentIndex();
        combo->setCurrentIndex(i);
        main.video_options->setCurrentIndex(0);
        s.after_picture.push_back([combo, before] { combo->setCurrentIndex(before); });
        if (auto* panel = dynamic_cast<SettingPanel*>(main.video_options->current_settings); panel && then)
            then(*panel);
        return &s.container;
    }
    for (const auto& [name, factory] : settings_panels()) {
        if (name != encoder) continue;
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(q(encoder));
        auto* layout = new QVBoxLayout(window.get());
        EncoderPanel* panel = factory(window.get(), main, s.app);
        layout->addWidget(panel);
        panel->show();
        if (auto* setting_panel = dynamic_cast<SettingPanel*>(panel); setting_panel && then) then(*setting_panel);
        window->resize(main.video_options->size().expandedTo(QSize(900, 380)));
        return kept(s, std::move(window));
    }
    throw KorvaneError("no settings panel for " + encoder);
}

// The profile editor for the loaded clip, on one of its tabs.
QWidget* profile_window_on(ScreenshotScene& s, int tab) {
    Main& main = loaded(s);
    auto window = std::make_unique<ProfileWindow>(s.app, main, &s.container);
    window->profile_name->setText("Film Night");
    window->audio_select->pattern->click();
    window->audio_select->add_track();
    window->audio_select->add_track();
    window->tab_area->setCurrentIndex(tab);
    window->resize(760, 640);
    return kept_child(s, std::move(window));
}

// One of the folder windows, listing the clip and two copies of it.
template <class Window>
QWidget* folder_window(ScreenshotScene& s) {
    Main& main = loaded(s);
    auto window = std::make_unique<Window>(s.app, main, &s.container);
    const Video& video = *s.app.korvane.current_video;
    const std::string size = fmt::format("{}x{}", video.width(), video.height());
    window->table->update_items({{"Trip - Part 1.mkv", size, "h264"},
                                 {"Trip - Part 2.mkv", size, "h264"},
                                 {"Trip - Part 3.mkv", size, "h264"}});
    if (auto* table = dynamic_cast<MultipleFilesTable*>(window->table)) table->fit_columns();
    return kept_child(s, std::move(window));
}

// The queue tab with five copies of the loaded clip: one running its second
// of two commands, one waiting under a long output name (no title), which its
// row cuts short, one waiting, one completed and one failed. The queue
// goes back to what it was after the picture.
QWidget* queue_of_five(ScreenshotScene& s) {
    Main& main = loaded(s);
    Korvane& k = s.app.korvane;
    if (!main.build_commands()) throw KorvaneError("no commands for the clip");
    auto before = k.conversion_list;
    const Video& clip = *k.current_video;
    struct Entry {
        const char* title;
        void (*mark)(Status&);
    };
    const Entry entries[] = {
        {"Running film", [](Status& st) { st.running = true; st.current_command = 1; }},
        {"", [](Status&) {}},
        {"Waiting film", [](Status&) {}},
        {"Completed film", [](Status& st) { st.complete = true; }},
        {"Failed film", [](Status& st) { st.error = true; }},
    };
    for (const auto& e : entries) {
        auto video = std::make_shared<Video>(clip);
        video->uuid = uuid4();
        video->video_settings.video_title = e.title;
        if (!*e.title && video->video_settings.output_path)
            video->video_settings.output_path = video->video_settings.output_path->parent_path() /
                                                "A long evening walk along the harbour in the rain - "
                                                "the director's cut in 2160p HDR10.mkv";
        if (video->video_settings.conversion_commands.size() < 2)
            video->video_settings.conversion_commands.push_back(video->video_settings.conversion_commands.front());
        e.mark(video->status);
        k.conversion_list.push_back(video);
    }
    main.video_options->update_queue();
    main.video_options->show_queue();
    s.after_picture.push_back([&s, &main, before] {
        s.app.korvane.conversion_list = before;
        main.video_options->update_queue();
    });
    return &s.container;
}

// The queue tab during a real run: two copies of the loaded clip, each with
// its output in the pass's own work folder, started by Convert as a user
// would; the first encodes while the second waits. After the picture the
// run is let to end and the queue goes back to what it was.
QWidget* queue_during_a_run(ScreenshotScene& s) {
    Korvane& k = s.app.korvane;
    if (k.currently_encoding) throw KorvaneError("an earlier conversion still runs");
    Main& main = loaded(s);
    Config& config = *k.config;
    // No message at the end: nothing may wait for a click here.
    const bool quiet = config.disable_complete_message;
    config.disable_complete_message = true;
    s.after_picture.push_back([&s, &main, &config, quiet, before = k.conversion_list] {
        end_run(s, main);
        config.disable_complete_message = quiet;
        s.app.korvane.conversion_list = before;
        main.video_options->update_queue();
    });
    k.conversion_list.clear();
    const fs::path folder = config.work_path / "queue_run";
    fs::create_directories(folder);
    for (int copy = 0; copy < 2; ++copy) {
        loaded(s);
        main.widgets.output_directory->setText(q(folder.string()));
        main.page_update();
        if (main.add_to_queue() != std::optional<bool>(true)) throw KorvaneError("the clip was not queued");
    }
    start_run(s, main);
    main.video_options->show_queue();
    return &s.container;
}

// The queue tab with both pause buttons reading as they do once pressed
// ("Resume Encode", "Resume Queue"), the longest texts of its top row. Only
// the buttons' faces change: nothing is paused and nothing is sent.
QWidget* queue_paused(ScreenshotScene& s) {
    QWidget* shown = queue_of_five(s);
    EncodingQueue& queue = *s.container.main->video_options->queue;
    QPushButton* encode = queue.pause_encode;
    QPushButton* run = queue.pause_queue;
    const QString encode_text = encode->text(), run_text = run->text();
    const QIcon encode_icon = encode->icon(), run_icon = run->icon();
    encode->setText(q(t("Resume Encode")));
    encode->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    run->setText(q(t("Resume Queue")));
    run->setIcon(QIcon(q(get_icon("play", s.app.korvane.config->theme))));
    s.after_picture.push_back([=] {
        encode->setText(encode_text);
        encode->setIcon(encode_icon);
        run->setText(run_text);
        run->setIcon(run_icon);
    });
    return shown;
}

// The Quality panel of every encoder of the encoder list, in the list's
// order, each as "<profile key>_panel" ("copy_panel" for the copy encoder,
// whose key is "copy_settings"). x265, the encoder the main window starts
// with, is drawn in its two rate modes with the main window's views instead.
void add_encoder_panels(std::vector<ScreenshotView>& views) {
    for (const SettingType* type : setting_types) {
        const std::string key(type->key);
        if (key == "x265") continue;
        const std::string encoder(type->name);
        const std::string picture = (key == "copy_settings" ? std::string("copy") : key) + "_panel";
        views.push_back({picture, [encoder](ScreenshotScene& s) { return encoder_panel(s, encoder); }});
        if (key == "vceencc_hevc")
            views.push_back({picture + "_pre_analysis", [encoder](ScreenshotScene& s) {
                                 return encoder_panel(s, encoder, [](SettingPanel& p) {
                                     p.check_widget("pre_analysis")->setChecked(true);
                                     p.qp_radio->click();
                                 });
                             }});
    }
}

std::vector<ScreenshotView> all_views() {
    std::vector<ScreenshotView> views = {
        {"main_window", [](ScreenshotScene& s) -> QWidget* { return &s.container; }},
        {"main_window_loaded",
         [](ScreenshotScene& s) -> QWidget* {
             if (!s.clip) throw KorvaneError("no clip named by KV_SCREENSHOT_CLIP");
             load_clip(s.app, *s.container.main, *s.clip);
             // The command lines the clip's choices give.
             s.container.main->video_options->setCurrentIndex(6);
             return &s.container;
         }},
        {"main_window_converting",
         [](ScreenshotScene& s) -> QWidget* {
             Main& main = *s.container.main;
             if (!s.app.korvane.current_video) throw KorvaneError("no clip loaded to convert");
             // No message at the end: nothing may wait for a click here.
             Config& config = *s.app.korvane.config;
             const bool quiet = config.disable_complete_message;
             config.disable_complete_message = true;
             start_run(s, main);
             // Until the status tab shows the encoder's first lines (a shown run has none).
             if (s.runs == ScreenshotRuns::real) {
                 const QPlainTextEdit& output = *main.video_options->status->inner_widget;
                 wait_until([&output] { return !output.document()->isEmpty(); }, 5000);
             }
             s.after_picture.push_back([&s, &main, &config, quiet] {
                 end_run(s, main);
                 config.disable_complete_message = quiet;
             });
             return &s.container;
         }},
        {"queue_tab", queue_of_five},
        {"queue_tab_paused", queue_paused},
        {"menu_file", [](ScreenshotScene& s) { return menu_open(s, s.container.file_menu); }},
        {"menu_profiles", [](ScreenshotScene& s) { return menu_open(s, s.container.profile_menu); }},
        {"menu_tools", [](ScreenshotScene& s) { return menu_open(s, s.container.tools_menu); }},
        {"menu_help", [](ScreenshotScene& s) { return menu_open(s, s.container.help_menu); }},
        {"menu_tray",
         [](ScreenshotScene& s) -> QWidget* {
             QMenu* menu = s.container.tray_menu;
             menu->popup(s.container.mapToGlobal(QPoint(40, 40)));
             s.after_picture.push_back([menu] { menu->hide(); });
             return menu;
         }},
        {"close_dialog",
         [](ScreenshotScene& s) -> QWidget* {
             QWidget* question = kept(s, std::make_unique<CloseQuestion>());
             // Modal: it goes before the next view.
             s.after_picture.push_back([question] { question->hide(); });
             return question;
         }},
        {"profile_details",
         [](ScreenshotScene& s) -> QWidget* {
             const Config& config = *s.app.korvane.config;
             return kept_child(s,
                               std::make_unique<ProfileDetails>(config.selected_profile, config.profile(), &s.container));
         }},
        {"x265_panel_crf", [](ScreenshotScene& s) { return settings_panel_in(s, false); }},
        {"x265_panel_bitrate", [](ScreenshotScene& s) { return settings_panel_in(s, true); }},
        {"audio_tab", [](ScreenshotScene& s) { return tab(s, 1); }},
        {"audio_tab_track_not_kept",
         [](ScreenshotScene& s) -> QWidget* {
             // The last source track unticked, as a user would: its row shows the not-kept mark.
             QWidget* shown = tab(s, 1);
             auto rows = s.container.main->video_options->audio->rows<Audio>();
             if (rows.empty() || !rows.back()->widgets.enable_check)
                 throw KorvaneError("the clip has no source audio track to untick");
             QCheckBox* check = rows.back()->widgets.enable_check;
             check->click();
             s.after_picture.push_back([check] { check->click(); });
             return shown;
         }},
        {"subtitle_tab", [](ScreenshotScene& s) { return tab(s, 2); }},
        {"cover_tab", [](ScreenshotScene& s) { return tab(s, 3); }},
        {"advanced_tab", [](ScreenshotScene& s) { return tab(s, 4); }},
        {"source_details_tab",
         [](ScreenshotScene& s) -> QWidget* {
             QWidget* shown = tab(s, 5);
             s.container.main->video_options->info->setCurrentIndex(1);
             return shown;
         }},
        {"raw_commands_tab", [](ScreenshotScene& s) { return tab(s, 6); }},
        {"debug_tab",
         [](ScreenshotScene& s) -> QWidget* {
             loaded(s);
             auto debug = std::make_unique<DebugPanel>(nullptr, s.app, true);
             debug->setCurrentIndex(5);
             debug->resize(800, 600);
             return kept(s, std::move(debug));
         }},
        {"profile_window", [](ScreenshotScene& s) { return profile_window_on(s, 0); }},
        {"profile_window_video", [](ScreenshotScene& s) { return profile_window_on(s, 1); }},
        {"profile_window_audio", [](ScreenshotScene& s) { return profile_window_on(s, 2); }},
        {"profile_window_subtitles", [](ScreenshotScene& s) { return profile_window_on(s, 3); }},
        {"profile_window_advanced", [](ScreenshotScene& s) { return profile_window_on(s, 4); }},
        {"concat_window", [](ScreenshotScene& s) { return folder_window<ConcatWindow>(s); }},
        {"multiple_files_window", [](ScreenshotScene& s) { return folder_window<MultipleFilesWindow>(s); }},
        {"large_preview",
         [](ScreenshotScene& s) -> QWidget* {
             Main& main = loaded(s);
             LargePreview& preview = attach_large_preview(s.app, main);
             preview.generate_image();
             s.after_picture.push_back([&preview] { preview.hide(); });
             return &preview;
         }},
        {"audio_conversion_dialog",
         [](ScreenshotScene& s) -> QWidget* {
             auto rows = loaded(s).video_options->audio->audio_rows();
             if (rows.empty()) throw KorvaneError("the clip has no audio track");
             rows.front()->show_conversions();
             QWidget* dialog = rows.front()->conversion_widget.get();
             s.after_picture.push_back([dialog] { dialog->hide(); });
             return dialog;
         }},
        {"disposition_dialog",
         [](ScreenshotScene& s) -> QWidget* {
             auto rows = loaded(s).video_options->subtitles->subtitle_rows();
             if (rows.empty()) throw KorvaneError("the clip has no subtitle track");
             QWidget* dialog = rows.back()->disposition_widget.get();
             dialog->show();
             s.after_picture.push_back([dialog] { dialog->hide(); });
             return dialog;
         }},
    };
    add_encoder_panels(views);
    views.insert(views.end(), {
        {"progress_window",
         [](ScreenshotScene& s) -> QWidget* {
             auto bar = std::make_unique<ProgressBar>(
                 s.app,
                 std::vector<Task>{{t("Downloading FFmpeg"),
                                    [](TaskCall& c) { c.arguments.find<ProgressSignal>("signal")->send(40); }}},
                 true, true, true);
             return kept(s, std::move(bar));
         }},
        {"settings_window",
         [](ScreenshotScene& s) -> QWidget* {
             return kept_child(s, std::make_unique<Settings>(s.app, nullptr, &s.container));
         }},
        {"about_window",
         [](ScreenshotScene& s) -> QWidget* {
             return kept_child(s, std::make_unique<About>(s.app, base_path(), packaged(), &s.container));
         }},
        {"change_log_window",
         [](ScreenshotScene& s) -> QWidget* {
             auto changes = std::make_unique<Changes>(s.app.korvane.config->theme, addresses::project_pages().issues,
                                                      change_log_candidates(), &s.container);
             changes->resize(700, 700);
             return kept_child(s, std::move(changes));
         }},
        // Last: its clip's output names come from the random source after every other view's.
        {"queue_tab_converting", queue_during_a_run},
    });
    return views;
}

}  // namespace

const std::vector<ScreenshotView>& screenshot_views() {
    static const std::vector<ScreenshotView> views = all_views();
    return views;
}

std::optional<fs::path> screenshot_folder() {
    const char* folder = std::getenv("KV_SCREENSHOTS");
    if (!folder || !*folder) return std::nullopt;
    return fs::path(folder);
}

void fix_random_for_screenshots() {
    // One seed per folder: each pass of a run (a theme, a language) draws
    // names of its own, so an output left by one pass is never the next
    // pass's output, and each pass draws the same names in every run.
    std::uint64_t seed = 0xcbf29ce484222325ULL;
    if (auto folder = screenshot_folder())
        for (unsigned char c : folder->filename().string()) seed = (seed ^ c) * 0x100000001b3ULL;
    fix_system_random(seed);
}

bool only_reads(const std::vector<std::string>& command) {
    if (command.empty()) return false;
    const std::string tool = fs::path(command.front()).stem().string();
    const auto ends_with = [&command](std::initializer_list<std::string_view> tail) {
        return command.size() > tail.size() && std::equal(tail.begin(), tail.end(), command.end() - tail.size());
    };
    if (tool == "ffprobe") return std::find(command.begin(), command.end(), "-o") == command.end();
    if (tool != "ffmpeg") return false;
    return ends_with({"-f", "null", "-"}) || ends_with({"/dev/null"}) || ends_with({"/dev/null", "-y"});
}

void show_screenshot_views(KorvaneApp& app, const std::function<void(const ScreenshotView&, QWidget&)>& each,
                           ScreenshotRuns runs) {
    auto& log = tarvik::logging::get_logger("korvane");
    if (!app.container) return;
    const KeptAnswers probed_once(only_reads);
    ScreenshotScene scene{app, *app.container, std::nullopt, {}, {}, runs};
    if (const char* clip = std::getenv("KV_SCREENSHOT_CLIP"); clip && *clip) scene.clip = fs::path(clip);
    for (const auto& view : screenshot_views()) {
        try {
            QWidget* widget = view.show(scene);
            widget->show();
            widget->raise();
            settle();
            finish_text_layouts(*widget);
            settle();
            each(view, *widget);
        } catch (const std::exception& e) {
            log.error("Could not draw the view " + view.name + ": " + e.what());
        }
        for (auto& done : scene.after_picture) done();
        scene.after_picture.clear();
    }
    for (auto& w : scene.keep) w->close();
}

std::vector<fs::path> take_screenshots(KorvaneApp& app, const fs::path& folder) {
    auto& log = tarvik::logging::get_logger("korvane");
    std::vector<fs::path> written;
    if (!app.container) return written;
    fs::create_directories(folder);
    // Views draw in order on this thread: from the seed, each run draws the same names.
    fix_random_for_screenshots();
    show_screenshot_views(app, [&](const ScreenshotView& view, QWidget& widget) {
        const fs::path file = folder / (view.name + ".png");
        if (widget.grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
        else log.error("Could not write the screenshot " + file.string());
        for (const CutText& cut : cut_texts(widget)) log.error("Text cut off in " + view.name + ": " + describe(cut));
        for (const CutText& cut : cut_list_items(widget))
            log.error("Text cut off in " + view.name + ": " + describe(cut));
    });
    return written;
}

void schedule_screenshots(KorvaneApp& app, const fs::path& folder) {
    QTimer::singleShot(0, &app, [&app, folder] {
        try {
            for (const auto& file : take_screenshots(app, folder))
                tarvik::logging::get_logger("korvane").info("Screenshot written: " + file.string());
        } catch (const std::exception& e) {
            tarvik::logging::get_logger("korvane").error(std::string("Screenshots failed: ") + e.what());
        }
        QCoreApplication::quit();
    });
}

}  // namespace korvane

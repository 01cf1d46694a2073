/*
 * Builds the x265 quality panel, keeps its dependent controls in step and runs the HDR10+
 * extraction. The table binds controls to settings and attaches hooks: a preset or tune change
 * sets B frames, B adapt and quantization from rule tables, and a pixel format change works out
 * the HDR10 boxes again. Hdr10PlusExtractor owns no widgets; it drives children of the panel and
 * follows one worker thread at a time. A run number shared by its handlers keeps results of a
 * stopped run out of the panel, so a new source can safely replace the old one.
 */
#include "korvane/encoders/hevc_x265/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>

#include <filesystem>
#include <iterator>
#include <string_view>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/extraction_threads.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/resources.h"
#include "tarvik/log.h"

namespace korvane::encoders::hevc_x265 {

namespace fs = std::filesystem;

// The order matters: preset_rules is read by position in this list, so an item added, removed or
// moved here needs the same change there.
const std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                          "medium",    "slow",      "slower",   "veryslow", "placebo"};

// "default" must stay first, because preset_update recognises it by index 0. The other names are
// compared as text with tune_rules.
const std::vector<std::string> tunes = {"default", "psnr", "ssim", "grain", "zerolatency", "fastdecode", "animation"};

// Four items end in a blank, which belongs to the stored profile text.
const std::vector<std::string> profiles = {
    "default",          "main",         "main10",           "mainstillpicture",     "msp",
    "main-intra",       "main10-intra", "main444-8",        "main444-intra",        "main444-stillpicture",
    "main422-10 ",      "main422-10-intra", "main444-10",   "main444-10-intra",     "main12",
    "main12-intra",     "main422-12 ",  "main422-12-intra", "main444-12 ",          "main444-12-intra",
    "main444-16-intra ", "main444-16-stillpicture"};

// The blanks line the hints up in one column.
const std::vector<std::string> recommended_bitrates = {
    "150k     (320x240p @ 30fps)",   "276k     (640x360p @ 30fps)",   "512k     (640x480p @ 30fps)",
    "1500k   (1280x720p @ 30fps)",   "2000k   (1280x720p @ 60fps)",   "3000k   (1920x1080p @ 30fps)",
    "4000k   (1920x1080p @ 60fps)",  "6000k   (2560x1440p @ 30fps)",  "9000k   (2560x1440p @ 60fps)",
    "12000k (3840x2160p @ 30fps)", "18000k (3840x2160p @ 60fps)", "Custom"};

const std::vector<std::string> recommended_crfs = {
    "28 (x265 default - lower quality)", "27", "26", "25", "24 (480p)", "23 (720p)", "22 (1080p)", "21 (1440p)",
    "20 (2160p)", "19", "18", "17", "16", "15", "14 (higher quality)", "Custom"};

// The words before the colon are also read by code: setting_change treats an item starting with
// "8-bit", such as "8-bit 422: yuv422p", as unfit for HDR10.
const std::vector<std::string> pix_fmts = {
    "8-bit: yuv420p",          "10-bit: yuv420p10le",     "12-bit: yuv420p12le",
    "8-bit 422: yuv422p",      "8-bit 444: yuv444p",      "10-bit 422: yuv422p10le",
    "10-bit 444: yuv444p10le", "12-bit 422: yuv422p12le", "12-bit 444: yuv444p12le"};

namespace {

// Shared by the rule tables and the combo's item list, because choose() finds an item by its exact
// text.
const char* const aq_auto_variance = "enabled + auto-variance";

// What a preset sets; the adaptive quantization only under the default tune.
struct PresetRule {
    // The values are item texts rather than numbers, ready for choose(); a text that is not in the
    // combo would leave the selection as it was.
    const char* bframes;
    const char* b_adapt;
    const char* aq_mode;
    const char* animation_bframes;  // the B frames of the animation tune
};

// By the preset's position in `presets`.
const PresetRule preset_rules[] = {
    {"3", "none", "disabled", "5"},      {"3", "none", "disabled", "5"},      // ultrafast, superfast
    {"4", "none", aq_auto_variance, "6"}, {"4", "none", aq_auto_variance, "6"}, // veryfast, faster
    {"4", "none", aq_auto_variance, "6"},                                      // fast
    {"4", "full", aq_auto_variance, "6"}, {"4", "full", aq_auto_variance, "6"}, // medium, slow
    {"8", "full", aq_auto_variance, "10"}, {"8", "full", aq_auto_variance, "10"}, // slower, veryslow
    {"8", "full", aq_auto_variance, "10"},                                     // placebo
};

// Gives null for a position outside the table, including the -1 a combo box reports when nothing
// is selected.
const PresetRule* preset_rule(int preset) {
    if (preset < 0 || preset >= static_cast<int>(std::size(preset_rules))) return nullptr;
    return &preset_rules[preset];
}

// Position 4, "fast", gives "6" and position 7, "slower", gives "10"; without a valid preset the
// count is "5", as for the two fastest presets.
std::string animation_bframes(int preset) {
    const PresetRule* rule = preset_rule(preset);
    return rule ? rule->animation_bframes : "5";
}

// What a tune sets, and which of the controls it locks.
struct TuneRule {
    // Compared with the selected item's text. It is empty in every_tune, which is applied directly
    // and never looked up.
    std::string_view tune;
    const char* aq_mode;
    const char* bframes;  // none: the animation count of the preset
    const char* b_adapt;
    const char* frame_threads;
    bool aq_locked;
    bool frames_locked;  // B frames, B adapt and frame threads
};

// The starting point for each tune. "default", "ssim" and "fastdecode" have no rule of their own
// below, so these values are their final result.
const TuneRule every_tune = {"", aq_auto_variance, "4", "full", "Auto", false, false};

const TuneRule tune_rules[] = {
    {"grain", "disabled", "4", "full", "Auto", true, false},
    {"psnr", "disabled", "4", "full", "Auto", true, false},
    {"zerolatency", aq_auto_variance, "0", "none", "1", false, true},
    {"animation", aq_auto_variance, nullptr, "full", "Auto", false, false},
};

// An unknown item changes nothing, where passing on findText's -1 would clear the selection.
void choose(QComboBox* box, const std::string& item) {
    const int at = box->findText(q(item), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) box->setCurrentIndex(at);
}

// Wraps a method without arguments as a table hook. The method is a template argument, so the
// lambda captures nothing; the downcast holds only while the table is built for an HEVC panel.
template <void (HEVC::*Method)()>
PanelHook hook() {
    return [](SettingPanel& panel) { (static_cast<HEVC&>(panel).*Method)(); };
}

const char* const preset_tip =
    "preset: The slower the preset, the better the compression and quality\n"
    "Slow is the slowest preset that is still worth its encoding time,\n"
    "the presets after it gain very little for a much longer encode";

const char* const aq_tip =
    "aq-mode: Adaptive Quantization operating mode.\n"
    "Raise or lower the quantization of each block by its complexity,\n"
    "so detailed blocks get more bits than flat ones.\n"
    "Default: AQ enabled with auto-variance";

const char* const frame_threads_tip =
    "frame-threads: Number of concurrently encoded frames.\n"
    "A single frame thread compresses slightly better, because whole reference\n"
    "frames are always there for motion compensation,\n"
    "but it makes the encode much slower.\n"
    "The default is detected from the number of CPU cores\n"
    "and whether WPP is enabled.\n"
    "More frame threads than that do not speed up the encode, they only take more memory.";

// Two places keep the second line true: setting_change ticks the box, and the command builder sets
// the flag when it writes either kind of data.
const char* const hdr10_tip =
    "hdr10: Force signaling of HDR10 parameters in SEI packets.\n"
    "Turned on by itself when mastering display or max-cll data is given.\n"
    "Useful to signal zero values for max-cll and max-fall.\n"
    "Default disabled.";

const char* const hdr10_opt_tip =
    "hdr10-opt: Enable block-level luma and chroma QP optimization for HDR10 content.\n"
    "It is recommended that AQ-mode be enabled along with this feature";

const char* const repeat_headers_tip =
    "repeat-headers: If enabled, x265 will emit VPS, SPS, and PPS headers with every keyframe.\n"
    "Meant for streams without a container that keeps the headers,\n"
    "so every keyframe can be a point to start playing from.";

const char* const bframes_tip =
    "bframes: Maximum number of consecutive B-frames.\n"
    "Use 0 to force low-latency encodes of P and I frames only.\n"
    "Default 4.\n"
    "Its cost in memory and in lookahead work grows with the square of the number.";

const char* const intra_refresh_tip =
    "intra-refresh: Enables Periodic Intra Refresh(PIR) instead of keyframe insertion.\n"
    "A column of intra blocks moves across the picture from one side to the other,\n"
    "refreshing the image over several frames\n"
    "instead of in one keyframe.";

const char* const intra_smoothing_tip =
    "Enable strong intra smoothing for 32x32 intra blocks.\n"
    "The corner reference samples are interpolated bi-linearly\n"
    "for a strong smoothing effect.\n"
    "Default enabled.";

const char* const lossless_tip =
    "Enables true lossless coding by bypassing scaling, transform, quantization and in-loop filtering.\n"
    "Meant for very high bitrates without any loss of quality:\n"
    "the decoded pictures are bit-exact copies of the input.\n"
    "Rate control is ignored.\n"
    "Slower presets compress better and give smaller files.";

const char* const b_adapt_tip =
    "b-adapt: Set the level of effort in determining B frame placement.\n"
    "none: the GOP structure follows the keyframe interval and the maximum B frames.\n"
    "fast: a light lookahead chooses where B frames go.\n"
    "full: a trellis search chooses the B frame path.\n"
    "Values: 0:none; 1:fast; 2:full(trellis) default";

const char* const dhdr10_opt_tip =
    "dhdr10-opt: Reduces SEI overhead\n"
    "The dynamic metadata goes only into IDR frames\n"
    "and into the frames where it changes";

// Shown as it stands.
const char* const hdr10plus_warning =
    "WARNING: This only works on a few FFmpeg builds, and it will not raise error on failure!\n"
    "Specifically, FFmpeg needs the x265 ENABLE_HDR10_PLUS option enabled on compile.\n"
    "Builds that carry it say so where they are published;\n"
    "most FFmpeg packages of operating systems are built without it.";

// A function, so the texts are translated when the table is built and not during static
// initialisation.
std::string params_tip() {
    return t("Extra x265 params in opt=1:opt2=0 format") + ",\n" + t("cannot modify generated settings") + "\n" +
           t("examples: level-idc=4.1:rc-lookahead=10") + " \n";
}

}  // namespace

// Combos with Write::Position store the item's position, so the order of their items is part of
// the saved value: "full" in B Adapt is 2, and "enabled + auto-variance" is 2 in Adaptive
// Quantization. Put new items at the end of such a list, or older settings change their meaning.
PanelTable HEVC::table() {
    return {
        .bindings =
            {
                combo("preset", "Preset", presets, {.tooltip = preset_tip, .on_change = hook<&HEVC::preset_update>()})
                    .at(left(0)),
                combo("tune", "Tune", tunes,
                      {.tooltip = "tune: Tune the settings for a particular type of source or situation",
                       .on_change = hook<&HEVC::tune_update>()})
                    .at(left(1)),
                combo("profile", "Profile_encoderopt", profiles, {.tooltip = "profile: Enforce an encode profile"})
                    .at(left(2)),
                init_pix_fmt(pix_fmts,
                             [](SettingPanel& p) { static_cast<HEVC&>(p).setting_change(true, true); })
                    .at(left(3)),
                rate_group({.bitrates = hevc_x265::recommended_bitrates,
                            .qps = hevc_x265::recommended_crfs,
                            .qp_name = "crf",
                            .show_bitrate_passes = true}),
                combo("aq_mode", "Adaptive Quantization",
                      {"disabled", "enabled", aq_auto_variance, "enabled + av + dark bias", "enabled + av + edge"},
                      {.write = Write::Position, .tooltip = aq_tip})
                    .at(left(6)),
                combo("frame_threads", "Frame Threads", [] {
                    // With "Auto" in front it takes position 0 and each number sits at its own
                    // position, so "8" is stored as 8. Without it every number would be stored one
                    // too low.
                    auto items = number_items(1, 16);
                    items.insert(items.begin(), "Auto");
                    return items;
                }(),
                      {.write = Write::Position, .tooltip = frame_threads_tip})
                    .at(left(7)),
                init_max_mux("max_muxing_queue_size: Raise to fix \"Too many packets buffered for output stream\" "
                             "error")
                    .at(left(8)),
                check_box("hdr10", "Force HDR10 signaling", {.tooltip = hdr10_tip}).at(right(6)),
                check_box("hdr10_opt", "HDR10 Optimizations", {.tooltip = hdr10_opt_tip}).at(right(6)),
                check_box("repeat_headers", "Repeat Headers", {.tooltip = repeat_headers_tip}).at(right(6)),
                combo("bframes", "Maximum B frames", number_items(0, 16), {.write = Write::Position, .tooltip = bframes_tip})
                    .at(right(6)),
                check_box("intra_refresh", "Intra-refresh", {.tooltip = intra_refresh_tip}).at(right(7)),
                check_box("intra_smoothing", "Intra-Smoothing", {.tooltip = intra_smoothing_tip}).at(right(7)),
                check_box("lossless", "Lossless", {.tooltip = lossless_tip}).at(right(7)),
                combo("b_adapt", "B Adapt", {"none", "fast", "full"}, {.write = Write::Position, .tooltip = b_adapt_tip})
                    .at(right(7)),
                param_line("x265_params", "Additional x265 params", params_tip(), {.label_width = 200}).at(right(8)),
                file_select("hdr10plus_metadata", "HDR10+ Metadata",
                            [](SettingPanel& p) { static_cast<HEVC&>(p).dhdr10_update(); },
                            {.tooltip = "dhdr10_info: Path to HDR10+ JSON metadata file", .label_width = 200})
                    .at(right(9, 3)),
                // Stands in the extraction's group beside the metadata path.
                check_box("dhdr10_opt", "HDR10+ Optimizations", {.tooltip = dhdr10_opt_tip}),
                custom_line().at(wide(12)),
            },
        .unbound = {"name", "intra_encoding"},
        .stretch_row = 11,
        .links = {{std::string(addresses::x265_guide_page()), "FFMPEG HEVC / H.265 Encoding Guide"},
                  {std::string(addresses::hdr10_guide_page()), "UHD HDR10 Encoding Guide"},
                  {addresses::project_pages().hdr10plus_help, "HDR10+ Metadata Extraction"}},
    };
}

HEVC::HEVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "x265") {
    mode = "CRF";  // the rate group replaces it
    build_table(table());
    // Made before the layout below, which places its button, labels and progress text.
    hdr10plus = std::make_unique<Hdr10PlusExtractor>(*this);

    auto* warning = new QLabel(this);
    // A warning icon that cannot be found is only logged; the label keeps its tooltip and the
    // panel still opens.
    try {
        warning->setPixmap(QIcon(q(get_icon("rezu-warning", theme()))).pixmap(22, 22));
    } catch (const std::exception& e) {
        tarvik::logging::get_logger("korvane").warning(e.what());
    }
    warning->setToolTip(hdr10plus_warning);
    QHBoxLayout* separator = advanced_separator(false);

    auto* extraction = new QHBoxLayout;
    extraction->addWidget(hdr10plus->extract_button);
    extraction->addWidget(hdr10plus->extract_label);
    extraction->addWidget(warning);
    // The table gives this check box no place, so its row is put on the page here. It exists only
    // once build_table has run.
    extraction->addLayout(row("dhdr10_opt"));

    lay_out_page({{.place = wide(5), .layout = separator},
                  {.place = cell(9, 5), .layout = extraction},
                  {.place = right(10), .widget = hdr10plus->ffmpeg_level}});
}

// The extraction stops before the base releases the panel, because stop() still works on the
// button, the labels and the movie.
void HEVC::release() {
    hdr10plus->stop();
    SettingPanel::release();
}

// Applies the preset's rule, then lets the tune have its say. Going from "medium" to "slower"
// under the default tune sets 8 B frames, "full" and auto-variance; under "grain" the quantization
// stays disabled.
void HEVC::preset_update() {
    QComboBox* aq = combo_widget("aq_mode");
    QComboBox* bframes = combo_widget("bframes");
    QComboBox* b_adapt = combo_widget("b_adapt");
    QComboBox* tune = combo_widget("tune");
    const int preset = combo_widget("preset")->currentIndex();
    if (const PresetRule* rule = preset_rule(preset)) {
        choose(bframes, rule->bframes);
        choose(b_adapt, rule->b_adapt);
        // Any other tune has already set its own quantization in tune_update, and a change of
        // preset must not overwrite it.
        if (tune->currentIndex() == 0) choose(aq, rule->aq_mode);
    }
    // Has to follow the rule above, whose B frame count it replaces: "slower" first sets 8, then
    // the animation tune makes it 10.
    if (tune->currentText() == "animation") choose(bframes, animation_bframes(preset));
}

void HEVC::tune_update() {
    QComboBox* aq = combo_widget("aq_mode");
    QComboBox* bframes = combo_widget("bframes");
    QComboBox* b_adapt = combo_widget("b_adapt");
    QComboBox* frame_threads = combo_widget("frame_threads");
    // Locks of the tune before must go first; otherwise a switch from "zerolatency" to "grain"
    // would leave the B frame controls disabled.
    for (QComboBox* box : {aq, bframes, b_adapt, frame_threads}) box->setEnabled(true);
    // Every tune starts from the same values, then sets its own.
    auto apply = [&](const TuneRule& rule) {
        choose(aq, rule.aq_mode);
        // Only the animation rule has no count of its own. Under "veryslow" it takes 10 and under
        // "superfast" 5.
        choose(bframes, rule.bframes ? rule.bframes : animation_bframes(combo_widget("preset")->currentIndex()));
        choose(b_adapt, rule.b_adapt);
        choose(frame_threads, rule.frame_threads);
        if (rule.aq_locked) aq->setEnabled(false);
        if (rule.frames_locked)
            for (QComboBox* box : {bframes, b_adapt, frame_threads}) box->setEnabled(false);
    };
    // The base values go in before the tune's own rule. For "zerolatency" the B frames become 4
    // and then 0, B adapt ends at "none", frame threads at "1", and the three controls are locked.
    apply(every_tune);
    const std::string tune = combo_widget("tune")->currentText().toStdString();
    for (const TuneRule& rule : tune_rules)
        if (rule.tune == tune) apply(rule);
}

// Sets the three HDR10 boxes from the source and the pixel format. It does nothing without a video
// or while settings are already being updated.
void HEVC::setting_change(bool update, bool pix_change) {
    const auto video = app.korvane.current_video;
    if (updating_settings || !main.input_video || !video) return;
    // Lives to the end of the method, so the page update at the bottom still runs under it.
    UpdatingSettings hold(*this);
    QCheckBox* hdr10 = check_widget("hdr10");
    QCheckBox* hdr10_opt = check_widget("hdr10_opt");
    QCheckBox* repeat_headers = check_widget("repeat_headers");
    // A box can be ticked and disabled at once, which shows the user a value that is forced.
    auto set = [](QCheckBox* box, bool ticked, bool enabled) {
        box->setChecked(ticked);
        box->setEnabled(enabled);
    };
    if (main.remove_hdr()) {
        set(hdr10_opt, false, false);
        set(hdr10, false, false);
        set(repeat_headers, false, true);
    } else {
        // HDR10 needs more than 8 bits and a BT.2020 source. The prefix test accepts both
        // spellings of a matrix, such as "bt2020nc" and "bt2020_ncl".
        const bool capable = !combo_widget("pix_fmt")->currentText().startsWith("8-bit") &&
                             video->color_space().starts_with("bt2020");
        // Either kind of data is enough. The HDR10 box is then locked on, as the command builder
        // turns the flag on when it writes either one.
        if (capable && (video->master_display() || video->cll())) {
            set(hdr10, true, false);
            set(hdr10_opt, true, true);
            set(repeat_headers, true, false);
        } else if (capable) {
            set(hdr10, false, true);
            set(hdr10_opt, false, true);
            set(repeat_headers, false, true);
        } else {
            set(hdr10, false, false);
            set(hdr10_opt, false, false);
            set(repeat_headers, false, true);
        }
    }
    if (pix_change || update) main.page_update();
}

// Loads the new source through the base first, then derives the HDR10 boxes from it. Without a
// current video the panel is left as it is.
void HEVC::new_source() {
    const auto video = app.korvane.current_video;
    if (!video) return;
    SettingPanel::new_source();
    setting_change();
    // A running extraction belongs to the source before; its result is dropped.
    hdr10plus->stop();
    // Comes after stop(), which leaves the button hidden if a run was going; its visibility now
    // depends on the new source alone.
    hdr10plus->extract_button->setVisible(!video->hdr10_plus.empty());
}

// Opens the file dialog in the folder of the present path: /a/b/meta.json starts it in /a/b. An
// empty field, or a folder that no longer exists, falls back to the current directory.
void HEVC::dhdr10_update() {
    QLineEdit* field = line_widget("hdr10plus_metadata");
    std::error_code ec;
    fs::path dir = fs::path(field->text().toStdString()).parent_path();
    if (dir.empty() || !fs::is_directory(dir, ec)) dir = fs::current_path(ec);
    const auto chosen = dialog_service().choose_paths(
        {FileRequest::Kind::OpenFile, this, "hdr10_metadata", dir, "HDR10+ Metadata (*.json)"});
    // A cancelled dialog keeps the old path and skips the page update.
    if (chosen.empty() || chosen.front().empty()) return;
    field->setText(q(chosen.front().string()));
    main.page_update();
}

// ---- the HDR10+ extraction ------------------------------------------------------------------

Hdr10PlusExtractor::Hdr10PlusExtractor(SettingPanel& panel) : panel_(panel) {
    // These widgets are children of the panel, so Qt deletes them along with it; the extractor
    // only keeps pointers.
    extract_button = new QPushButton(q(t("Extract HDR10+")), &panel);
    // Stays hidden until new_source finds HDR10+ data in a video.
    extract_button->hide();
    QObject::connect(extract_button, &QPushButton::clicked, &panel,
                     [this] { guarded("extract_hdr10plus", [&] { start(); }); });
    extract_label = new QLabel(&panel);
    movie = new QMovie(q(loading_movie().string()), {}, &panel);
    movie->setScaledSize(QSize(25, 25));
    extract_label->setMovie(movie);
    extract_label->hide();
    ffmpeg_level = new QLabel(&panel);
}

void Hdr10PlusExtractor::start() {
    ExtractHDR10* thread = hdr10plus_starter()(panel_.app, panel_.main);
    // Without a thread the button stays in place and no busy state begins.
    if (!thread) return;
    extract_button->hide();
    extract_label->show();
    movie->start();
    // Signals are connected and thread_ is set before the thread starts, so even a run that ends
    // at once finds its handlers and its state ready.
    connect_run(thread);
    thread_ = thread;
    thread->start();
}

// Gives the run a number that each handler captures and compares with run_. If run 1 is stopped,
// run_ becomes 2, and a signal of run 1 that was still queued is ignored.
void Hdr10PlusExtractor::connect_run(ExtractHDR10* thread) {
    const int run = ++run_;
    // With the panel as receiver, signals sent from the worker's thread are delivered in the
    // panel's thread, where widgets may be touched.
    QObject::connect(thread, &ExtractHDR10::extraction_ended, &panel_, [this, run](const QString& path) {
        if (run == run_) guarded("done_hdr10plus_extract", [&] { done(path); });
    });
    QObject::connect(thread, &ExtractHDR10::progress_line, &panel_, [this, run](const QString& progress) {
        if (run == run_) ffmpeg_level->setText(progress);
    });
    // A run that ends without a result (the tool could not start) still ends the busy state.
    QObject::connect(thread, &QThread::finished, &panel_, [this, run] {
        // After a normal end done() has already cleared thread_, so the reset is not repeated.
        if (run == run_ && thread_) reset(true);
    });
    // The receiver is the thread object and not the panel, so this connection survives the
    // disconnect in stop() and a stopped thread is still deleted once it finishes.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

// Ends the busy display and forgets the thread without stopping or deleting it. stop() passes
// false, leaving the button for new_source to decide.
void Hdr10PlusExtractor::reset(bool show_button) {
    thread_ = nullptr;
    if (show_button) extract_button->show();
    extract_label->hide();
    movie->stop();
    ffmpeg_level->clear();
}

// The busy state ends whatever the result. The path reaches the field only if it is not empty, the
// file exists and the panel has that field.
void Hdr10PlusExtractor::done(const QString& metadata) {
    reset(true);
    std::error_code ec;
    if (!metadata.isEmpty() && fs::exists(fs::path(metadata.toStdString()), ec) &&
        panel_.widgets.count("hdr10plus_metadata"))
        panel_.line_widget("hdr10plus_metadata")->setText(metadata);
}

// Raises the run number even when no thread is running, then cuts the thread's connections to the
// panel before telling it to stop, so its last signals change nothing here.
void Hdr10PlusExtractor::stop() {
    ++run_;
    if (!thread_) return;
    ExtractHDR10* thread = thread_;
    QObject::disconnect(thread, nullptr, &panel_, nullptr);
    thread->stop();
    reset(false);
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<HEVC>();

}  // namespace korvane::encoders::hevc_x265

#include "korvane/encoders/hevc_x265/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

#include <algorithm>

#include "korvane/app/language.h"
#include "korvane/app/paths.h"
#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main_page.h"
#include "korvane/widgets/resources.h"
#include "tarvik/log.h"

namespace korvane::encoders::hevc_x265 {

const std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                          "medium",    "slow",      "slower",   "veryslow", "placebo"};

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

const std::vector<std::string> pix_fmts = {
    "8-bit: yuv420p",          "10-bit: yuv420p10le",     "12-bit: yuv420p12le",
    "8-bit 422: yuv422p",      "8-bit 444: yuv444p",      "10-bit 422: yuv422p10le",
    "10-bit 444: yuv444p10le", "12-bit 422: yuv422p12le", "12-bit 444: yuv444p12le"};

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const char* const aq_auto_variance = "enabled + auto-variance";

// Maximum B frames for the animation tune, by the preset's position.
std::string animation_bframes(int preset) {
    if (preset <= 1) return "5";
    if (preset <= 6) return "6";
    return "10";
}

void choose(QComboBox* box, const std::string& item) {
    const int at = box->findText(q(item), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) box->setCurrentIndex(at);
}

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

std::string params_tip() {
    return t("Extra x265 params in opt=1:opt2=0 format") + ",\n" + t("cannot modify generated settings") + "\n" +
           t("examples: level-idc=4.1:rc-lookahead=10") + " \n";
}

}  // namespace

PanelTable HEVC::table() {
    return {
        .bindings =
            {
                combo("preset", "Preset", presets, {.tooltip = preset_tip, .on_change = hook<&HEVC::preset_update>()}),
                combo("tune", "Tune", tunes,
                      {.tooltip = "tune: Tune the settings for a particular type of source or situation",
                       .on_change = hook<&HEVC::tune_update>()}),
                combo("profile", "Profile_encoderopt", profiles, {.tooltip = "profile: Enforce an encode profile"}),
                init_pix_fmt(pix_fmts,
                             [](SettingPanel& p) { static_cast<HEVC&>(p).setting_change(true, true); }),
                rate_group({.bitrates = hevc_x265::recommended_bitrates,
                            .qps = hevc_x265::recommended_crfs,
                            .qp_name = "crf",
                            .show_bitrate_passes = true}),
                combo("aq_mode", "Adaptive Quantization",
                      {"disabled", "enabled", aq_auto_variance, "enabled + av + dark bias", "enabled + av + edge"},
                      {.write = Write::Position, .tooltip = aq_tip}),
                combo("frame_threads", "Frame Threads", [] {
                    auto items = number_items(1, 16);
                    items.insert(items.begin(), "Auto");
                    return items;
                }(),
                      {.write = Write::Position, .tooltip = frame_threads_tip}),
                init_max_mux("max_muxing_queue_size: Raise to fix \"Too many packets buffered for output stream\" "
                             "error"),
                check_box("hdr10", "Force HDR10 signaling", {.tooltip = hdr10_tip}),
                check_box("hdr10_opt", "HDR10 Optimizations", {.tooltip = hdr10_opt_tip}),
                check_box("repeat_headers", "Repeat Headers", {.tooltip = repeat_headers_tip}),
                combo("bframes", "Maximum B frames", number_items(0, 16), {.write = Write::Position, .tooltip = bframes_tip}),
                check_box("intra_refresh", "Intra-refresh", {.tooltip = intra_refresh_tip}),
                check_box("intra_smoothing", "Intra-Smoothing", {.tooltip = intra_smoothing_tip}),
                check_box("lossless", "Lossless", {.tooltip = lossless_tip}),
                combo("b_adapt", "B Adapt", {"none", "fast", "full"}, {.write = Write::Position, .tooltip = b_adapt_tip}),
                param_line("x265_params", "Additional x265 params", params_tip(), {.label_width = 200}),
                file_select("hdr10plus_metadata", "HDR10+ Metadata",
                            [](SettingPanel& p) { p.dhdr10_update(); },
                            {.tooltip = "dhdr10_info: Path to HDR10+ JSON metadata file", .label_width = 200}),
                check_box("dhdr10_opt", "HDR10+ Optimizations", {.tooltip = dhdr10_opt_tip}),
                custom_line(),
            },
        .unbound = {"name", "intra_encoding"},
    };
}

HEVC::HEVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "x265") {
    mode = "CRF";  // the rate group replaces it
    build_table(table());

    extract_button = new QPushButton(q(t("Extract HDR10+")), this);
    extract_button->hide();
    connect(extract_button, &QPushButton::clicked, this,
            [this] { guarded("extract_hdr10plus", [&] { extract_hdr10plus(); }); });
    extract_label = new QLabel(this);
    movie = new QMovie(q(loading_movie().string()), {}, this);
    movie->setScaledSize(QSize(25, 25));
    extract_label->setMovie(movie);
    extract_label->hide();
    ffmpeg_level = new QLabel(this);
    connect(this, &SettingPanel::hdr10plus_signal, this,
            [this](const QString& path) { guarded("done_hdr10plus_extract", [&] { done_hdr10plus_extract(path); }); });
    connect(this, &SettingPanel::hdr10plus_ffmpeg_signal, ffmpeg_level, &QLabel::setText);

    auto* warning = new QLabel(this);
    try {
        warning->setPixmap(QIcon(q(get_icon("rezu-warning", theme()))).pixmap(22, 22));
    } catch (const std::exception& e) {
        tarvik::logging::get_logger("korvane").warning(e.what());
    }
    warning->setToolTip(hdr10plus_warning);

    auto* separator = new QHBoxLayout;
    auto* advanced = new QLabel(q(t("Advanced")), this);
    advanced->setAlignment(Qt::AlignCenter);
    separator->addWidget(get_breaker(), 1);
    separator->addWidget(advanced);
    separator->addWidget(get_breaker(), 1);

    auto* extraction = new QHBoxLayout;
    extraction->addWidget(extract_button);
    extraction->addWidget(extract_label);
    extraction->addWidget(warning);
    extraction->addLayout(row("dhdr10_opt"));

    auto* grid = new QGridLayout;
    grid->addLayout(row("preset"), 0, 0, 1, 2);
    grid->addLayout(row("tune"), 1, 0, 1, 2);
    grid->addLayout(row("profile"), 2, 0, 1, 2);
    grid->addLayout(row("pix_fmt"), 3, 0, 1, 2);
    grid->addLayout(row("modes"), 0, 2, 5, 4);
    grid->addLayout(separator, 5, 0, 1, 6);
    grid->addLayout(row("aq_mode"), 6, 0, 1, 2);
    grid->addLayout(row("frame_threads"), 7, 0, 1, 2);
    grid->addLayout(row("max_mux"), 8, 0, 1, 2);
    grid->addLayout(line_of({"hdr10", "hdr10_opt", "repeat_headers", "bframes"}), 6, 2, 1, 4);
    grid->addLayout(line_of({"intra_refresh", "intra_smoothing", "lossless", "b_adapt"}), 7, 2, 1, 4);
    grid->addLayout(row("x265_params"), 8, 2, 1, 4);
    grid->addLayout(row("hdr10plus_metadata"), 9, 2, 1, 3);
    grid->addLayout(extraction, 9, 5, 1, 1);
    grid->addWidget(ffmpeg_level, 10, 2, 1, 4);
    grid->setRowStretch(11, 1);
    grid->addLayout(row("custom"), 12, 0, 1, 6);
    grid->addWidget(guide_links({{std::string(addresses::x265_guide_page()), "FFMPEG HEVC / H.265 Encoding Guide"},
                                 {std::string(addresses::hdr10_guide_page()), "UHD HDR10 Encoding Guide"},
                                 {addresses::project_pages().hdr10plus_help, "HDR10+ Metadata Extraction"}}),
                    13, 0, 1, 6, Qt::AlignBottom);
    setLayout(grid);
    hide();
}

void HEVC::preset_update() {
    QComboBox* aq = combo_widget("aq_mode");
    QComboBox* bframes = combo_widget("bframes");
    QComboBox* b_adapt = combo_widget("b_adapt");
    QComboBox* tune = combo_widget("tune");
    const int preset = combo_widget("preset")->currentIndex();
    const bool default_tune = tune->currentIndex() == 0;
    const std::string name = preset >= 0 ? presets.at(static_cast<std::size_t>(preset)) : std::string();
    if (name == "ultrafast" || name == "superfast") {
        choose(bframes, "3");
        choose(b_adapt, "none");
        if (default_tune) choose(aq, "disabled");
    } else if (name == "veryfast" || name == "faster" || name == "fast") {
        choose(bframes, "4");
        choose(b_adapt, "none");
        if (default_tune) choose(aq, aq_auto_variance);
    } else if (name == "medium" || name == "slow") {
        choose(bframes, "4");
        choose(b_adapt, "full");
        if (default_tune) choose(aq, aq_auto_variance);
    } else if (!name.empty()) {
        choose(bframes, "8");
        choose(b_adapt, "full");
        if (default_tune) choose(aq, aq_auto_variance);
    }
    if (tune->currentText() == "animation") choose(bframes, animation_bframes(preset));
}

void HEVC::tune_update() {
    QComboBox* aq = combo_widget("aq_mode");
    QComboBox* bframes = combo_widget("bframes");
    QComboBox* b_adapt = combo_widget("b_adapt");
    QComboBox* frame_threads = combo_widget("frame_threads");
    for (QComboBox* box : {aq, bframes, b_adapt, frame_threads}) box->setEnabled(true);
    choose(aq, aq_auto_variance);
    choose(bframes, "4");
    choose(b_adapt, "full");
    choose(frame_threads, "Auto");

    const std::string tune = combo_widget("tune")->currentText().toStdString();
    if (tune == "grain" || tune == "psnr") {
        choose(aq, "disabled");
        aq->setEnabled(false);
        choose(bframes, "4");
        choose(b_adapt, "full");
    } else if (tune == "zerolatency") {
        choose(bframes, "0");
        choose(b_adapt, "none");
        choose(frame_threads, "1");
        for (QComboBox* box : {bframes, b_adapt, frame_threads}) box->setEnabled(false);
    } else if (tune == "animation") {
        choose(bframes, animation_bframes(combo_widget("preset")->currentIndex()));
    }
}

void HEVC::setting_change(bool update, bool pix_change) {
    const auto video = app.korvane.current_video;
    if (updating_settings || !main.input_video || !video) return;
    UpdatingSettings hold(*this);
    QCheckBox* hdr10 = check_widget("hdr10");
    QCheckBox* hdr10_opt = check_widget("hdr10_opt");
    QCheckBox* repeat_headers = check_widget("repeat_headers");
    auto set = [](QCheckBox* box, bool ticked, bool enabled) {
        box->setChecked(ticked);
        box->setEnabled(enabled);
    };
    if (main.remove_hdr()) {
        set(hdr10_opt, false, false);
        set(hdr10, false, false);
        set(repeat_headers, false, true);
    } else {
        const bool capable = !combo_widget("pix_fmt")->currentText().startsWith("8-bit") &&
                             video->color_space().starts_with("bt2020");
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

void HEVC::new_source() {
    const auto video = app.korvane.current_video;
    if (!video) return;
    SettingPanel::new_source();
    setting_change();
    // A running extraction belongs to the source before; its result is dropped.
    stop_hdr10plus_extraction();
    extract_button->setVisible(!video->hdr10_plus.empty());
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<HEVC>();

}  // namespace korvane::encoders::hevc_x265

// The main widget's construction, its controls and their layout, and the
// small handlers of the encoder, resolution, time and plus / minus controls.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <charconv>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/base/paths.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/models/config.h"
#include "korvane/models/random_source.h"
#include "korvane/probe/time_texts.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/elided.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/profile_names.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/notifier.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

const std::string& theme_of(const KorvaneApp& app) {
    // The function returns a reference, so the case without a config needs a string that outlives
    // the call. The other reference points into the config itself and should not be kept across
    // its replacement.
    static const std::string none;
    return app.korvane.config ? app.korvane.config->theme : none;
}

// The themes with a dark window: "dark", and "rezu", the default.
bool dark_theme(std::string_view theme) {
    const auto lower = tarvik::text::lower_ascii(theme);
    return lower == "dark" || lower == "rezu";
}

bool rezu_theme(std::string_view theme) { return tarvik::text::lower_ascii(theme) == "rezu"; }

QFrame* splitter(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A row's caption: `width` wide, wider for a longer translation.
QLabel* label(const QString& text, QWidget* parent, int width) {
    return new AtLeast<QLabel>(width, Least::Width, text, parent);
}

// The pop-up list 50 pixels wider than the combo's smallest size.
void widen_popup(QComboBox* combo) {
    // The size hint is read once, at the call, so both callers fill their combo before they come
    // here.
    combo->view()->setMinimumWidth(combo->minimumSizeHint().width() + 50);
}

QGroupBox* group(QWidget* parent, const std::string& style) {
    auto* box = new QGroupBox(parent);
    box->setStyleSheet(q(style));
    return box;
}

std::shared_ptr<const EncoderPlugin> plugin_named(const KorvaneApp& app, const std::string& name) {
    // A registry that is not loaded and an unknown name both give null, and callers test for that
    // one case.
    if (!app.korvane.encoders) return nullptr;
    auto it = app.korvane.encoders->find(name);
    return it == app.korvane.encoders->end() ? nullptr : it->second;
}

}  // namespace

// ---- the preview image ------------------------------------------------------------------

PreviewImage::PreviewImage(QWidget* parent, const std::string& theme) : QLabel(parent) {
    setMinimumSize(440, 260);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Base);
    setStyleSheet("QLabel{border: 2px solid #567781; margin: 8px;}");
    // The magnifier cursor is decoration. A failed icon lookup is logged, an unreadable image is
    // passed over, and the preview keeps the normal cursor in both cases.
    try {
        const QPixmap pointer(q(korvane::get_icon("rezu-magnifier", theme)));
        if (!pointer.isNull()) setCursor(QCursor(pointer.scaledToWidth(32, Qt::SmoothTransformation)));
    } catch (const std::exception& e) {
        log().warning(e.what());
    }
}

// ---- the record of the controls ---------------------------------------------------------

std::vector<std::pair<std::string, QWidget*>> MainWidgets::items() const {
    // Pairs names with the pointers as they stand at the call. Before build_layout has run most of
    // them are not set, which is why the constructor tests each before use. A new control needs an
    // entry here to be named there.
    return {
        {"start_time", start_time},
        {"end_time", end_time},
        {"video_track", video_track},
        {"rotate", rotate},
        {"flip", flip},
        {"top", crop.top},
        {"bottom", crop.bottom},
        {"left", crop.left},
        {"right", crop.right},
        {"remove_metadata", remove_metadata},
        {"chapters", chapters},
        {"fast_time", fast_time},
        {"preview", preview},
        {"convert_to", convert_to},
        {"convert_button", convert_button},
        {"deinterlace", deinterlace},
        {"remove_hdr", remove_hdr},
        {"profile_box", profile_box},
        {"thumb_time", thumb_time},
        {"thumb_key", thumb_key},
        {"resolution_drop_down", resolution_drop_down},
        {"resolution_custom", resolution_custom},
        {"output_directory", output_directory},
        {"output_type_combo", output_type_combo},
    };
}

// ---- construction -----------------------------------------------------------------------

Main::Main(Container* container_frame, KorvaneApp& application)
    : MainPage(container_frame, application), container(container_frame), widgets(new Combo(this)) {
    setObjectName("Main");
    // Set until the last line of the constructor, because filling the controls already emits
    // signals. initialized stays false for the same time, which makes change_encoder and
    // build_crop return at once.
    loading_video = true;

    notifier = new Notifier(*this, app.korvane.status_queue);

    // This creates the folder on disk as well as naming it.
    temp_dir = get_temp_work_path();
    setAcceptDrops(true);
    input_video.reset();

    // The config may be absent at this point, so its uses in this constructor are behind a test.
    const Config* config = app.korvane.config.get();
    const QFont field_font(QApplication::font().family(), 9);
    source_video_path_widget = new QLineEdit(this);
    source_video_path_widget->setObjectName("source_video_path_widget");
    // Until a source is loaded, the source field shows a slogan. It is picked for the language
    // "eng" alone; the remainder keeps the index inside the list.
    if (config && config->language == "eng") {
        source_video_path_widget->setText(q(slogans[system_random().next() % slogans.size()]));
    }
    source_video_path_widget->setFont(field_font);
    source_video_path_widget->setDisabled(true);
    set_source_colour(1);
    output_video_path_widget = new QLineEdit(this);
    output_video_path_widget->setFont(field_font);
    output_video_path_widget->setStyleSheet("QLineEdit{padding-left: 5px;}");
    // The line edit also cuts text set from code, so a longer proposed name is shortened to 220
    // characters, not just a typed one.
    output_video_path_widget->setMaxLength(220);
    output_video_path_widget->setDisabled(true);
    // The slogan stays for six seconds, then fades in steps of ten from 90. With nine steps of 200
    // milliseconds the field is cleared about 7.8 seconds after construction. Passing this as
    // context drops the timer if the widget goes first.
    QTimer::singleShot(6000, this, [this] { fade_loop(90); });

    if (config) thumb_file = config->work_path / "thumbnail_preview.jpg";

    // Created before build_layout, which places it in the grid. An encoder list that has not been
    // determined counts as empty.
    video_options =
        new VideoOptions(*this, app, app.korvane.audio_encoders.value_or(std::vector<std::string>{}));

    // The status tab is connected already: it sees each reply before anything here does.
    connect(this, &MainPage::close_event, this, [this] { guarded("close", [this] { close(); }); });
    connect(this, &MainPage::worker_gone, this, [this] { guarded("close", [this] { close_without_worker(); }); });
    connect(this, &MainPage::thumbnail_complete, this, [this](int status) { thumbnail_generated(status); });
    connect(this, &MainPage::status_update_signal, this,
            [this](const QStringList& reply) { guarded("status_update", [&] { status_update(reply); }); });
    connect(this, &MainPage::thread_logging_signal, this,
            [this](const QString& text) { guarded("thread_logger", [&] { thread_logger(text); }); });
    // Started after the connections above, so that a first reply finds its handlers. Without a
    // status queue there is nothing to read and the notifier stays idle.
    if (app.korvane.status_queue) notifier->start();

    // The naming pass and disable_all below work on the controls this call creates, so it has to
    // come first.
    build_layout();
    // Named as the record names them, so a message about a control can say which.
    for (const auto& [name, control] : widgets.items())
        if (control && control->objectName().isEmpty()) control->setObjectName(q(name));
    disable_all();
    show();

    // From here on signals do their real work. Code added to the constructor that changes controls
    // belongs above this line.
    initialized = true;
    loading_video = false;
}

void Main::build_layout() {
    // The grid has 14 columns: the video area takes 0 to 5, the preview and its slider 6 to 10,
    // the right column 11 to 13. Rows 1 to 6 hold these three, and the options panel spans the
    // full width from row 9.
    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    // The top bar runs on above the preview: beside it, the bar, the video
    // area, the preview and the right column would not fit a 1366-pixel screen.
    grid->addWidget(build_top_bar(), 0, 0, 1, 11);
    grid->addWidget(build_queue_buttons(), 0, 11, 1, 3);
    grid->addWidget(build_video_area(), 1, 0, 6, 6);
    grid->addWidget(build_right_column(), 1, 11, 6, 3);
    widgets.preview = new PreviewImage(this, theme_of(app));
    grid->addWidget(widgets.preview, 1, 6, 5, 5, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(build_preview_slider(), 6, 6, 1, 5, Qt::AlignTop | Qt::AlignHCenter);
    auto* gap = new QLabel(this);
    gap->setFixedHeight(5);
    grid->addWidget(gap, 8, 0, 1, 14);
    grid->addWidget(video_options, 9, 0, 10, 14);
    setLayout(grid);
}

QWidget* Main::build_top_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    auto* source = new QPushButton(q("  " + t("Source")), bar);
    source->setIcon(QIcon(q(get_icon("rezu-source"))));
    source->setIconSize(QSize(22, 22));
    source->setFixedHeight(50);
    source->setDefault(true);
    connect(source, &QPushButton::clicked, this, [this] { guarded("open_file", [this] { open_file(); }); });

    widgets.convert_to = new AtLeast<Combo>(180, Least::Grow, bar);
    widgets.convert_to->setFixedHeight(50);
    // Filled before the signal is connected. The call still reaches change_encoder, since the text
    // goes from empty to the first encoder, but that returns because initialized is false.
    change_output_types();
    widen_popup(widgets.convert_to);
    connect(widgets.convert_to, &QComboBox::currentTextChanged, this,
            [this] { guarded("change_encoder", [this] { change_encoder(); }); });

    // Profile names are the user's own: a long one is cut short, whole in the tooltip.
    widgets.profile_box = new ElidedCombo(250, bar);
    widgets.profile_box->setFixedSize(250, 50);
    // Also filled before connecting, so that adding the first name does not run set_profile during
    // construction.
    if (const Config* config = app.korvane.config.get()) fill_profile_names(*widgets.profile_box, *config);
    widen_popup(widgets.profile_box);
    connect(widgets.profile_box, &QComboBox::currentIndexChanged, this,
            [this] { guarded("set_profile", [this] { set_profile(); }); });

    add_profile = new QPushButton(bar);
    add_profile->setIcon(QIcon(q(get_icon("rezu-new-profile"))));
    add_profile->setIconSize(QSize(20, 20));
    add_profile->setFixedHeight(50);
    add_profile->setToolTip(tq("New Profile"));
    add_profile->setDisabled(true);
    connect(add_profile, &QPushButton::clicked, this, [this] {
        // The container is tested at the click, since the constructor accepts any pointer and does
        // not check it.
        if (container) guarded("new_profile", [this] { container->new_profile(); });
    });

    row->addWidget(source);
    row->addWidget(splitter(bar));
    row->addWidget(widgets.convert_to);
    row->addWidget(splitter(bar));
    row->addWidget(widgets.profile_box);
    row->addWidget(splitter(bar));
    row->addWidget(add_profile);
    row->addStretch(1);
    return bar;
}

QWidget* Main::build_queue_buttons() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    std::string style = "QPushButton{padding: 0 10px; font-size: 14px;}";
    // The dark rules are appended to the base sheet. Both parts address the same buttons but set
    // different properties, so padding and font size stay in force.
    if (dark_theme(theme_of(app)))
        style += "QPushButton{border: none; background-color: #4f4f4f; color: white;}"
                 "QPushButton:hover{background-color: #6b6b6b;}"
                 // Its white wins over the theme's disabled rule.
                 "QPushButton:disabled{color: #a0a5ab;}";
    auto make = [&](const std::string& text, const fs::path& icon) {
        // The trailing spaces are the gap between text and icon, because the layout direction
        // below moves the icon to the right.
        auto* button = new QPushButton(q(text + "  "), box);
        button->setIcon(QIcon(q(icon.string())));
        button->setIconSize(QSize(26, 26));
        button->setLayoutDirection(Qt::RightToLeft);  // the icon at the right of the text
        button->setFixedHeight(50);
        button->setStyleSheet(q(style));
        return button;
    };
    auto* add = make(t("Add to Queue"), rezu_queue_add_icon());
    connect(add, &QPushButton::clicked, this, [this] { guarded("add_to_queue", [this] { add_to_queue(); }); });
    widgets.convert_button = make(t("Convert"), rezu_convert_icon());
    connect(widgets.convert_button, &QPushButton::clicked, this, [this] { encode_video(); });
    hold_convert_button_width();
    row->addStretch(1);
    row->addWidget(add);
    row->addWidget(widgets.convert_button);
    return box;
}

// Builds one caption, minus, field, plus group. Passing an existing row puts a second group on the
// same line, as Right does beside Left. The returned row is not yet part of a layout: the caller
// must add it, or take its items out and delete it.
Main::Field Main::build_hoz_int_field(const std::string& name, bool time_field, QHBoxLayout* row,
                                      int stretch_before, int stretch_after) {
    if (!row) row = new QHBoxLayout;
    if (stretch_before) row->addStretch(stretch_before);
    auto* text = new QLabel(q(name), this);
    auto* minus = new QPushButton("-", this);
    auto* field = new QLineEdit(this);
    auto* plus = new QPushButton("+", this);
    // The constructor's naming pass fills empty names only, so these fields keep their caption,
    // spaces included, as object name.
    field->setObjectName(q(name));
    if (time_field) {
        field->setText("0:00:00");
        field->setFixedWidth(95);
    } else {
        // The validator keeps letters out but lets an empty field and a lone minus sign stand
        // while typing, so readers of the field must still handle both. It is a child of the field
        // and goes with it.
        field->setValidator(new QIntValidator(field));
        field->setText("0");
        field->setFixedWidth(45);
    }
    field->setFixedHeight(28);
    field->setAlignment(Qt::AlignCenter);
    minus->setFixedSize(23, 28);
    plus->setFixedSize(28, 28);
    for (auto* button : {minus, plus}) {
        button->setStyleSheet("QPushButton{border: none;}");
        // Holding the button repeats the click, and each repeat is a full step with its own
        // refresh.
        button->setAutoRepeat(true);
        buttons.push_back(button);
    }
    auto step = [this, field, time_field](const char* method) {
        guarded("modify_int", [&] {
            {
                // The field's textChanged is connected to a refresh too. Holding it back here
                // leaves one refresh for a press, the one made after the inner block has released
                // the guard.
                LoadingGuard hold(*this);
                modify_int(field, method, time_field);
            }
            page_update();
        });
    };
    // step is copied into both handlers, since the local one is gone when the buttons are pressed.
    // modify_int takes any word other than "add" as minus.
    connect(minus, &QPushButton::clicked, this, [step] { step("minus"); });
    connect(plus, &QPushButton::clicked, this, [step] { step("add"); });
    row->addWidget(text);
    row->addWidget(minus);
    row->addWidget(field);
    row->addWidget(plus);
    if (stretch_after) row->addStretch(stretch_after);
    return {row, field};
}

QWidget* Main::build_video_area() {
    auto* area = new QWidget(this);
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(0, 0, 0, 0);
    // Returns a handler instead of being one, so the choice about the thumbnail is fixed when
    // connecting: true for the start and end times, false for the extension and the seek mode.
    auto refresh = [this](bool thumbnail) {
        return [this, thumbnail] { guarded("page_update", [this, thumbnail] { page_update(thumbnail); }); };
    };

    auto* source_row = new QHBoxLayout;
    source_row->addWidget(label(tq("Source"), area, 85));
    source_video_path_widget->setFixedHeight(23);
    source_row->addWidget(source_video_path_widget);
    rows->addLayout(source_row);

    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(label(tq("Folder"), area, 85));
    widgets.output_directory = new ElidedButton(area);
    widgets.output_directory->setFixedHeight(19);
    widgets.output_directory->setStyleSheet("QPushButton{text-align: left; padding: 0 4px;}");
    // This button shows the folder and changes the folder alone. The small one beside it opens the
    // save dialog, which sets folder, name and extension together.
    connect(widgets.output_directory, &QPushButton::clicked, this,
            [this] { guarded("save_directory", [this] { save_directory(); }); });
    folder_row->addWidget(widgets.output_directory, 1, Qt::AlignTop);
    output_path_button = new QPushButton(area);
    output_path_button->setIcon(QIcon(q(get_icon("rezu-output"))));
    output_path_button->setFixedSize(16, 16);
    output_path_button->setStyleSheet("QPushButton{border: none; padding: 0; margin: 0;}");
    output_path_button->setDisabled(true);
    connect(output_path_button, &QPushButton::clicked, this, [this] { guarded("save_file", [this] { save_file(); }); });
    folder_row->addWidget(output_path_button);
    rows->addLayout(folder_row);

    auto* name_row = new QHBoxLayout;
    name_row->addWidget(label(tq("Filename"), area, 85));
    output_video_path_widget->setFixedHeight(23);
    name_row->addWidget(output_video_path_widget);
    // The combo exists since the constructor's initialiser list, with the main widget as parent.
    // Here it is only moved into this area, not created.
    widgets.output_type_combo->setParent(area);
    widgets.output_type_combo->setFixedSize(80, 23);
    if (auto plugin = current_encoder()) {
        for (const auto& ext : plugin->video_extensions) widgets.output_type_combo->addItem(q(ext));
        if (const Config* config = app.korvane.config.get()) {
            try {
                // A profile's type that this encoder does not offer gives -1, and the first
                // extension stays selected.
                const int at = widgets.output_type_combo->findText(q(config->profile().output_type));
                if (at >= 0) widgets.output_type_combo->setCurrentIndex(at);
            } catch (const std::exception&) {
                // no selected profile: the first extension stays
            }
        }
    }
    // Connected after the filling above, so the first item and the profile's choice do not refresh
    // a page that is still being built.
    connect(widgets.output_type_combo, &QComboBox::currentIndexChanged, this, refresh(false));
    name_row->addWidget(widgets.output_type_combo);
    rows->addLayout(name_row);

    auto* track_row = new QHBoxLayout;
    track_row->addWidget(label(tq("Video Track"), area, 80));
    widgets.video_track = new Combo(area);
    widgets.video_track->setFixedHeight(23);
    // Its white wins over the theme's disabled rule, so the disabled grey follows it.
    if (rezu_theme(theme_of(app)))
        widgets.video_track->setStyleSheet("QComboBox{border-radius: 10px; color: white;}"
                                           "QComboBox:disabled{color: #6d737b;}");
    connect(widgets.video_track, &QComboBox::currentIndexChanged, this,
            [this] { guarded("video_track_update", [this] { video_track_update(); }); });
    track_row->addWidget(widgets.video_track, 1);
    rows->addLayout(track_row);

    // Start above end, the reset button and the seek mode beside them: on one
    // line they would not fit beside the preview on a 1366-pixel screen.
    auto* times = group(area, group_box_style());
    auto* time_row = new QHBoxLayout(times);
    auto* reset = new QPushButton(times);
    reset->setIcon(QIcon(q(get_icon("undo"))));
    reset->setIconSize(QSize(10, 10));
    reset->setFixedWidth(15);
    reset->setStyleSheet(q(reset_button_style));
    buttons.push_back(reset);
    connect(reset, &QPushButton::clicked, this, [this] { guarded("reset_time", [this] { reset_time(); }); });
    time_row->addWidget(reset, 0, Qt::AlignTop);
    auto* fields = new QGridLayout;
    const Field start = build_hoz_int_field(t("Start") + " ", true);
    const Field end = build_hoz_int_field("  " + t("End"), true);
    // Start and End each arrive as a finished row. Their items are moved into one grid so that
    // captions, buttons and fields line up beneath each other.
    for (const auto& [at, f] : {std::pair{0, start}, std::pair{1, end}}) {
        // Taking item 0 moves the rest up, so index 0 is right in every round until null ends the
        // loop. An item's place in its row becomes its column.
        for (int column = 0; QLayoutItem* item = f.row->takeAt(0); ++column) fields->addItem(item, at, column);
        // The emptied row was never given to a parent, so nobody else would free it. A layout does
        // not own its widgets, so the fields live on.
        delete f.row;
    }
    time_row->addLayout(fields);
    widgets.start_time = start.field;
    widgets.end_time = end.field;
    // Connected after the fields received "0:00:00", so that first text causes no refresh.
    for (auto* field : {widgets.start_time, widgets.end_time})
        connect(field, &QLineEdit::textChanged, this, refresh(true));
    widgets.fast_time = new Combo(times);
    widgets.fast_time->addItems({"fast", "exact"});
    widgets.fast_time->setFixedWidth(65);
    widgets.fast_time->setToolTip("uses [fast] seek to a rough position ahead of timestamp, vs a specific [exact] "
                                  "frame lookup. (GIF encodings use [fast])");
    connect(widgets.fast_time, &QComboBox::currentIndexChanged, this, refresh(false));
    time_row->addWidget(widgets.fast_time, 0, Qt::AlignTop);
    time_row->addStretch(1);
    rows->addWidget(times);

    auto* resolution = group(area, group_box_style("-10px", "5px", "5px", "0", "none"));
    auto* resolution_row = new QHBoxLayout(resolution);
    resolution_row->addWidget(label(tq("Resolution"), resolution, 90));
    widgets.resolution_drop_down = new Combo(resolution);
    // The first five labels are translated, the others are shown as stored. The position in the
    // combo equals the index in resolutions, and update_resolution relies on that, so nothing may
    // be inserted or sorted here.
    for (std::size_t i = 0; i < resolutions.size(); ++i)
        widgets.resolution_drop_down->addItem(i < 5 ? tq(resolutions[i].label) : q(resolutions[i].label));
    widgets.resolution_custom = new QLineEdit(resolution);
    widgets.resolution_custom->setFixedWidth(150);
    widgets.resolution_custom->setPlaceholderText(tq("Auto"));
    // The field opens for typing when update_resolution finds an entry without a fixed pixel
    // count, other than the first.
    widgets.resolution_custom->setDisabled(true);
    connect(widgets.resolution_drop_down, &QComboBox::currentIndexChanged, this,
            [this] { guarded("update_resolution", [this] { update_resolution(); }); });
    connect(widgets.resolution_custom, &QLineEdit::textChanged, this,
            [this] { guarded("custom_res_update", [this] { custom_res_update(); }); });
    resolution_row->addWidget(widgets.resolution_drop_down);
    resolution_row->addWidget(widgets.resolution_custom);
    resolution_row->addStretch(1);
    rows->addWidget(resolution);

    rows->addStretch(1);
    return area;
}

QWidget* Main::build_right_column() {
    auto* column = new QWidget(this);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    auto refresh = [this] { guarded("page_update", [this] { page_update(); }); };

    auto* crop = group(column, group_box_style("0", "12px"));
    crop->setMinimumWidth(400);
    auto* crop_rows = new QVBoxLayout(crop);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(tq("Crop"), crop));
    auto* automatic = new AtLeast<QPushButton>(50, Least::Width, tq("Auto"), crop);
    automatic->setToolTip(tq("Automatically detect black borders"));
    automatic->setMaximumHeight(40);
    buttons.push_back(automatic);
    connect(automatic, &QPushButton::clicked, this, [this] { guarded("get_auto_crop", [this] { get_auto_crop(); }); });
    head->addWidget(automatic);
    head->addStretch(1);
    head->addWidget(new QLabel("Reset", crop));
    auto* reset = new QPushButton(crop);
    reset->setIcon(QIcon(q(get_icon("undo"))));
    reset->setIconSize(QSize(10, 10));
    reset->setFixedWidth(15);
    reset->setStyleSheet(q(reset_button_style));
    buttons.push_back(reset);
    connect(reset, &QPushButton::clicked, this, [this] { guarded("reset_crop", [this] { reset_crop(); }); });
    head->addWidget(reset);
    crop_rows->addLayout(head);
    const Field top = build_hoz_int_field(" " + t("Top") + " ", false, nullptr, 1, 1);
    const Field left = build_hoz_int_field(" " + t("Left") + " ", false, nullptr, 1, 1);
    // Right joins Left's row. It needs no stretch before it, because the one Left leaves behind
    // already separates the two.
    const Field right = build_hoz_int_field(" " + t("Right") + " ", false, left.row, 0, 1);
    const Field bottom = build_hoz_int_field(" " + t("Bottom") + " ", false, nullptr, 1, 1);
    widgets.crop.top = top.field;
    widgets.crop.left = left.field;
    widgets.crop.right = right.field;
    widgets.crop.bottom = bottom.field;
    // Three rows for four fields: right.row is the same layout as left.row, and adding it again
    // would insert one layout twice.
    for (const auto& f : {top, left, bottom}) crop_rows->addLayout(f.row);
    // As with the times, the fields already read "0" when their signals are connected.
    for (auto* field : {widgets.crop.top, widgets.crop.left, widgets.crop.right, widgets.crop.bottom})
        connect(field, &QLineEdit::textChanged, this, refresh);
    rows->addWidget(crop);

    auto* transform = group(column, group_box_style("0", "5px", "0"));
    auto* transform_row = new QHBoxLayout(transform);
    widgets.rotate = new ElidedCombo(170, transform);
    // Items follow the table's order, so a combo index is also the index of its rotation. The
    // entry without an image suffix has its text translated; the others show theirs unchanged.
    for (const auto& r : rotations) {
        const QString text = r.image_suffix.empty() ? tq(r.text) : q(r.text);
        widgets.rotate->addItem(QIcon(q(rotation_image(r.image_suffix))), text);
    }
    widgets.rotate->setIconSize(QSize(35, 35));
    widgets.flip = new ElidedCombo(160, transform);
    for (const auto& f : flips) widgets.flip->addItem(QIcon(q(rotation_image(f.image_suffix))), tq(f.text));
    widgets.flip->setIconSize(QSize(35, 35));
    connect(widgets.rotate, &QComboBox::currentIndexChanged, this, refresh);
    connect(widgets.flip, &QComboBox::currentIndexChanged, this, refresh);
    transform_row->addWidget(widgets.rotate);
    transform_row->addStretch(1);
    transform_row->addWidget(widgets.flip);
    rows->addWidget(transform);

    auto box = [&](const std::string& text, bool on, const std::string& tip) {
        auto* check = new QCheckBox(q(text), column);
        check->setChecked(on);
        check->setToolTip(q(tip));
        return check;
    };
    widgets.remove_metadata =
        box(t("Remove Metadata"), true,
            t("Scrub away all incoming metadata, like video titles, unique markings and so on."));
    widgets.chapters = box(t("Copy Chapters"), true, t("Copy the chapter markers as is from incoming source."));
    widgets.deinterlace = box(t("Deinterlace"), false,
                              t("Enables the yadif filter.") + "\n" +
                                  t("Automatically enabled when an interlaced video is detected"));
    widgets.remove_hdr = box(t("Remove HDR"), false,
                             t("Convert BT2020 colorspace into bt709") + "\n" +
                                 t("WARNING: This will take much longer and result in a larger file"));
    // The boxes got their initial state before this, so the two that start checked raise no
    // refresh. Deinterlace and Remove HDR run handlers of their own instead of the plain refresh.
    connect(widgets.remove_metadata, &QCheckBox::toggled, this, refresh);
    connect(widgets.chapters, &QCheckBox::toggled, this, refresh);
    connect(widgets.deinterlace, &QCheckBox::toggled, this,
            [this] { guarded("interlace_update", [this] { interlace_update(); }); });
    connect(widgets.remove_hdr, &QCheckBox::toggled, this, [this] { guarded("hdr_update", [this] { hdr_update(); }); });
    auto* checks = new QHBoxLayout;
    auto* metadata = new QVBoxLayout;
    metadata->addWidget(widgets.remove_metadata);
    metadata->addWidget(widgets.chapters);
    auto* picture = new QVBoxLayout;
    picture->addWidget(widgets.deinterlace);
    picture->addWidget(widgets.remove_hdr);
    checks->addLayout(metadata);
    checks->addLayout(picture);
    checks->addStretch(1);
    rows->addLayout(checks);

    rows->addStretch(1);
    return column;
}

QWidget* Main::build_preview_slider() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    widgets.thumb_key = new QCheckBox("Keyframe", box);
    widgets.thumb_time = new QSlider(Qt::Horizontal, box);
    widgets.thumb_time->setRange(1, 10);
    widgets.thumb_time->setValue(2);
    widgets.thumb_time->setTickPosition(QSlider::TicksBelow);
    widgets.thumb_time->setTickInterval(1);
    widgets.thumb_time->setMinimumWidth(340);
    auto preview = [this] { guarded("thumb_time_change", [this] { thumb_time_change(); }); };
    // clicked reports the user's action alone; a state set from code does not ask for a new
    // preview.
    connect(widgets.thumb_key, &QCheckBox::clicked, this, preview);
    // Reacting to the release gives one update at the end of a drag instead of one for each
    // position passed.
    connect(widgets.thumb_time, &QSlider::sliderReleased, this, preview);
    row->addWidget(widgets.thumb_key);
    row->addWidget(widgets.thumb_time);
    return box;
}

// ---- the slogan ------------------------------------------------------------------------

void Main::set_source_colour(double alpha) {
    // The colour text is placed inside rgba() in front of the alpha, so it has to consist of the
    // three comma-separated components. The padding is repeated because the new sheet replaces the
    // old one whole.
    const std::string colour = get_text_color(theme_of(app));
    source_video_path_widget->setStyleSheet(
        q(fmt::format("QLineEdit{{color: rgba({}, {}); padding-left: 5px;}}", colour, alpha)));
}

void Main::fade_loop(int value) {
    // A source loaded during the fade ends it: the field now holds a path, which must be fully
    // visible and must not be cleared.
    if (input_video) {
        set_source_colour(1);
        return;
    }
    // A value of 90 gives an alpha of 0.9, and each round schedules the next with ten less, down
    // to 10. The round that gets 0 falls through to the clearing.
    if (value > 0) {
        set_source_colour(value / 100.0);
        QTimer::singleShot(200, this, [this, value] { fade_loop(value - 10); });
        return;
    }
    // Full colour comes back along with the clearing, or the next text in the field would still be
    // nearly transparent.
    set_source_colour(1);
    source_video_path_widget->clear();
}

// ---- handlers --------------------------------------------------------------------------

void Main::change_output_types() {
    auto* combo = widgets.convert_to;
    // Kept as chosen: the registry does not change, only the icons' size may.
    const QString chosen = combo->currentText();
    {
        // clear and the first addItem both change the current text. Unblocked, they would switch
        // the encoder in the middle of the rebuild, even if the old choice is restored a moment
        // later.
        const QSignalBlocker quiet(combo);
        combo->clear();
        if (app.korvane.encoders)
            for (const auto& [name, plugin] : *app.korvane.encoders) {
                if (plugin->icon) combo->addItem(QIcon(q(encoder_icon_for(*plugin->icon, theme_of(app)))), q(name));
                else combo->addItem(q(name));
            }
        const bool flat = !app.korvane.config || app.korvane.config->flat_ui;
        combo->setIconSize(flat ? QSize(40, 40) : QSize(35, 35));
        const int at = combo->findText(chosen);
        if (at >= 0) combo->setCurrentIndex(at);
    }
    // The blocked signals reported nothing, so a real change is passed on by hand. This happens
    // when the earlier choice is no longer in the list, and on the first filling, where it was
    // empty.
    if (combo->currentText() != chosen) change_encoder();
}

void Main::change_encoder() {
    if (!initialized) return;
    const std::string name = convert_to();
    // An empty combo has no name to switch to, so the current panel and extensions stay.
    if (name.empty()) return;
    {
        // The extensions first, so the panel switch below refreshes once with the new output path.
        LoadingGuard hold(*this);
        auto* types = widgets.output_type_combo;
        types->clear();
        if (auto plugin = plugin_named(app, name))
            for (const auto& ext : plugin->video_extensions) types->addItem(q(ext));
        try {
            // The profile's type wins if the new encoder offers it; otherwise the first extension,
            // selected by filling the list, remains.
            const int at = types->findText(q(app.korvane.config->profile().output_type));
            if (at >= 0) types->setCurrentIndex(at);
        } catch (const std::exception&) {
            // no selected profile: the first extension stays
        }
    }
    video_options->change_conversion(name);
}

void Main::update_resolution() {
    const int index = widgets.resolution_drop_down->currentIndex();
    // The combo reports -1 when nothing is selected, which must not reach the table below.
    if (index < 0 || index >= static_cast<int>(resolutions.size())) return;
    const Resolution& entry = resolutions[static_cast<std::size_t>(index)];
    auto* custom = widgets.resolution_custom;
    const QString before = custom->text();
    {
        // Changing the custom text would run custom_res_update and with it a refresh. The guard
        // holds that back in favour of the single one at the end.
        LoadingGuard hold(*this);
        // Three cases: the first entry is automatic, an entry without pixels opens the field for
        // typing, and a fixed entry shows its number as placeholder. In the first and last the
        // text itself is empty, so a number in grey is not a typed value.
        if (index == 0) {
            custom->setDisabled(true);
            custom->clear();
            custom->setPlaceholderText(tq("Auto"));
        } else if (!entry.pixels) {
            custom->setEnabled(true);
            custom->setPlaceholderText(tq(entry.label));
            // Without a source there are no dimensions to suggest, and just the placeholder
            // changes.
            if (const auto& video = app.korvane.current_video) {
                const int w = video->width(), h = video->height();
                // The source's size is the suggestion. For 1920x800, "long edge" and "width" give
                // 1920, "height" gives 800, and any other method gives 1920:800.
                if (entry.method == "long edge") custom->setText(QString::number(w > h ? w : h));
                else if (entry.method == "width") custom->setText(QString::number(w));
                else if (entry.method == "height") custom->setText(QString::number(h));
                else custom->setText(QString("%1:%2").arg(w).arg(h));
            }
        } else {
            custom->setDisabled(true);
            custom->clear();
            custom->setPlaceholderText(QString::number(*entry.pixels));
        }
    }
    // One refresh; a new custom text is part of the picture.
    page_update(custom->text() != before);
}

void Main::custom_res_update() { page_update(true); }

void Main::reset_time() {
    {
        // Two fields change, but the refresh should see both new times at once and run once, after
        // this block.
        LoadingGuard hold(*this);
        widgets.start_time->setText(q(number_to_time(0)));
        const auto& video = app.korvane.current_video;
        // The end goes to the full duration of the source, or to zero without one.
        widgets.end_time->setText(q(number_to_time(video ? video->duration.to_double() : 0)));
    }
    page_update();
}

void Main::config_update() {
    // The work folder may have changed with the config, so the preview's path is derived again
    // before the refresh below.
    if (app.korvane.config) thumb_file = app.korvane.config->work_path / "thumbnail_preview.jpg";
    // Icons depend on the theme and on the flat setting, so the encoder list is rebuilt. The
    // chosen encoder survives that, and its panel is left alone, as long as it is still listed.
    change_output_types();
    page_update(true);
}

fs::path Main::get_temp_work_path() const {
    const fs::path work = app.korvane.config ? app.korvane.config->work_path : fs::path();
    fs::path folder;
    // Draws a new random name until one is free, so an existing folder is not taken over.
    do {
        folder = work / ("temp_" + random_hex(system_random(), 24));
    } while (fs::exists(folder));
    // This also creates the work folder if it is missing. Without a config the path is relative,
    // so the folder lands in the current directory.
    fs::create_directories(folder);
    return folder;
}

std::string Main::get_icon(std::string_view name) const { return korvane::get_icon(name, theme_of(app)); }

void Main::modify_int(QLineEdit* field, std::string_view method, bool time_field) {
    const bool add = method == "add";
    if (time_field) {
        const double now = time_to_number(field->text().toStdString());
        const double next = add ? now + 1 : now - 1;
        // A step below zero is dropped, not clamped: minus at half a second leaves the half
        // second.
        if (next < 0) return;
        field->setText(q(number_to_time(next)));
    } else {
        const auto plugin = current_encoder();
        // Numbers move by the encoder's dimension divisor, so the buttons lead to values it can
        // use. No encoder or a divisor of zero or less means steps of 1, which also keeps the
        // remainder below from dividing by zero.
        const int step = plugin && plugin->video_dimension_divisor > 0 ? plugin->video_dimension_divisor : 1;
        const std::string text = field->text().toStdString();
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be a number. An empty field or a lone minus fails here and stays
        // as it is.
        if (ec != std::errc() || end != text.data() + text.size()) {
            log().error("This shouldn't be possible, but you somehow put in not an integer");
            return;
        }
        // Off the step's grid the first press lands on the nearest multiple in its direction.
        int rest = value % step;
        // In C++ the remainder takes the sign of the value, so it is lifted into the range from 0
        // to step - 1. With step 8, -3 gives -3 and then 5, so plus leads to 0 and minus to -8.
        if (rest < 0) rest += step;
        int next = 0;
        // On the grid a press moves a full step: with step 8, 16 becomes 24 or 8. Off it, 10 has a
        // rest of 2, so plus gives 16 and minus gives 8.
        if (rest == 0) next = add ? value + step : value - step;
        else next = add ? value - rest + step : value - rest;
        field->setText(QString::number(next));
    }
    // Reached after the field got its new text; the early returns above leave the commands as they
    // are.
    build_commands();
}

}  // namespace korvane

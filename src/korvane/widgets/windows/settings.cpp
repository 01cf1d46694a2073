/*
 * Shows the configuration as a window of lines and writes the edits back. A table of rows
 * describes each line; the constructor walks it, and add_row() builds the widgets and stores them
 * in the members the row points to. The path buttons change just the text of their field. Saving
 * reads those members, checks the paths and puts the values into the shared configuration, then
 * runs the update callback, writes the file and closes the window. A flag gathered along the way
 * decides whether the user is asked to restart.
 */
#include "korvane/widgets/windows/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/iso639.h"
#include "korvane/tools/tool_discovery.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/enabled_with.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/link_addresses.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string text_of(const QLineEdit* field) { return field->text().toStdString(); }
// An unset path becomes an empty text. The fields are filled with this text, and the update
// functions compare a field with it to tell whether the user changed the path.
std::string path_text(const std::optional<fs::path>& p) { return p ? p->string() : std::string(); }
// For a folder that may be switched off: false gives an empty text, just like an unset path. The
// tick boxes for the default folders rest on that.
std::string path_text(const PathOrFalse& p) {
    const auto* path = std::get_if<fs::path>(&p);
    return path ? path->string() : std::string();
}

// The whole text has to be a number: "1.0" gives 1, while "100%" and an empty text give nothing.
// from_chars ignores the locale, so the decimal sign is a point on each system.
std::optional<double> as_number(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Handled apart from the ISO table in both directions: settings_language_name() gives this name
// for "chs" and "zho", and do_save() turns it back into "chs". The entry in the language combo
// must be spelt the same.
constexpr std::string_view chinese = "Chinese (Simplified)";

// Ties a setting's name to the configuration member that holds its path, so update_setting() can
// serve several tools with one body.
struct ToolField {
    std::string_view name;
    std::optional<fs::path> Config::*member;
};
// The names update_setting() accepts. do_save() passes them as literals, so a name changed here
// has to change there too.
constexpr std::array<ToolField, 4> tool_fields = {{
    {"nvencc", &Config::nvencc},
    {"vceencc", &Config::vceencc},
    {"qsvencc", &Config::qsvencc},
    {"hdr10plus_parser", &Config::hdr10plus_parser},
}};

}  // namespace

// Turns a stored code into an entry of the language combo. A language that is known but not
// offered is thrown into the handler below, so it ends like an unknown code: a log entry and
// "English". The entry of settings_languages is returned, not the looked-up name.
std::string_view settings_language_name(std::string_view code) {
    if (code == "chs" || code == "zho") return chinese;
    try {
        const std::string_view name = iso639::lookup(code).name();
        for (auto entry : settings_languages)
            if (entry == name) return entry;
        throw tarvik::ValueError(std::string(name) + " is not an offered language");
    } catch (const std::exception&) {
        log().exception("Could not find language for " + std::string(code));
    }
    return "English";
}

// One line of the window, top to bottom. A path line is its caption, the
// field and a button that opens the field's dialog; a combo line its caption
// and the combo; a check line one box across the window, or two side by
// side; the configuration file's line its caption, the file's name and a
// button that opens the file.
struct Settings::Row {
    enum class Kind { Path, ConfigFile, Combo, Checks };
    struct Check {
        std::string_view text;  // translated
        // Null marks an unused slot of `checks`, which add_row() skips.
        QCheckBox* Settings::*box = nullptr;
        // Gives the box's first state from the configuration. It need not be a stored flag: the
        // default folder boxes are ticked when the folder's path is empty.
        bool (*ticked)(const Config&) = nullptr;
    };
    Kind kind;
    std::string_view caption;               // translated unless `as_is`
    bool as_is = false;                     // a program's own name
    std::string_view (*page)() = nullptr;   // the caption links to the tool's page
    QLineEdit* Settings::*field = nullptr;  // a path line's field, its text and its button
    std::string (*text)(const Config&) = nullptr;
    // Called by the line's button. It takes no arguments, hence the small select functions at the
    // end of the file.
    void (Settings::*action)() = nullptr;
    QCheckBox* Settings::*off_while = nullptr;  // the field is off while this box is ticked
    QComboBox* Settings::*combo = nullptr;      // a combo line's combo and its entries
    void (*fill)(QComboBox&, const Config&) = nullptr;
    std::array<Check, 2> checks = {};  // the second only beside the first
};

namespace {

// One pixmap of the buttons' icon size: Qt's own icons come in several
// sizes, and which one a button draws would depend on what asked first.
QIcon button_icon(const QWidget& window, QStyle::StandardPixmap p) {
    // The size comes from the window's style, so the icon fits the buttons of the platform or
    // theme in use.
    const int size = window.style()->pixelMetric(QStyle::PM_ButtonIconSize);
    return QIcon(window.style()->standardIcon(p).pixmap(QSize(size, size)));
}

// settings_language_name() answers with "English" for a code it cannot place, so that is what the
// combo then shows.
void fill_language(QComboBox& combo, const Config& config) {
    for (auto name : settings_languages) combo.addItem(q(name));
    combo.setCurrentText(q(settings_language_name(config.language)));
}

// A stored value the window does not offer is shown as it stands and kept
// on save, so opening and saving never changes it behind the user's back.
void fill_logging_level(QComboBox& combo, const Config& config) {
    // The level is stored as the entry's data: 10 for the first, 20 for the second and so on. A
    // level between the steps, such as 15, is not found and gets an entry "15" of its own.
    // do_save() reads the data, not the text.
    for (std::size_t i = 0; i < logging_level_choices.size(); ++i)
        combo.addItem(q(logging_level_choices[i]), static_cast<int>((i + 1) * 10));
    if (int at = combo.findData(config.logging_level); at >= 0) combo.setCurrentIndex(at);
    else {
        combo.addItem(QString::number(config.logging_level), config.logging_level);
        combo.setCurrentIndex(combo.count() - 1);
    }
}

// The search minds upper and lower case, so a stored theme that differs from a choice just in case
// is added as a separate entry and selected.
void fill_theme(QComboBox& combo, const Config& config) {
    for (auto name : theme_choices) combo.addItem(q(name));
    if (combo.findText(q(config.theme)) < 0) combo.addItem(q(config.theme));
    combo.setCurrentText(q(config.theme));
}

// Unlike the theme, a count that is not among the choices gets no entry of its own: "10" is shown
// in its place.
void fill_crop_detect_points(QComboBox& combo, const Config& config) {
    for (auto n : crop_detect_choices) combo.addItem(q(n));
    const QString points = QString::number(config.crop_detect_points);
    combo.setCurrentText(combo.findText(points) >= 0 ? points : QString("10"));
}

// Three tries: the stored text itself, then an entry with the same numeric value, and last a new
// entry with the stored text. A stored "1.0" thus finds an entry whose data is "1", though the
// texts differ. do_save() leaves the stored text alone while the selection stays the same.
void fill_ui_scale(QComboBox& combo, const Config& config) {
    for (const auto& [shown, stored] : ui_scale_choices) combo.addItem(q(shown), q(stored));
    int scale_at = combo.findData(q(config.ui_scale));
    if (scale_at < 0) {
        // "1.0" is the entry "100%".
        if (const auto value = as_number(config.ui_scale))
            for (int i = 0; i < combo.count(); ++i)
                if (as_number(combo.itemData(i).toString().toStdString()) == value) scale_at = i;
    }
    if (scale_at < 0) {
        combo.addItem(q(config.ui_scale), q(config.ui_scale));
        scale_at = combo.count() - 1;
    }
    combo.setCurrentIndex(scale_at);
}

}  // namespace

// The table is static, so the span and the rows stay valid for the whole run. Its function
// pointers come from lambdas without captures, and they get the configuration as an argument.
std::span<const Settings::Row> Settings::rows() {
    using K = Row::Kind;
    // The order here is the order on screen and also the order of building. A row with `off_while`
    // must come after the row that makes its tick box, because add_row() reads that box at once.
    static const Row table[] = {
        {.kind = K::Path, .caption = "FFmpeg", .as_is = true, .field = &Settings::ffmpeg_path,
         .text = [](const Config& c) { return path_text(c.ffmpeg); }, .action = &Settings::select_ffmpeg},
        {.kind = K::Path, .caption = "FFprobe", .as_is = true, .field = &Settings::ffprobe_path,
         .text = [](const Config& c) { return path_text(c.ffprobe); }, .action = &Settings::select_ffprobe},
        {.kind = K::Path, .caption = "Work Directory", .field = &Settings::work_dir,
         .text = [](const Config& c) { return c.work_path.string(); }, .action = &Settings::select_work_path},
        {.kind = K::ConfigFile, .caption = "Config File", .action = &Settings::open_config_file},
        {.kind = K::Combo, .caption = "Language", .combo = &Settings::language_combo, .fill = fill_language},
        {.kind = K::Checks,
         .checks = {{{"Use Sane Audio Selection (updatable in config file)", &Settings::use_sane_audio,
                      [](const Config& c) { return c.use_sane_audio; }}}}},
        {.kind = K::Checks,
         .checks = {{{"Disable update check on startup", &Settings::disable_version_check,
                      [](const Config& c) { return c.disable_version_check; }}}}},
        {.kind = K::Combo, .caption = "GUI Logging Level", .combo = &Settings::logger_level,
         .fill = fill_logging_level},
        {.kind = K::Combo, .caption = "Theme", .combo = &Settings::theme, .fill = fill_theme},
        {.kind = K::Combo, .caption = "Crop Detect Points", .combo = &Settings::crop_detect_points,
         .fill = fill_crop_detect_points},
        {.kind = K::Path, .caption = "NVEncC", .as_is = true, .page = addresses::nvencc_page,
         .field = &Settings::nvencc_path, .text = [](const Config& c) { return path_text(c.nvencc); },
         .action = &Settings::select_nvencc},
        {.kind = K::Path, .caption = "VCEEncC", .as_is = true, .page = addresses::vceencc_page,
         .field = &Settings::vceenc_path, .text = [](const Config& c) { return path_text(c.vceencc); },
         .action = &Settings::select_vceenc},
        {.kind = K::Path, .caption = "QSVEncC", .as_is = true, .page = addresses::qsvencc_page,
         .field = &Settings::qsvenc_path, .text = [](const Config& c) { return path_text(c.qsvencc); },
         .action = &Settings::select_qsvencc},
        {.kind = K::Path, .caption = "HDR10+ Parser Tool", .page = addresses::hdr10plus_tool_page,
         .field = &Settings::hdr10_parser_path, .text = [](const Config& c) { return path_text(c.hdr10plus_parser); },
         .action = &Settings::select_hdr10_parser},
        {.kind = K::Checks,
         .checks = {{{"Use same output directory as source file", &Settings::default_output_dir,
                      [](const Config& c) { return path_text(c.output_directory).empty(); }}}}},
        {.kind = K::Path, .caption = "Default Output Folder", .field = &Settings::output_path,
         .text = [](const Config& c) { return path_text(c.output_directory); },
         .action = &Settings::select_output_directory, .off_while = &Settings::default_output_dir},
        {.kind = K::Checks,
         .checks = {{{"No Default Source Folder", &Settings::default_source_dir,
                      [](const Config& c) { return path_text(c.source_directory).empty(); }},
                     {"Disable Automatic Tab Switching", &Settings::sticky_tabs,
                      [](const Config& c) { return c.sticky_tabs; }}}}},
        {.kind = K::Path, .caption = "Default Source Folder", .field = &Settings::source_path,
         .text = [](const Config& c) { return path_text(c.source_directory); },
         .action = &Settings::select_source_directory, .off_while = &Settings::default_source_dir},
        {.kind = K::Combo, .caption = "UI Scale", .combo = &Settings::ui_scale, .fill = fill_ui_scale},
        {.kind = K::Checks,
         .checks = {{{"Remove GUI logs and compress conversion logs older than 30 days at exit",
                      &Settings::clean_old_logs, [](const Config& c) { return c.clean_old_logs; }}}}},
        {.kind = K::Checks,
         .checks = {{{"Disable completion and error messages", &Settings::disable_end_message,
                      [](const Config& c) { return c.disable_complete_message; }}}}},
    };
    return table;
}

// Builds one line of the grid. The widgets belong to the window, and each editable one is also
// stored in the member the row names, where do_save() finds it.
void Settings::add_row(QGridLayout& layout, int line, const Row& r, const Config& config) {
    auto label = [this](const std::string& text) {
        auto* l = new QLabel(q(text), this);
        l->setOpenExternalLinks(true);
        return l;
    };
    // A program's own name stays untranslated. With a page, the caption becomes a link, which the
    // label opens in the browser; the theme is passed along for the link's look.
    auto caption = [&] {
        const std::string text = r.as_is ? std::string(r.caption) : t(r.caption);
        return label(r.page ? linked(r.page(), text, config.theme) : text);
    };
    switch (r.kind) {
        case Row::Kind::Path: {
            QLabel* name = caption();
            auto* field = new QLineEdit(q(r.text(config)), this);
            auto* button = new QPushButton(button_icon(*this, QStyle::SP_DirIcon), QString(), this);
            // A member function pointer from the table serves as the slot, so no switch over the
            // lines is needed.
            connect(button, &QPushButton::clicked, this, r.action);
            enabled_with(*field, *button);
            layout.addWidget(name, line, 0);
            layout.addWidget(field, line, 1);
            layout.addWidget(button, line, 2);
            this->*r.field = field;
            if (r.off_while) {
                // The box was made by an earlier row. `toggled` reports later changes and not the
                // present state, so the field is first set by hand. Its text is kept while it is
                // off; do_save() then ignores it.
                QCheckBox* box = this->*r.off_while;
                field->setDisabled(box->isChecked());
                connect(box, &QCheckBox::toggled, field, &QLineEdit::setDisabled);
            }
            return;
        }
        case Row::Kind::ConfigFile: {
            // Plain text the user can copy, not a field: the configuration's own path cannot be
            // changed here.
            config_file_label = new QLabel(q(config.config_path.string()), this);
            config_file_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            auto* open = new QPushButton(button_icon(*this, QStyle::SP_FileIcon), QString(), this);
            connect(open, &QPushButton::clicked, this, r.action);
            layout.addWidget(caption(), line, 0);
            layout.addWidget(config_file_label, line, 1);
            layout.addWidget(open, line, 2);
            return;
        }
        case Row::Kind::Combo: {
            auto* combo = new Combo(this);
            // `fill` adds the entries and also selects the current one.
            r.fill(*combo, config);
            this->*r.combo = combo;
            layout.addWidget(caption(), line, 0);
            layout.addWidget(combo, line, 1, 1, 2);
            return;
        }
        case Row::Kind::Checks: {
            // One box takes the full width of the grid. Two share the line through a layout of
            // their own, so the columns of the other lines do not decide their places.
            std::vector<QCheckBox*> boxes;
            for (const auto& c : r.checks) {
                if (!c.box) continue;
                auto* box = new QCheckBox(q(t(c.text)), this);
                box->setChecked(c.ticked(config));
                this->*c.box = box;
                boxes.push_back(box);
            }
            if (boxes.size() == 1) {
                layout.addWidget(boxes.front(), line, 0, 1, 3);
                return;
            }
            auto* beside = new QHBoxLayout;
            for (auto* box : boxes) beside->addWidget(box);
            layout.addLayout(beside, line, 0, 1, 3);
            return;
        }
    }
}

Settings::Settings(KorvaneApp& application, std::function<void()> update, QWidget* owner)
    : QWidget(owner, Qt::Window), app(application), config_update(std::move(update)) {
    // A reference to the shared configuration. Building the window reads from it; the values are
    // written in do_save().
    const Config& config = *app.korvane.config;
    setWindowTitle(q(t("Settings")));
    keep_least_size(*this, {600, 200});
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    auto* layout = new QGridLayout(this);
    int line = 0;
    // `line` ends at the number of rows, which is the free grid line the buttons take below.
    for (const Row& r : rows()) add_row(*layout, line++, r, config);
    // Read after the rows are built, since the combo does not exist before. do_save() compares
    // with it to see whether the user picked another scale.
    initial_ui_scale_ = ui_scale->currentIndex();

    cancel_button = new QPushButton(button_icon(*this, QStyle::SP_DialogCancelButton), q(t("Cancel")), this);
    save_button = new QPushButton(button_icon(*this, QStyle::SP_DialogApplyButton), q(t("Save")), this);
    // Cancelling just closes: the edits are held by the widgets, so there is nothing to take back.
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);
    connect(save_button, &QPushButton::clicked, this, &Settings::save);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    layout->addLayout(buttons, line, 0, 1, 3);
    // The middle column takes the spare width, so the fields grow with the window while captions
    // and buttons keep their size.
    layout->setColumnStretch(1, 1);
}

// ---- saving ----------------------------------------------------------------------------------------------

fs::path Settings::path_check(std::string_view name, const std::string& new_path) {
    // Returns the path to store or throws with a message for the user. A relative path is taken
    // from the environment's current folder, and what exists there comes before the search path.
    // So "ffmpeg" may be found either way, while "bin/ffmpeg" has a folder part and is not
    // searched for.
    const ToolEnvironment env = app.config_file.hooks().environment();
    const fs::path given(new_path);
    const fs::path path = given.is_relative() && !env.current_dir.empty() ? env.current_dir / given : given;
    std::error_code ec;
    // The empty text needs its own test: joined to the current folder it would give that folder,
    // which exists.
    if (new_path.empty() || !fs::exists(path, ec)) {
        // Only a bare program name is looked for on the search path.
        std::optional<fs::path> found;
        if (!new_path.empty() && !given.has_parent_path()) found = where(new_path, false, env);
        if (!found)
            throw KorvaneInternalException("No " + std::string(name) + " instance found at " + new_path +
                                           ", not updated");
        return *found;
    }
    // Something exists at the path, but a folder, for one, cannot be run as a program.
    if (!fs::is_regular_file(path, ec)) throw KorvaneInternalException(new_path + " is not a file");
    return path;
}

// Returns whether the path was changed. An untouched text is not checked again, so a stored
// program that has since gone does not block saving the other settings. When path_check() throws,
// the stored path stays as it was.
bool Settings::update_ffmpeg(const std::string& new_path) {
    Config& config = *app.korvane.config;
    if (new_path == path_text(config.ffmpeg)) return false;
    config.ffmpeg = path_check("FFmpeg", new_path);
    return true;
}

// Follows the same steps as update_ffmpeg(), for the other program.
bool Settings::update_ffprobe(const std::string& new_path) {
    Config& config = *app.korvane.config;
    if (new_path == path_text(config.ffprobe)) return false;
    config.ffprobe = path_check("FFprobe", new_path);
    return true;
}

// Stores the text as typed, without looking whether the file exists; an empty text clears the
// setting. The comparison has to come before the assignment, or a change would go unseen. The
// restart flag is raised here but not lowered, so several calls add up. An unknown name throws.
void Settings::update_setting(std::string_view name, const std::string& value) {
    for (const auto& field : tool_fields) {
        if (field.name != name) continue;
        auto& stored = (*app.korvane.config).*field.member;
        if (value != path_text(stored)) restart_needed_ = true;
        stored = value.empty() ? std::nullopt : std::optional<fs::path>(value);
        return;
    }
    throw tarvik::KeyError("No tool setting named " + std::string(name));
}

// Runs as a slot of the save button, and Qt does not allow exceptions to pass through its event
// handling. do_save() closes the window as its last step, so after an exception it is still open.
void Settings::save() {
    try {
        do_save();
    } catch (const std::exception& e) {
        // The edits stay in the window, so the user can try again.
        log().exception("Could not save the settings");
        error_message(t("Could not save the settings") + ": " + e.what());
    }
}

void Settings::do_save() {
    Config& config = *app.korvane.config;
    // An earlier attempt from the same window may have left the flag set.
    restart_needed_ = false;
    bool ffmpeg_changed = false;
    // The two programs come first because a refused path ends the save here, before the settings
    // below are read.
    try {
        ffmpeg_changed = update_ffmpeg(text_of(ffmpeg_path));
        update_ffprobe(text_of(ffprobe_path));
    } catch (const KorvaneInternalException& e) {
        error_message(e.what());
        return;
    }

    // A failure here does not stop the save: the user gets a message and the old work folder
    // stays. create_directories() reports no error for a folder that is already there. `ec` is
    // tested before is_directory() overwrites it.
    const fs::path work(text_of(work_dir));
    std::error_code ec;
    if (!work.empty()) fs::create_directories(work, ec);
    if (work.empty() || ec || !fs::is_directory(work, ec))
        error_message(t("Could not create / access work directory") + " \"" + work.string() + "\"");
    else config.work_path = work;

    config.use_sane_audio = use_sane_audio->isChecked();

    // Compared before it is stored; a new theme asks for a restart.
    const std::string new_theme = theme->currentText().toStdString();
    if (new_theme != config.theme) restart_needed_ = true;
    config.theme = new_theme;

    // The combo shows names, the configuration keeps codes: "Chinese (Simplified)" becomes "chs",
    // the others get their three-letter ISO 639-3 code, as "German" gives "deu". A name without
    // such a code brings a message and leaves the stored language alone.
    const std::string language_name = language_combo->currentText().toStdString();
    std::optional<std::string> language;
    if (language_name == chinese) language = "chs";
    else if (const auto* entry = iso639::find(language_name); entry && !entry->part3().empty())
        language = std::string(entry->part3());
    if (!language)
        error_message(t("Could not set language to") + " " + language_name + "\n " + t("Please report this issue"));
    else {
        if (*language != config.language) restart_needed_ = true;
        config.language = *language;
    }

    config.disable_version_check = disable_version_check->isChecked();

    // The number comes from the entry's data. It is passed to the log at once, so a new level does
    // not ask for a restart.
    config.logging_level = logger_level->currentData().toInt();
    log().set_level(config.logging_level);

    config.crop_detect_points = crop_detect_points->currentText().toInt();

    // Each name must be in tool_fields. These calls can raise the restart flag, so they come
    // before it is read at the end.
    update_setting("nvencc", text_of(nvencc_path));
    update_setting("qsvencc", text_of(qsvenc_path));
    update_setting("vceencc", text_of(vceenc_path));
    update_setting("hdr10plus_parser", text_of(hdr10_parser_path));

    // False stands for no folder of its own and is set first. The text counts only while the box
    // is unticked: with "/videos" in the field and the box ticked, false stays. The source folder
    // below follows the same rule.
    const std::string output = text_of(output_path);
    config.output_directory = PathOrFalse(false);
    if (!output.empty() && !default_output_dir->isChecked()) config.output_directory = fs::path(output);
    const std::string source = text_of(source_path);
    config.source_directory = PathOrFalse(false);
    if (!source.empty() && !default_source_dir->isChecked()) config.source_directory = fs::path(source);

    // Skipped while the selection is the one the window opened with. A stored "1.0" shown as
    // "100%" is therefore not rewritten in the entry's spelling, and no restart is asked for.
    if (ui_scale->currentIndex() != initial_ui_scale_) {
        const std::string scale = ui_scale->currentData().toString().toStdString();
        if (scale != config.ui_scale) restart_needed_ = true;
        config.ui_scale = scale;
    }

    config.clean_old_logs = clean_old_logs->isChecked();
    config.sticky_tabs = sticky_tabs->isChecked();
    config.disable_complete_message = disable_end_message->isChecked();

    // The callback is optional. When it runs, the configuration already holds the new values, but
    // the file is not yet written.
    if (config_update) config_update();
    app.config_file.save(config);

    // One message for all the changes together, shown after the file has been saved.
    if (ffmpeg_changed || restart_needed_) error_message(t("Please restart Korvane to apply settings"));
    close();
}

// ---- the path buttons ------------------------------------------------------------------------------------

void Settings::select_file(QLineEdit* field, std::string_view caption) {
    // The dialog opens in the folder of the present file: "/usr/bin/ffmpeg" opens "/usr/bin". A
    // bare name or an empty field has no folder, and a folder that is gone does not help either;
    // both fall back to the current one. A cancelled dialog returns no path and leaves the field
    // as it is.
    std::error_code ec;
    fs::path dir = fs::path(text_of(field)).parent_path();
    if (dir.empty() || !fs::is_directory(dir, ec)) dir = fs::current_path(ec);
    const auto chosen = dialog_service().choose_paths(
        {.kind = FileRequest::Kind::OpenFile, .parent = this, .caption = std::string(caption), .dir = dir});
    if (chosen.empty()) return;
    field->setText(q(fs::absolute(chosen.front(), ec).string()));
}

// With `from_field_itself` the dialog opens inside the present folder, otherwise in the one above
// it, with the present folder among its entries: "/media/out" opens "/media". The fallback and the
// cancelled dialog work as in select_file().
void Settings::select_folder(QLineEdit* field, std::string_view caption, bool from_field_itself) {
    std::error_code ec;
    const fs::path current(text_of(field));
    fs::path dir = from_field_itself ? current : current.parent_path();
    if (dir.empty() || !fs::is_directory(dir, ec)) dir = fs::current_path(ec);
    const auto chosen = dialog_service().choose_paths(
        {.kind = FileRequest::Kind::ChooseFolder, .parent = this, .caption = std::string(caption), .dir = dir});
    if (chosen.empty()) return;
    field->setText(q(fs::absolute(chosen.front(), ec).string()));
}

// Thin wrappers, since a row's action takes no arguments. They write to the fields alone; the
// configuration changes when the window is saved.
void Settings::select_ffmpeg() { select_file(ffmpeg_path, "FFmepg location"); }
void Settings::select_ffprobe() { select_file(ffprobe_path, "FFprobe location"); }
void Settings::select_nvencc() { select_file(nvencc_path, "NVEncC location"); }
void Settings::select_vceenc() { select_file(vceenc_path, "VCEEncC location"); }
void Settings::select_qsvencc() { select_file(qsvenc_path, "QSVEncC location"); }
void Settings::select_hdr10_parser() { select_file(hdr10_parser_path, "hdr10+ parser"); }
void Settings::select_work_path() { select_folder(work_dir, "Work directory", true); }
void Settings::select_output_directory() { select_folder(output_path, "Output Directory", false); }
void Settings::select_source_directory() { select_folder(source_path, "Source Directory", false); }

// fromLocalFile() makes a proper file URL, so blanks in the path or a Windows drive letter are not
// misread. The desktop chooses the program that opens it.
void Settings::open_config_file() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(q(app.korvane.config->config_path.string())));
}

}  // namespace korvane

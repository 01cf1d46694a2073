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

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/iso639.h"
#include "korvane/tools/tool_discovery.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/enabled_with.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/link_addresses.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

tarvik::logging::Logger& log() { return tarvik::logging::get_logger("korvane"); }

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string text_of(const QLineEdit* field) { return field->text().toStdString(); }
std::string path_text(const std::optional<fs::path>& p) { return p ? p->string() : std::string(); }
std::string path_text(const PathOrFalse& p) {
    const auto* path = std::get_if<fs::path>(&p);
    return path ? path->string() : std::string();
}

std::optional<double> as_number(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

constexpr std::string_view chinese = "Chinese (Simplified)";

struct ToolField {
    std::string_view name;
    std::optional<fs::path> Config::*member;
};
constexpr std::array<ToolField, 4> tool_fields = {{
    {"nvencc", &Config::nvencc},
    {"vceencc", &Config::vceencc},
    {"qsvencc", &Config::qsvencc},
    {"hdr10plus_parser", &Config::hdr10plus_parser},
}};

}  // namespace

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

Settings::Settings(KorvaneApp& application, std::function<void()> update, QWidget* owner)
    : QWidget(owner, Qt::Window), app(application), config_update(std::move(update)) {
    const Config& config = *app.korvane.config;
    setWindowTitle(q(t("Settings")));
    keep_least_size(*this, {600, 200});
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    auto* layout = new QGridLayout(this);
    int row = 0;
    // One pixmap of the buttons' icon size: Qt's own icons come in several
    // sizes, and which one a button draws would depend on what asked first.
    auto icon = [this](QStyle::StandardPixmap p) {
        const int size = style()->pixelMetric(QStyle::PM_ButtonIconSize);
        return QIcon(style()->standardIcon(p).pixmap(QSize(size, size)));
    };
    auto label = [this](const std::string& text) {
        auto* l = new QLabel(q(text), this);
        l->setOpenExternalLinks(true);
        return l;
    };
    auto path_row = [&](QWidget* caption, const std::string& value, void (Settings::*select)()) {
        auto* field = new QLineEdit(q(value), this);
        auto* button = new QPushButton(icon(QStyle::SP_DirIcon), QString(), this);
        connect(button, &QPushButton::clicked, this, select);
        enabled_with(*field, *button);
        layout->addWidget(caption, row, 0);
        layout->addWidget(field, row, 1);
        layout->addWidget(button, row, 2);
        ++row;
        return field;
    };
    auto whole_row = [&](QWidget* w) { layout->addWidget(w, row++, 0, 1, 3); };
    auto combo_row = [&](const std::string& caption, QComboBox* combo) {
        layout->addWidget(label(caption), row, 0);
        layout->addWidget(combo, row, 1, 1, 2);
        ++row;
    };
    auto check = [this](const std::string& text, bool ticked) {
        auto* box = new QCheckBox(q(text), this);
        box->setChecked(ticked);
        return box;
    };
    const std::string& theme_name = config.theme;
    auto tool_label = [&](std::string_view url, const std::string& text) {
        return label(linked(url, text, theme_name));
    };

    ffmpeg_path = path_row(label("FFmpeg"), path_text(config.ffmpeg), &Settings::select_ffmpeg);
    ffprobe_path = path_row(label("FFprobe"), path_text(config.ffprobe), &Settings::select_ffprobe);
    work_dir = path_row(label(t("Work Directory")), config.work_path.string(), &Settings::select_work_path);

    config_file_label = new QLabel(q(config.config_path.string()), this);
    config_file_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* open_config = new QPushButton(icon(QStyle::SP_FileIcon), QString(), this);
    connect(open_config, &QPushButton::clicked, this, &Settings::open_config_file);
    layout->addWidget(label(t("Config File")), row, 0);
    layout->addWidget(config_file_label, row, 1);
    layout->addWidget(open_config, row, 2);
    ++row;

    language_combo = new Combo(this);
    for (auto name : settings_languages) language_combo->addItem(q(name));
    language_combo->setCurrentText(q(settings_language_name(config.language)));
    combo_row(t("Language"), language_combo);

    use_sane_audio = check(t("Use Sane Audio Selection (updatable in config file)"), config.use_sane_audio);
    whole_row(use_sane_audio);
    disable_version_check = check(t("Disable update check on startup"), config.disable_version_check);
    whole_row(disable_version_check);

    // A stored value the window does not offer is shown as it stands and kept
    // on save, so opening and saving never changes it behind the user's back.
    logger_level = new Combo(this);
    for (std::size_t i = 0; i < logging_level_choices.size(); ++i)
        logger_level->addItem(q(logging_level_choices[i]), static_cast<int>((i + 1) * 10));
    if (int at = logger_level->findData(config.logging_level); at >= 0) logger_level->setCurrentIndex(at);
    else {
        logger_level->addItem(QString::number(config.logging_level), config.logging_level);
        logger_level->setCurrentIndex(logger_level->count() - 1);
    }
    combo_row(t("GUI Logging Level"), logger_level);

    theme = new Combo(this);
    for (auto name : theme_choices) theme->addItem(q(name));
    if (theme->findText(q(config.theme)) < 0) theme->addItem(q(config.theme));
    theme->setCurrentText(q(config.theme));
    combo_row(t("Theme"), theme);

    crop_detect_points = new Combo(this);
    for (auto n : crop_detect_choices) crop_detect_points->addItem(q(n));
    const QString points = QString::number(config.crop_detect_points);
    crop_detect_points->setCurrentText(crop_detect_points->findText(points) >= 0 ? points : QString("10"));
    combo_row(t("Crop Detect Points"), crop_detect_points);

    nvencc_path = path_row(tool_label(addresses::nvencc_page(), "NVEncC"), path_text(config.nvencc),
                           &Settings::select_nvencc);
    vceenc_path = path_row(tool_label(addresses::vceencc_page(), "VCEEncC"), path_text(config.vceencc),
                           &Settings::select_vceenc);
    qsvenc_path = path_row(tool_label(addresses::qsvencc_page(), "QSVEncC"), path_text(config.qsvencc),
                           &Settings::select_qsvencc);
    hdr10_parser_path = path_row(tool_label(addresses::hdr10plus_tool_page(), t("HDR10+ Parser Tool")),
                                 path_text(config.hdr10plus_parser), &Settings::select_hdr10_parser);

    const std::string output_dir = path_text(config.output_directory);
    default_output_dir = check(t("Use same output directory as source file"), output_dir.empty());
    whole_row(default_output_dir);
    output_path = path_row(label(t("Default Output Folder")), output_dir, &Settings::select_output_directory);
    output_path->setDisabled(default_output_dir->isChecked());
    connect(default_output_dir, &QCheckBox::toggled, output_path, &QLineEdit::setDisabled);

    const std::string source_dir = path_text(config.source_directory);
    default_source_dir = check(t("No Default Source Folder"), source_dir.empty());
    sticky_tabs = check(t("Disable Automatic Tab Switching"), config.sticky_tabs);
    auto* pair = new QHBoxLayout;
    pair->addWidget(default_source_dir);
    pair->addWidget(sticky_tabs);
    layout->addLayout(pair, row++, 0, 1, 3);
    source_path = path_row(label(t("Default Source Folder")), source_dir, &Settings::select_source_directory);
    source_path->setDisabled(default_source_dir->isChecked());
    connect(default_source_dir, &QCheckBox::toggled, source_path, &QLineEdit::setDisabled);

    ui_scale = new Combo(this);
    for (const auto& [shown, stored] : ui_scale_choices) ui_scale->addItem(q(shown), q(stored));
    int scale_at = ui_scale->findData(q(config.ui_scale));
    if (scale_at < 0) {
        // "1.0" is the entry "100%".
        if (const auto value = as_number(config.ui_scale))
            for (int i = 0; i < ui_scale->count(); ++i)
                if (as_number(ui_scale->itemData(i).toString().toStdString()) == value) scale_at = i;
    }
    if (scale_at < 0) {
        ui_scale->addItem(q(config.ui_scale), q(config.ui_scale));
        scale_at = ui_scale->count() - 1;
    }
    ui_scale->setCurrentIndex(scale_at);
    initial_ui_scale_ = scale_at;
    combo_row(t("UI Scale"), ui_scale);

    clean_old_logs = check(t("Remove GUI logs and compress conversion logs older than 30 days at exit"),
                           config.clean_old_logs);
    whole_row(clean_old_logs);
    disable_end_message = check(t("Disable completion and error messages"), config.disable_complete_message);
    whole_row(disable_end_message);

    cancel_button = new QPushButton(icon(QStyle::SP_DialogCancelButton), q(t("Cancel")), this);
    save_button = new QPushButton(icon(QStyle::SP_DialogApplyButton), q(t("Save")), this);
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);
    connect(save_button, &QPushButton::clicked, this, &Settings::save);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    layout->addLayout(buttons, row++, 0, 1, 3);
    layout->setColumnStretch(1, 1);
}

// ---- saving ----------------------------------------------------------------------------------------------

fs::path Settings::path_check(std::string_view name, const std::string& new_path) {
    const ToolEnvironment env = app.config_file.hooks().environment();
    const fs::path given(new_path);
    const fs::path path = given.is_relative() && !env.current_dir.empty() ? env.current_dir / given : given;
    std::error_code ec;
    if (new_path.empty() || !fs::exists(path, ec)) {
        // Only a bare program name is looked for on the search path.
        std::optional<fs::path> found;
        if (!new_path.empty() && !given.has_parent_path()) found = where(new_path, false, env);
        if (!found)
            throw KorvaneInternalException("No " + std::string(name) + " instance found at " + new_path +
                                           ", not updated");
        return *found;
    }
    if (!fs::is_regular_file(path, ec)) throw KorvaneInternalException(new_path + " is not a file");
    return path;
}

bool Settings::update_ffmpeg(const std::string& new_path) {
    Config& config = *app.korvane.config;
    if (new_path == path_text(config.ffmpeg)) return false;
    config.ffmpeg = path_check("FFmpeg", new_path);
    return true;
}

bool Settings::update_ffprobe(const std::string& new_path) {
    Config& config = *app.korvane.config;
    if (new_path == path_text(config.ffprobe)) return false;
    config.ffprobe = path_check("FFprobe", new_path);
    return true;
}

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
    restart_needed_ = false;
    bool ffmpeg_changed = false;
    try {
        ffmpeg_changed = update_ffmpeg(text_of(ffmpeg_path));
        update_ffprobe(text_of(ffprobe_path));
    } catch (const KorvaneInternalException& e) {
        error_message(e.what());
        return;
    }

    const fs::path work(text_of(work_dir));
    std::error_code ec;
    if (!work.empty()) fs::create_directories(work, ec);
    if (work.empty() || ec || !fs::is_directory(work, ec))
        error_message(t("Could not create / access work directory") + " \"" + work.string() + "\"");
    else config.work_path = work;

    config.use_sane_audio = use_sane_audio->isChecked();

    const std::string new_theme = theme->currentText().toStdString();
    if (new_theme != config.theme) restart_needed_ = true;
    config.theme = new_theme;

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

    config.logging_level = logger_level->currentData().toInt();
    log().set_level(config.logging_level);

    config.crop_detect_points = crop_detect_points->currentText().toInt();

    update_setting("nvencc", text_of(nvencc_path));
    update_setting("qsvencc", text_of(qsvenc_path));
    update_setting("vceencc", text_of(vceenc_path));
    update_setting("hdr10plus_parser", text_of(hdr10_parser_path));

    const std::string output = text_of(output_path);
    config.output_directory = PathOrFalse(false);
    if (!output.empty() && !default_output_dir->isChecked()) config.output_directory = fs::path(output);
    const std::string source = text_of(source_path);
    config.source_directory = PathOrFalse(false);
    if (!source.empty() && !default_source_dir->isChecked()) config.source_directory = fs::path(source);

    if (ui_scale->currentIndex() != initial_ui_scale_) {
        const std::string scale = ui_scale->currentData().toString().toStdString();
        if (scale != config.ui_scale) restart_needed_ = true;
        config.ui_scale = scale;
    }

    config.clean_old_logs = clean_old_logs->isChecked();
    config.sticky_tabs = sticky_tabs->isChecked();
    config.disable_complete_message = disable_end_message->isChecked();

    if (config_update) config_update();
    app.config_file.save(config);

    if (ffmpeg_changed || restart_needed_) error_message(t("Please restart Korvane to apply settings"));
    close();
}

// ---- the path buttons ------------------------------------------------------------------------------------

void Settings::select_file(QLineEdit* field, std::string_view caption) {
    std::error_code ec;
    fs::path dir = fs::path(text_of(field)).parent_path();
    if (dir.empty() || !fs::is_directory(dir, ec)) dir = fs::current_path(ec);
    const auto chosen = dialog_service().choose_paths(
        {.kind = FileRequest::Kind::OpenFile, .parent = this, .caption = std::string(caption), .dir = dir});
    if (chosen.empty()) return;
    field->setText(q(fs::absolute(chosen.front(), ec).string()));
}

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

void Settings::select_ffmpeg() { select_file(ffmpeg_path, "FFmepg location"); }
void Settings::select_ffprobe() { select_file(ffprobe_path, "FFprobe location"); }
void Settings::select_nvencc() { select_file(nvencc_path, "NVEncC location"); }
void Settings::select_vceenc() { select_file(vceenc_path, "VCEEncC location"); }
void Settings::select_qsvencc() { select_file(qsvenc_path, "QSVEncC location"); }
void Settings::select_hdr10_parser() { select_file(hdr10_parser_path, "hdr10+ parser"); }
void Settings::select_work_path() { select_folder(work_dir, "Work directory", true); }
void Settings::select_output_directory() { select_folder(output_path, "Output Directory", false); }
void Settings::select_source_directory() { select_folder(source_path, "Source Directory", false); }

void Settings::open_config_file() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(q(app.korvane.config->config_path.string())));
}

}  // namespace korvane

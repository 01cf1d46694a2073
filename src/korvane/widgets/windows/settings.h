#pragma once
// The settings window: the application-wide part of the configuration (tool
// paths, work folder, language, theme, scale, log level, auto-crop sampling,
// default folders and switches). Save checks the FFmpeg and FFprobe paths,
// creates the work folder, writes the record and the file, lets the main
// widget pick the changes up, and says when a restart is needed.

#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class KorvaneApp;
struct Config;

// The languages offered, shown as they stand.
inline constexpr std::array<std::string_view, 14> settings_languages = {
    "English", "Chinese (Simplified)", "Italian", "French",  "Spanish",  "German",    "Japanese",
    "Russian", "Portuguese",           "Swedish", "Polish",  "Romanian", "Ukrainian", "Korean"};
inline constexpr std::array<std::string_view, 11> crop_detect_choices = {"1",  "2",  "4",  "6",  "8",  "10",
                                                                         "15", "20", "25", "50", "100"};
// Shown / stored.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> ui_scale_choices = {{
    {"Disable Scaling", "0"},
    {"100%", "1"},
    {"125%", "1.25"},
    {"150%", "1.5"},
    {"175%", "1.75"},
    {"200%", "2"},
    {"250%", "2.5"},
    {"300%", "3"},
}};
inline constexpr std::array<std::string_view, 4> theme_choices = {"rezu", "light", "dark", "system"};
// Stored as 10, 20, 30 and 40.
inline constexpr std::array<std::string_view, 4> logging_level_choices = {"Debug", "Info", "Warning", "Error"};

// The entry of `settings_languages` that a stored language code selects:
// "chs" and "zho" are Chinese (Simplified), any other code the entry named by
// its name in the ISO 639 table. A code the table does not know, or whose
// name is not offered, logs "Could not find language for <code>" and gives "English".
std::string_view settings_language_name(std::string_view code);

class Settings : public QWidget {
    Q_OBJECT
public:
    // `config_update` lets the main widget pick up the saved configuration
    // (its config_update); the window itself needs nothing else of it.
    // `owner`: the window it belongs to (its Qt parent; it stays a window of its own).
    explicit Settings(KorvaneApp& app, std::function<void()> config_update = {}, QWidget* owner = nullptr);

    KorvaneApp& app;
    std::function<void()> config_update;

    // The Save button. Stops with an error dialog at a refused FFmpeg or
    // FFprobe path (the window stays open); otherwise writes everything,
    // saves the file and closes.
    void save();

    // A path that does not exist is looked up as a program name on the
    // search path; KorvaneInternalException when nothing is found there or
    // the path is no file. Returns the path to store.
    std::filesystem::path path_check(std::string_view name, const std::string& new_path);
    // Set the configured tool when the text differs from it; true when it did.
    bool update_ffmpeg(const std::string& new_path);
    bool update_ffprobe(const std::string& new_path);
    // One of "nvencc", "vceencc", "qsvencc" and "hdr10plus_parser": the path,
    // or unset for a blank text; a changed text needs a restart.
    void update_setting(std::string_view name, const std::string& value);

    // The path buttons: a file or folder dialog starting at the field's path.
    void select_ffmpeg();
    void select_ffprobe();
    void select_work_path();
    void select_nvencc();
    void select_vceenc();
    void select_qsvencc();
    void select_hdr10_parser();
    void select_output_directory();
    void select_source_directory();

    QLineEdit* ffmpeg_path = nullptr;
    QLineEdit* ffprobe_path = nullptr;
    QLineEdit* work_dir = nullptr;
    QLabel* config_file_label = nullptr;
    QComboBox* language_combo = nullptr;
    QCheckBox* use_sane_audio = nullptr;
    QCheckBox* disable_version_check = nullptr;
    QComboBox* logger_level = nullptr;
    QComboBox* theme = nullptr;
    QComboBox* crop_detect_points = nullptr;
    QLineEdit* nvencc_path = nullptr;
    QLineEdit* vceenc_path = nullptr;
    QLineEdit* qsvenc_path = nullptr;
    QLineEdit* hdr10_parser_path = nullptr;
    QCheckBox* default_output_dir = nullptr;
    QLineEdit* output_path = nullptr;
    QCheckBox* default_source_dir = nullptr;
    QCheckBox* sticky_tabs = nullptr;
    QLineEdit* source_path = nullptr;
    QComboBox* ui_scale = nullptr;
    QCheckBox* clean_old_logs = nullptr;
    QCheckBox* disable_end_message = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

private:
    struct Row;
    // The window's lines in their order, each built by add_row at its line of the grid.
    static std::span<const Row> rows();
    void add_row(QGridLayout& layout, int line, const Row& row, const Config& config);
    void do_save();
    void select_file(QLineEdit* field, std::string_view caption);
    void select_folder(QLineEdit* field, std::string_view caption, bool from_field_itself);
    void open_config_file();

    bool restart_needed_ = false;
    // The scale's entry at opening: left there, the stored text is kept as it was.
    int initial_ui_scale_ = 0;
};

}  // namespace korvane

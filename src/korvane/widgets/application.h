#pragma once
// The GUI process's start-up: the Qt application object with the state record,
// the data and log folders, the GUI log, the configuration, the theme, the
// start-up tasks under a progress window, and the main window shown centred.

#include <QApplication>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "korvane/models/korvane.h"
#include "korvane/storage/config_file.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/progress_bar.h"
#include "tarvik/shared_variables.h"

namespace korvane {

class Container;
class MessageQueue;

// The program's arguments as Qt takes them: QApplication keeps the vector it
// is given for its whole life, so this must outlive the application object.
struct QtArguments {
    QtArguments(const char* program, const std::vector<std::string>& rest);
    // Only before the application object exists.
    void append(const std::string& argument);
    bool has(std::string_view argument) const;

    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int argc = 0;

private:
    void point();
};

// Ends the start-up with an exit code, after its reason has been logged or shown.
struct StartupExit {
    int code = 1;
};

// The Qt application object; it carries the state record as `korvane`.
class KorvaneApp : public QApplication {
    Q_OBJECT
public:
    KorvaneApp(int& argc, char** argv);
    ~KorvaneApp() override;

    Korvane korvane;
    // How the configuration is found, read and written: the process's
    // surroundings (tests give it their own).
    ConfigFile config_file;
    PanelFactories panel_factories;
    // The main window, once the start-up has built it.
    std::unique_ptr<Container> container;
};

// What the GUI process's start reads that needs no Qt object, read on a
// thread of its own while Qt starts: the translation table and, on Linux, the
// font configuration, which Qt reads before it can name the application's font
// (create_app waits for that part before it names the font).
std::jthread read_ahead_of_qt();

// On Windows, "-platform" "windows:darkmode=2" after the user's own arguments.
void add_platform_arguments(QtArguments& args, tarvik::Platform p);

// The application's font: Arial at 9 points where the system has it.
void use_application_font();

// The application object: scaling, platform arguments, font, icon and name.
std::unique_ptr<KorvaneApp> create_app(bool enable_scaling, QtArguments& args,
                                       tarvik::Platform p = tarvik::current_platform);

// Creates `data_path` and `log_path` with their parents.
void init_korvane_directories(KorvaneApp& app);

// The console and file handlers of the log "korvane", both at debug level;
// the file is "vane_gui_" + file_date + ".log" in `log_path`.
void init_logging(KorvaneApp& app);

// The theme's style sheet with its "url(dark:", "url(light:", "url(onyx:" and
// "url(rezu:" references pointed at the theme folders (forward slashes); none
// for "system", the empty text when the sheet cannot be read.
std::optional<std::string> theme_style_sheet(std::string_view theme,
                                             const std::filesystem::path& styles_dir,
                                             tarvik::Platform p = tarvik::current_platform);
// Applies the configured theme to the application, with the style that draws
// disabled icons faded (DisabledIconStyle).
void apply_theme(KorvaneApp& app);

// Upgrades and loads the configuration; a missing FFmpeg offers the download on
// Windows (`download` are the download task's arguments). Raises StartupExit
// after logging or showing why.
void load_configuration(KorvaneApp& app, bool portable_mode, tarvik::Platform p = tarvik::current_platform,
                        TaskArguments download = {});

// The start-up tasks, in order: the tool versions and features, then the encoders.
std::vector<Task> startup_tasks();

// The start-up on an existing application object: the state record, the
// configuration, folders and log, theme, log level, start-up tasks, the main
// window shown centred and the release check. Raises StartupExit.
void setup_app(KorvaneApp& app, std::shared_ptr<MessageQueue> worker_queue, std::shared_ptr<MessageQueue> status_queue,
               std::shared_ptr<MessageQueue> log_queue, bool portable_mode,
               tarvik::Platform p = tarvik::current_platform);

// create_app, then setup_app.
std::unique_ptr<KorvaneApp> app_setup(QtArguments& args, bool enable_scaling, bool portable_mode,
                                      std::shared_ptr<MessageQueue> status_queue,
                                      std::shared_ptr<MessageQueue> log_queue,
                                      std::shared_ptr<MessageQueue> worker_queue);

// The GUI process of a start that is refused: shows `text` in an error dialog
// and ends, without the configuration, the data folders or the queue. Returns 0.
int tell_still_running(const std::string& text, bool enable_scaling, QtArguments& args);

// app_setup, then the event loop; returns the GUI process's exit code.
int start_app(std::shared_ptr<MessageQueue> worker_queue, std::shared_ptr<MessageQueue> status_queue,
              std::shared_ptr<MessageQueue> log_queue, bool portable_mode, bool enable_scaling, QtArguments& args);

}  // namespace korvane

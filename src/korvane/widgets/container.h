#pragma once
// The application's main window: the frame around the main widget. It gives
// the application its name and icon, puts an icon with a small menu into the
// system tray (where the platform has one), builds the menu bar with every
// global action, applies the selected profile once at start, and decides what
// closing means: during a conversion it asks whether to cancel it, to close
// only the window or to keep the application open; a full close cleans the
// work folder and the old logs before the main widget shuts its threads down.

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "korvane/widgets/progress_bar.h"
#include "tarvik/shared_variables.h"

class QAction;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

namespace korvane {

class About;
class Changes;
class KorvaneApp;
class Main;
class ProfileDetails;
class Settings;

// The frame's own style-sheet rules for a theme.
std::string container_style_sheet(std::string_view theme);

// The question a close during a conversion asks. The answer is read from the
// button clicked, never from its (translated) text; Escape, Enter and the
// window's close control keep the application open.
class CloseQuestion : public QMessageBox {
    Q_OBJECT
public:
    enum class Choice { CancelConversion, CloseGuiOnly, KeepOpen };

    CloseQuestion();

    Choice choice() const;

    QPushButton* cancel_conversion = nullptr;
    QPushButton* close_gui_only = nullptr;
    QPushButton* keep_open = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// Opens a folder in the system's file browser; its `run` is called directly,
// on the calling thread, and waits for the opener.
class OpenFolder : public QThread {
    Q_OBJECT
public:
    OpenFolder(QObject* parent, std::filesystem::path path);
    void run() override;

private:
    std::filesystem::path path_;
};

class Container : public QMainWindow {
    Q_OBJECT
public:
    // `platform` decides the menus' platform entries (the FFmpeg download on Windows).
    explicit Container(KorvaneApp& app, tarvik::Platform platform = tarvik::current_platform);
    ~Container() override;

    KorvaneApp& app;
    // The central widget.
    Main* main = nullptr;
    // The progress window of a running FFmpeg download or log cleaning; a close stops it.
    QPointer<ProgressBar> pb;
    // The open profile editor; it empties this itself (drop_profile_window).
    std::unique_ptr<QWidget> profile_window;
    // Nothing where the platform has no system tray.
    QSystemTrayIcon* tray_icon = nullptr;
    QMenu* tray_menu = nullptr;
    QAction* stay_on_top_action = nullptr;
    // Built on first use and kept.
    std::unique_ptr<Changes> changes;
    // The last of each window opened; each opening replaces the one before.
    std::unique_ptr<About> about;
    std::unique_ptr<Settings> setting;
    std::unique_ptr<QWidget> concat;
    std::unique_ptr<QWidget> mfw;
    std::unique_ptr<ProfileDetails> profile_details;

    QMenu* file_menu = nullptr;
    QMenu* profile_menu = nullptr;
    QMenu* tools_menu = nullptr;
    QMenu* help_menu = nullptr;

    // Opens a web page in the desktop's browser (tests put their own here).
    std::function<void(const std::string& url)> open_url;

    void show_setting();
    void show_about();
    void show_changes();
    void show_concat();
    void open_many();
    void new_profile();
    void show_profile();
    void delete_profile();
    void show_log_dir();
    void show_wiki();
    void open_issues();
    void check_for_newer_version();
    // The download's task arguments (its "job") are the tests' way to point it elsewhere.
    void download_ffmpeg(TaskArguments download = {});
    void clean_old_logs(bool show_errors);
    void set_stay_top();
    // For the profile editor when it saves or closes: lets it go.
    void drop_profile_window();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_tray();
    void build_menus();
    // Steps of a full close, before the main widget closes.
    void clean_up_at_close();
    // The queue's recovery copies that the saved queue file no longer names.
    void remove_unnamed_recovery_copies();

    tarvik::Platform platform_;
};

}  // namespace korvane

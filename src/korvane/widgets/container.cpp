// The window frame's construction, its tray icon, its menus and the actions
// they run. Closing is in container_closing.cpp.
#include "korvane/widgets/container.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/logging/log_cleaning.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/tools/tool_discovery.h"
#include "korvane/widgets/windows/about.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/windows/changes.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/profile_names.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/downloads.h"
#include "korvane/widgets/frame_windows.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/windows/profile_details.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/windows/settings.h"
#include "korvane/widgets/window_place.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/base/log.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

// Only the exact name "rezu" gets the full sheet. Any other theme, like the default string the
// constructor passes when there is no configuration, gets the font size alone.
std::string container_style_sheet(std::string_view theme) {
    if (theme == "rezu")
        return "QAbstractItemView{ background-color: #4b5054; }"
               "QPushButton{ border-radius:10px; }"
               "QLineEdit{ background-color: #707070; color: black; border-radius: 10px; }"
               "QTextEdit{ background-color: #707070; color: black; }"
               "QTabBar::tab{ background-color: #4b5054; }"
               "QComboBox{ border-radius:10px; }"
               "QScrollArea{ border: 1px solid #919191; }"
               "QWidget{font-size: 14px;}" +
               // Its field colours win over the theme's disabled rule.
               rezu_disabled_field();
    return "QWidget{font-size: 14px;}";
}

// ---- OpenFolder -------------------------------------------------------------------------------

OpenFolder::OpenFolder(QObject* parent, fs::path path) : QThread(parent), path_(std::move(path)) {}

// Started through start(), this would run on a thread of its own; called directly, as show_log_dir
// does, it runs on the caller's thread and returns once open_folder has.
void OpenFolder::run() {
    guarded("OpenFolder", [this] { open_folder(path_); });
}

// ---- construction -----------------------------------------------------------------------------

Container::Container(KorvaneApp& application, tarvik::Platform platform)
    : QMainWindow(nullptr), app(application), platform_(platform) {
    QApplication::setApplicationName("Korvane");
    const QIcon icon(q(main_icon().string()));
    QApplication::setWindowIcon(icon);
    // show_wiki and open_issues open their pages through this member, so replacing it redirects
    // both.
    open_url = [](const std::string& url) { QDesktopServices::openUrl(QUrl(q(url))); };
    const Config* config = app.korvane.config.get();
    // Before any child exists: set after the tree is built, the sheet would
    // restyle every widget of it once more.
    setStyleSheet(q(container_style_sheet(config ? config->theme : std::string())));

    build_tray();
    // Changing a flag hides a window that is already shown. This one is not shown yet, so no
    // show() follows here, unlike in set_stay_top.
    if (config && config->stay_on_top) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    build_menus();

    // The menus already exist at this point although their actions use `main`: they reach it only
    // when triggered, so it has to be set before the event loop delivers a click, not before
    // build_menus.
    main = new Main(this, app);
    attach_main_windows(app, *main);
    setCentralWidget(main);
    setBaseSize(1350, 750);
    resize(baseSize());
    setWindowIcon(icon);
    // Comes after attach_main_windows and setCentralWidget, so the profile is applied to a main
    // widget already in its place. A failure here does not abort the construction of the window.
    guarded("set_profile", [this] { main->set_profile(); });
}

// Defined here and not in the header because the windows are held in unique_ptr members, and
// destroying those needs the complete window types.
Container::~Container() = default;

// The menu is built even where the desktop has no tray; only the icon depends on one. Exit closes
// the window like any other close request instead of quitting the application directly.
void Container::build_tray() {
    tray_menu = new QMenu(this);
    connect(tray_menu->addAction(tq("Open Korvane")), &QAction::triggered, this, &QWidget::show);
    connect(tray_menu->addAction(tq("Minimize to Tray")), &QAction::triggered, this, &QWidget::hide);
    connect(tray_menu->addAction(tq("Exit")), &QAction::triggered, this, &QWidget::close);
    // On this return tray_icon keeps its initial value, so code that uses it must allow for a
    // window without an icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_icon = new QSystemTrayIcon(QIcon(q(main_icon().string())), this);
    // The tray icon does not take ownership of its context menu; the menu belongs to the window,
    // its parent.
    tray_icon->setContextMenu(tray_menu);
    tray_icon->setToolTip("Korvane");
    tray_icon->show();
}

namespace {

// A standard icon as one pixmap of the menus' icon size. Qt's own icons come
// in several sizes, one of them not square, and which one a menu draws then
// depends on what asked for the icon first: every run draws the same.
QIcon menu_icon(const QStyle& style, QStyle::StandardPixmap pixmap) {
    const int size = style.pixelMetric(QStyle::PM_SmallIconSize);
    return QIcon(style.standardIcon(pixmap).pixmap(QSize(size, size)));
}

}  // namespace

void Container::build_menus() {
    QMenuBar* bar = menuBar();
    // A native bar, as on macOS, would leave the window and ignore the width and style set below.
    bar->setNativeMenuBar(false);
    bar->setFixedWidth(360);
    bar->setStyleSheet("font-size: 14px");
    // The standard icons come from the desktop's icon theme, whose look-up is
    // the slowest part of the menus: each menu's are set when it first opens.
    auto pending = std::make_shared<std::vector<std::pair<QAction*, QStyle::StandardPixmap>>>();
    // Notes which icon the action is to get and hands the action back, so a call can wrap `entry`
    // and be followed by setShortcut. The list is shared because it must outlive this function:
    // the aboutToShow connections below keep it alive.
    auto standard = [pending](QAction* action, QStyle::StandardPixmap pixmap) {
        pending->emplace_back(action, pixmap);
        return action;
    };
    // Every action runs guarded: a failure is logged and the window stays usable.
    auto entry = [this](QMenu* menu, std::string_view label, const char* what, void (Container::*action)(),
                        const QIcon& icon = QIcon()) {
        // The label is used up here, but `what` is kept as a bare pointer for every later click,
        // so callers must pass a string literal or other text that lives as long as the action.
        QAction* a = menu->addAction(icon, tq(label));
        connect(a, &QAction::triggered, this, [this, what, action] { guarded(what, [this, action] { (this->*action)(); }); });
        return a;
    };
    const std::string theme = app.korvane.config ? app.korvane.config->theme : std::string();

    file_menu = bar->addMenu(tq("File"));
    standard(entry(file_menu, "Load Directory", "open_many", &Container::open_many), QStyle::SP_DirOpenIcon);
    file_menu->addSeparator();
    standard(entry(file_menu, "Settings", "show_setting", &Container::show_setting), QStyle::SP_FileDialogListView)
        ->setShortcut(QKeySequence("Ctrl+S"));
    file_menu->addSeparator();
    // Chooses only the icon for the first opening: a window that starts on top shows the Yes icon,
    // any other the No icon. From then on set_stay_top changes it.
    const bool on_top = app.korvane.config && app.korvane.config->stay_on_top;
    stay_on_top_action = standard(entry(file_menu, "Stay on Top", "set_stay_top", &Container::set_stay_top),
                                  on_top ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton);
    file_menu->addSeparator();
    // Made without `entry`, which takes a Container function returning nothing; QWidget::close
    // returns a bool and is connected directly.
    QAction* exit = standard(file_menu->addAction(tq("Exit")), QStyle::SP_DialogCancelButton);
    exit->setShortcut(QKeySequence("Ctrl+Q"));
    exit->setStatusTip(tq("Exit application"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    profile_menu = bar->addMenu(tq("Profiles"));
    entry(profile_menu, "New Profile", "new_profile", &Container::new_profile);
    entry(profile_menu, "Current Profile Settings", "show_profile", &Container::show_profile);
    entry(profile_menu, "Delete Current Profile", "delete_profile", &Container::delete_profile);

    tools_menu = bar->addMenu(tq("Tools"));
    QIcon queue_icon;
    // If the look-up fails, queue_icon stays null and the entry below is still added, just without
    // a picture. This icon is not a standard one, so it is set at once and never enters the
    // pending list.
    guarded("get_icon", [&] { queue_icon = QIcon(q(get_icon("rezu-queue", theme))); });
    entry(tools_menu, "Concatenation Builder", "show_concat", &Container::show_concat, queue_icon);

    help_menu = bar->addMenu(tq("Help"));
    // An entry that would open a page the build has no address for is left out.
    const auto& pages = addresses::project_pages();
    if (!pages.documentation.empty()) {
        standard(entry(help_menu, "Korvane Wiki", "show_wiki", &Container::show_wiki), QStyle::SP_FileDialogInfoView);
        help_menu->addSeparator();
    }
    if (change_log_file())
        standard(entry(help_menu, "View Changes", "show_changes", &Container::show_changes),
                 QStyle::SP_FileDialogDetailedView);
    if (!pages.issues.empty())
        standard(entry(help_menu, "Report Issue", "open_issues", &Container::open_issues), QStyle::SP_DialogHelpButton);
    standard(entry(help_menu, "Open Log Directory", "show_log_dir", &Container::show_log_dir),
             QStyle::SP_DialogOpenButton);
    // clean_old_logs takes an argument, so it cannot go through `entry`. Passing true makes a
    // failure show an error message to the user who asked for the cleaning.
    QAction* clean = standard(help_menu->addAction(tq("Clean Old Logs")), QStyle::SP_DialogResetButton);
    connect(clean, &QAction::triggered, this, [this] { guarded("clean_old_logs", [this] { clean_old_logs(true); }); });
    // Added only if at least one of the next two entries follows. Without a releases page and off
    // Windows neither does, and this separator would stand directly beside the one before About.
    if (!pages.releases.empty() || tarvik::is_windows(platform_)) help_menu->addSeparator();
    if (!pages.releases.empty())
        standard(entry(help_menu, "Check for Newer Version of Korvane", "latest_korvane",
                       &Container::check_for_newer_version),
                 QStyle::SP_BrowserReload);
    // Offered on Windows alone, since download_ffmpeg looks for files ending in .exe.
    if (tarvik::is_windows(platform_)) {
        QAction* download = standard(help_menu->addAction(tq("Download Newest FFmpeg")), QStyle::SP_ArrowDown);
        connect(download, &QAction::triggered, this, [this] { guarded("download_ffmpeg", [this] { download_ffmpeg(); }); });
    }
    help_menu->addSeparator();
    standard(entry(help_menu, "About", "show_about", &Container::show_about), QStyle::SP_FileDialogInfoView);

    // Only these two menus have entries in the pending list; Profiles has no icons and Tools got
    // its own above.
    for (QMenu* menu : {file_menu, help_menu})
        connect(menu, &QMenu::aboutToShow, this, [this, menu, pending] {
            // Each menu takes just its own pairs out. The first opening of File handles four (Load
            // Directory, Settings, Stay on Top, Exit) and leaves those of Help; a second opening
            // finds none of its own and does nothing.
            std::erase_if(*pending, [&](const auto& item) {
                const auto& [action, pixmap] = item;
                // QMenu::addAction makes the menu the parent of the action it creates, which is
                // how a pair is matched to the menu being opened.
                if (action->parent() != menu) return false;
                // One the menu itself changed since (Stay on Top) keeps its icon.
                if (action->icon().isNull()) action->setIcon(menu_icon(*style(), pixmap));
                return true;
            });
        });
}

// ---- the windows ------------------------------------------------------------------------------

void Container::show_setting() {
    // A new window is built on every call and replaces the previous one, so nothing left in an
    // earlier window carries over. The callback tells the main widget that the configuration has
    // changed.
    setting = std::make_unique<Settings>(app, [this] { main->config_update(); }, this);
    open_over(*setting, *this);
}

void Container::show_about() {
    about = std::make_unique<About>(app, base_path(), packaged(), this);
    open_over(*about, *this);
}

void Container::show_changes() {
    // Built on the first call and kept, unlike the settings and about windows; later calls only
    // open it again.
    if (!changes)
        changes = std::make_unique<Changes>(app.korvane.config ? app.korvane.config->theme : std::string(),
                                            addresses::project_pages().issues, change_log_candidates(), this);
    open_over(*changes, *this);
}

void Container::show_concat() {
    // The result may be null, in which case the user sees nothing and only the log tells why.
    // Either way the window of an earlier call is gone.
    concat = build_concat_window(app, *main);
    if (concat) open_over(*concat, *this);
    else log().warning("The concatenation builder is not available in this build");
}

void Container::open_many() {
    if (app.korvane.current_video) {
        const auto answer = yes_no_message(
            t("There is already a video being processed") + "<br>" + t("Are you sure you want to discard it?"),
            "Discard current video");
        // Only an explicit yes goes on. A no and a missing answer both differ from `true` and
        // leave the current video untouched.
        if (answer != std::optional<bool>(true)) return;
    }
    main->clear_current_video();
    mfw = build_multiple_files_window(app, *main);
    if (mfw) open_over(*mfw, *this);
    else log().warning("The multiple-files window is not available in this build");
}

void Container::new_profile() {
    if (!app.korvane.current_video) {
        error_message(t("Please load in a video to configure a new profile"));
        return;
    }
    // The current video takes the current choices first; the editor reads them from it.
    main->page_update(false);
    if (profile_window) {
        // Moved out first: the editor's close may let go of itself through drop_profile_window.
        auto old = std::move(profile_window);
        // The move has left profile_window null, so a drop_profile_window called during this close
        // does nothing and `old` remains the only owner. It is destroyed at the end of this block,
        // before the new editor is built.
        old->close();
    }
    profile_window = build_profile_window(app, *main, *this);
    if (profile_window) open_over(*profile_window, *this);
    else log().warning("The profile editor is not available in this build");
}

// release() gives up ownership without deleting and leaves profile_window null, so the editor is
// destroyed once, by the event loop. A second call does nothing, and the next new_profile builds a
// fresh editor.
void Container::drop_profile_window() {
    // Later, not now: the editor calls this from inside one of its own functions.
    if (profile_window) profile_window.release()->deleteLater();
}

void Container::show_profile() {
    const Config& config = *app.korvane.config;
    profile_details = std::make_unique<ProfileDetails>(config.selected_profile, config.profile(), this);
    open_over(*profile_details, *this);
}

// ---- profiles -----------------------------------------------------------------------------

void Container::delete_profile() {
    Config& config = *app.korvane.config;
    const std::string name = config.selected_profile;
    if (is_builtin_profile(name)) {
        error_message(name + " " + t("is a default profile and will not be removed"));
        return;
    }
    QComboBox* list = main->widgets.profile_box;
    {
        // The list's changes apply nothing while it is refilled.
        LoadingGuard hold(*main);
        // The profile is erased and the selection moved off it before the save, so the file never
        // names a selected profile that it no longer holds.
        config.profiles.erase(name);
        config.selected_profile = std::string(default_profile_name);
        try {
            app.config_file.save(config);
        } catch (const std::exception& e) {
            // A failed save does not stop the removal: the profile is gone from memory and from
            // the list, while the file may still hold it.
            log().error(fmt::format("Could not save the configuration: {}", e.what()));
        }
        list->clear();
        add_profile_names(*list, config.profiles);
    }
    // Taken after the guard has ended, so that the selection below can take effect. A refilled
    // combo box stands on its first item, index 0. If the standard profile is there, selecting it
    // changes nothing and set_profile must be called directly; if it is at index 2, the change
    // from 0 to 2 applies it.
    const int before = list->currentIndex();
    select_profile_name(*list, std::string(default_profile_name));
    // Refilled, the list may already stand on the standard profile; it is applied all the same.
    if (list->currentIndex() == before) main->set_profile();
    main->select_encoder(0);
}

// ---- the logs, the pages, the checks ---------------------------------------------------------

void Container::show_log_dir() {
    // run() is called instead of start(), so no thread is ever running when the local object is
    // destroyed; destroying a running QThread would end the program.
    OpenFolder opener(this, app.korvane.log_path);
    opener.run();
}

void Container::show_wiki() {
    // The menu leaves this entry out when there is no address; the check here covers callers that
    // do not come through the menu.
    if (!addresses::project_pages().documentation.empty()) open_url(addresses::project_pages().documentation);
}

void Container::open_issues() {
    if (!addresses::project_pages().issues.empty()) open_url(addresses::project_pages().issues);
}

void Container::check_for_newer_version() { latest_korvane(app, true); }

void Container::download_ffmpeg(TaskArguments download) {
    fs::path folder = user_ffmpeg_dir(platform_);
    // A folder named by the job wins over the user's default one. It has to be read here, because
    // `download` is moved into the task below.
    if (auto* job = download.find<downloads::FfmpegDownload>("job"); job && !job->ffmpeg_folder.empty())
        folder = job->ffmpeg_folder;
    const fs::path bin = folder / "bin";
    const fs::path ffmpeg = bin / "ffmpeg.exe", ffprobe = bin / "ffprobe.exe";

    ProgressBar bar(app, {ffmpeg_download_task(std::move(download))}, true, false, true);
    // Makes the running bar reachable through the window. It is a local object, so the pointer
    // must be cleared before this function returns.
    pb = &bar;
    // Becomes true only if run() returns normally. A KorvaneInternalException ends the download
    // without a message, any other standard exception with one; in both cases the files are not
    // looked for and the configuration keeps its paths.
    bool ended = false;
    try {
        bar.run();
        ended = true;
    } catch (const KorvaneInternalException&) {
    } catch (const std::exception& e) {
        message(t("Could not download the newest FFmpeg") + ": " + e.what());
    }
    if (ended) {
        std::error_code ec;
        // Both programs must be there, or neither path is taken over. With the error code given, a
        // folder that cannot be read counts as a missing file instead of throwing.
        if (!fs::exists(ffmpeg, ec) || !fs::exists(ffprobe, ec)) {
            message(t("Could not locate the downloaded files at") + " " + bin.string() + "!");
        } else {
            // Until the application ends; the configuration file keeps its own paths.
            app.korvane.config->ffmpeg = ffmpeg;
            app.korvane.config->ffprobe = ffprobe;
        }
    }
    // Cleared only if it still points to this bar, so a bar that another task has set meanwhile is
    // not lost.
    if (pb == &bar) pb = nullptr;
}

void Container::clean_old_logs(bool show_errors) {
    const fs::path logs = app.korvane.log_path;
    ProgressBar bar(app,
                    {{t("Clean Old Logs"),
                      [logs](TaskCall& call) {
                          // The signal may be absent; the logs are then cleaned all the same, just
                          // without progress. The pointer leads into the call's arguments, so the
                          // callback must not be used after the task has ended.
                          const ProgressSignal* signal = call.arguments.find<ProgressSignal>("signal");
                          clean_logs(logs, [signal](int value) {
                              if (signal) signal->send(value);
                          });
                      }}},
                    true, false, false);
    pb = &bar;
    try {
        bar.run();
    } catch (const std::exception&) {
        // With show_errors off, a failure is dropped silently here, neither shown nor logged.
        if (show_errors) error_message(t("Could not compress old logs"), {}, true);
    }
    if (pb == &bar) pb = nullptr;
}

void Container::set_stay_top() {
    // Every step up to the flip below relies on the old value. With stay_on_top true, the hint is
    // removed, the No icon is set, the window is shown again, and false is stored and saved.
    Config& config = *app.korvane.config;
    if (config.stay_on_top) {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        stay_on_top_action->setIcon(menu_icon(*style(), QStyle::SP_DialogNoButton));
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        stay_on_top_action->setIcon(menu_icon(*style(), QStyle::SP_DialogYesButton));
    }
    // Changing the window's flags hides it.
    show();
    config.stay_on_top = !config.stay_on_top;
    // Saved last, so if this throws, the window, the icon and the configuration in memory have
    // already switched. Unlike in delete_profile the exception is not caught here; for a click in
    // the menu, the guarded call around the action logs it.
    app.config_file.save(config);
}

}  // namespace korvane

// The windows on a laptop's screen, as a window manager frames them: a
// 1366x768 virtual X screen (Xvfb) under openbox, with a 40-pixel panel along
// its bottom edge. The main window and every window of its own, opened as a
// user opens them, lie wholly inside the area the panel leaves, title bar
// included, and each window of its own opens over the main window as its
// child. Each case runs in a process of its own, in one interface language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/window_place.h"
#include "korvane/widgets/windows/about.h"
#include "korvane/widgets/windows/changes.h"
#include "korvane/widgets/windows/large_preview.h"
#include "korvane/widgets/windows/profile_details.h"
#include "korvane/widgets/windows/settings.h"
#include "korvane/worker/message_queue.h"
#include "support/media.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int screen_width = 1366, screen_height = 768, panel_height = 40;

std::string text(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

std::string program(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::path p = fs::path(dir) / name; access(p.c_str(), X_OK) == 0) return p.string();
    return {};
}

// Starts `path` with `args`, its output gone, ended with this process.
pid_t start(const std::string& path, std::vector<std::string> args, int keep_fd = -1,
            const std::string& display = {}) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string env_display = "DISPLAY=" + display;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
        if (!display.empty()) putenv(const_cast<char*>(env_display.c_str()));
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(null);
    return pid;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

std::vector<uint32_t> numbers(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 64), nullptr);
    std::vector<uint32_t> out;
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

bool wait_for(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limit_ms) return false;
        usleep(5000);
    }
    return true;
}

// The virtual screen, its window manager and its panel, made once per
// process before the application object, and pointed to by DISPLAY.
struct Desktop {
    std::string error;
    xcb_connection_t* panel_connection = nullptr;

    static Desktop& get() {
        static Desktop desktop;
        return desktop;
    }

private:
    Desktop() { error = start_all(); }

    std::string start_all() {
        const std::string xvfb = program("Xvfb"), openbox = program("openbox");
        if (xvfb.empty() || openbox.empty()) return "Xvfb and openbox are needed (scripts/install-deps installs them)";
        int ends[2];
        if (pipe(ends) != 0) return "no pipe";
        start(xvfb,
              {"-displayfd", std::to_string(ends[1]), "-screen", "0",
               std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24", "-nolisten", "tcp",
               // Its software OpenGL takes half its start; the widgets draw without it.
               "-extension", "GLX"},
              ends[1]);
        close(ends[1]);
        std::string number;
        pollfd p{ends[0], POLLIN, 0};
        char ch = 0;
        while (poll(&p, 1, 30000) > 0 && read(ends[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(ends[0]);
        if (number.empty()) return "Xvfb did not start";
        const std::string display = ":" + number;

        panel_connection = xcb_connect(display.c_str(), nullptr);
        xcb_connection_t* c = panel_connection;
        if (xcb_connection_has_error(c)) return "no connection to " + display;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t root = screen->root;
        // The panel: a dock window that reserves the bottom strip, mapped before
        // openbox starts so that openbox takes it up with the windows it finds.
        const xcb_window_t panel = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, root, 0, screen_height - panel_height, screen_width,
                          panel_height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &dock);
        const uint32_t strut[12] = {0, 0, 0, panel_height, 0, 0, 0, 0, 0, 0, 0, screen_width - 1};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                            12, strut);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut);
        xcb_map_window(c, panel);
        xcb_flush(c);
        start(openbox, {"--sm-disable"}, -1, display);
        const xcb_atom_t wm_check = atom(c, "_NET_SUPPORTING_WM_CHECK");
        if (!wait_for([&] { return !numbers(c, root, wm_check).empty(); }, 30000)) return "openbox did not start";

        const xcb_atom_t work_area = atom(c, "_NET_WORKAREA");
        std::vector<uint32_t> area;
        int tries = 0;
        if (!wait_for(
                [&] {
                    // Should openbox still have missed it, mapped again every half second until it counts.
                    if (++tries % 100 == 0) {
                        xcb_unmap_window(c, panel);
                        xcb_map_window(c, panel);
                        xcb_flush(c);
                    }
                    area = numbers(c, root, work_area);
                    return area.size() >= 4 && area[3] == screen_height - panel_height;
                },
                30000)) {
            std::string seen;
            for (uint32_t n : area) seen += " " + std::to_string(n);
            return "openbox did not leave the panel its strip; its work area:" + seen;
        }

        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return {};
    }
};

// Made before the scene, whose member is the application object.
struct DesktopFirst {
    Desktop& desktop = Desktop::get();
};

using kvtest::all_languages;

}  // namespace

class UnderWindowManager : public DesktopFirst,
                           public kvtest::MainScene,
                           public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.error.empty()) << desktop.error;
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // Each case runs in a process of its own, and this is before its first lookup.
        ::setenv("KV_LANG", GetParam().c_str(), 1);
        MainScene::SetUp();
        ASSERT_EQ(korvane::translator().language(), GetParam());
        korvane::use_application_font();
        app.korvane.log_path = sandbox.root() / "logs";
        app.korvane.worker_queue = korvane::MessageQueue::create();
        korvane::attach_panel_factories(app);
        available = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(text(available), text(QRect(0, 0, screen_width, screen_height - panel_height)))
            << "the panel's strip is not left out of the area";
    }
    void TearDown() override {
        app.container.reset();
        qApp->setStyleSheet({});
        MainScene::TearDown();
    }

    // The main window as the start-up shows it, in `theme`.
    korvane::Container& start(const std::string& theme) {
        config().theme = theme;
        korvane::apply_theme(app);
        app.container = std::make_unique<korvane::Container>(app);
        korvane::show_main_window(*app.container);
        EXPECT_TRUE(framed(*app.container)) << "the main window was never framed";
        return *app.container;
    }

    // True once the window manager has framed and shown the window and it stands still.
    static bool framed(QWidget& window) {
        QRect last;
        int still = 0;
        QElapsedTimer waited;
        waited.start();
        // Sleeps until the next event (the X server's, or this timer's) rather
        // than spinning beside the server and the window manager.
        QTimer look;
        look.start(1);
        while (waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const QWindow* handle = window.windowHandle();
            if (!handle || !handle->isExposed() || handle->frameMargins().isNull()) continue;
            const QRect now = window.frameGeometry();
            still = now == last ? still + 1 : 0;
            last = now;
            if (still >= 10) return true;
        }
        return false;
    }

    void expect_inside(const std::string& what, QWidget& window) {
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << what << ": its frame " << text(frame) << " leaves the area "
                                               << text(available);
    }

    kvtest::ScopedEnv developer{"DEVMODE", "1"};
    QRect available;
};

// 1350x750 and a title bar do not fit the area: the window takes all of it.
TEST_P(UnderWindowManager, TheMainWindowTakesTheWholeAreaItsTitleBarOnScreen) {
    for (const char* theme : {"rezu", "dark", "light"}) {
        korvane::Container& window = start(theme);
        EXPECT_EQ(text(window.frameGeometry()), text(available)) << theme;
        expect_inside(theme, window);
        app.container.reset();
    }
}

// Each window of its own as the menus and the preview open it: a child of the
// main window, a window of its own, over the main window and wholly inside the area.
TEST_P(UnderWindowManager, EveryWindowOpensOverTheMainWindowInsideTheArea) {
    korvane::Container& frame = start("rezu");
    load(*frame.main, kvtest::tracks_clip());
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const std::vector<Case> cases = {
        {"settings", [&]() -> QWidget* { return frame.show_setting(), frame.setting.get(); }},
        {"profile details", [&]() -> QWidget* { return frame.show_profile(), frame.profile_details.get(); }},
        {"profile", [&]() -> QWidget* { return frame.new_profile(), frame.profile_window.get(); }},
        {"concatenation", [&]() -> QWidget* { return frame.show_concat(), frame.concat.get(); }},
        {"change log", [&]() -> QWidget* { return frame.show_changes(), frame.changes.get(); }},
        {"about", [&]() -> QWidget* { return frame.show_about(), frame.about.get(); }},
        {"large preview",
         [&]() -> QWidget* {
             QWidget* preview = frame.main->widgets.preview;
             QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), preview->mapToGlobal(QPointF(5, 5)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(preview, &click);
             return korvane::large_preview_of(*frame.main);
         }},
        // Last: it lets the loaded video go first (the question is answered yes).
        {"multiple files",
         [&]() -> QWidget* {
             dialogs.buttons.push_back(korvane::ScriptedDialogService::Button::Yes);
             return frame.open_many(), frame.mfw.get();
         }},
    };
    const QRect main_frame = frame.frameGeometry();
    for (const auto& c : cases) {
        QWidget* window = c.open();
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_TRUE(window->isWindow()) << c.name;
        EXPECT_EQ(window->parentWidget(), &frame) << c.name << " is not the main window's child";
        ASSERT_TRUE(framed(*window)) << c.name << " was never framed";
        expect_inside(c.name, *window);
        EXPECT_TRUE(main_frame.contains(window->frameGeometry().center()))
            << c.name << " at " << text(window->frameGeometry()) << " is not over the main window";
        window->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, UnderWindowManager, ::testing::ValuesIn(all_languages()),
                         [](const auto& info) { return info.param; });

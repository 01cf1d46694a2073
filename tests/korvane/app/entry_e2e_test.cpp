// The program as a real process. Most cases run a copy of korvane in a folder
// of its own, so the test chooses what lies beside it: the fake GUI of the
// fixtures (which talks the queue protocol), a broken GUI, no GUI, the portable
// marker or a data folder without the translation table.
#include "korvane/app/entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "korvane/base/paths.h"
#include "korvane/base/version.h"
#include "korvane/platform/instance_lock.h"
#include "support/answered_tools.h"
#include "support/processes.h"
#include "support/test_support.h"
#include "support/worker_harness.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

namespace {

const std::string version(korvane::version);

// A copy of the core in its own folder.
struct Install {
    kvtest::TempDir dir{"kvinstall"};
    fs::path korvane = dir / "korvane";
    fs::path record = dir / "fake_gui.json";

    Install() { fs::copy_file(kvtest::binary_dir() / "korvane", korvane); }
    void fake_gui() const { fs::create_symlink(kvtest::fixture_tool("fake_gui"), dir / "korvane-gui"); }
    void gui_script(const std::string& body, fs::perms perms = fs::perms::owner_all) const {
        kvtest::write_file(dir / "korvane-gui", "#!/bin/sh\n" + body);
        fs::permissions(dir / "korvane-gui", perms);
    }
    nlohmann::json gui_record() const {
        auto text = kvtest::read_file(record);
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }
};

// A program running in the background with its outputs in files.
struct Started {
    kvtest::TempDir dir{"kvrun"};
    tarvik::subprocess::Child child;

    Started(const std::vector<std::string>& argv) {
        child = tarvik::subprocess::Child::spawn({.argv = argv,
                                                  .in = tarvik::subprocess::Redirect::devnull(),
                                                  .out = tarvik::subprocess::Redirect::file(dir / "out"),
                                                  .err = tarvik::subprocess::Redirect::file(dir / "err")});
    }
    ~Started() {
        if (child.alive()) child.kill_tree();
    }
    std::optional<int> wait(std::chrono::milliseconds timeout = 30s) { return child.wait_for(timeout); }
    std::string out() const { return kvtest::read_file(dir / "out"); }
    std::string err() const { return kvtest::read_file(dir / "err"); }
    // Waits until the error output holds `text`.
    bool err_shows(const std::string& text, std::chrono::milliseconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (err().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The limit bounds a hang: an instrumented build starts and ends the window
// several times slower, more so on a loaded machine.
bool gone(pid_t pid, std::chrono::milliseconds timeout = kvtest::instrumented_build() ? 100s : 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const char state = kvtest::process_state(pid);
        if (state == '?' || state == 'Z') return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Kills a process that still runs when the scope is left.
struct EndsAtExit {
    pid_t pid;
    ~EndsAtExit() {
        if (kvtest::process_running(pid)) ::kill(pid, SIGKILL);
    }
};

bool wait_for_file(const fs::path& p, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(p)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace

TEST(EntryOptions, VersionAndSelfTestAreAnsweredByTheCore) {
    kvtest::IsolatedHome home;
    struct Case {
        Strings args;
        std::string out;
    };
    const Case cases[] = {
        {{"--version"}, version + "\n"},
        {{"--test"}, "Success\n"},
        {{"--version", "--test"}, "Success\n"},  // the self-test is looked at first
        {{"-style", "fusion", "--version"}, version + "\n"},
    };
    for (const auto& c : cases) {
        Strings argv = {(kvtest::binary_dir() / "korvane").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = kvtest::run(argv);
        EXPECT_EQ(r.exit_code, 0) << c.args.front() << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.front();
        // Nothing is logged: the options are served before the core log is set up.
        EXPECT_FALSE(contains(r.err, "Starting Korvane")) << r.err;
    }
}

TEST(EntryOptions, SelfTestReportsAGuiSideThatDoesNotLoad) {
    kvtest::IsolatedHome home;
    struct Case {
        std::string name;
        std::optional<std::string> gui;  // the script beside the core; none: no GUI binary
        std::string out_start;
    };
    const Case cases[] = {
        {"its own report", "echo 'Error: cannot build the main window'\nexit 1\n",
         "Error: cannot build the main window\n"},
        {"a crash", "echo 'no display' >&2\nexit 3\n", "Error: the GUI side's check ended with code 3: no display\n"},
        {"success text with a failing code", "echo Success\nexit 4\n", "Error: the GUI side's check ended with code 4"},
        {"no GUI binary", std::nullopt, "Error: "},
    };
    for (const auto& c : cases) {
        Install install;
        if (c.gui) install.gui_script(*c.gui);
        auto r = kvtest::run({install.korvane.string(), "--test"});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_TRUE(r.out.starts_with(c.out_start)) << c.name << ": " << r.out;
        EXPECT_FALSE(contains(r.out, "Success")) << c.name;
    }
}

TEST(EntryProcess, GuiEndingWhileIdleEndsTheProgramWithItsOutcome) {
    kvtest::IsolatedHome home;
    // A GUI that failed at its own start-up ends the program with 1: a failed start is no success.
    for (const auto& [mode, code] : {std::pair<std::string, int>{"exit:0", 0}, {"exit:1", 1}, {"exit:3", 1}}) {
        Install install;
        install.fake_gui();
        kvtest::ScopedEnv m("FAKE_GUI_MODE", mode);
        kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
        auto r = kvtest::run({install.korvane.string(), "-style", "fusion"});
        EXPECT_EQ(r.exit_code, code) << mode << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "INFO     Starting Korvane " + version)) << r.err;
        EXPECT_TRUE(contains(r.err, "DEBUG    Conversion worker shutting down")) << r.err;
        EXPECT_EQ(contains(r.err, "ERROR    The GUI process ended with code"), code != 0) << r.err;

        // The GUI got its three queues, no portable flag, and the arguments for Qt.
        const auto gui = install.gui_record();
        ASSERT_TRUE(gui.is_object()) << mode;
        EXPECT_FALSE(gui["portable"].get<bool>());
        EXPECT_EQ(gui["rest"], nlohmann::json(Strings{"-style", "fusion"}));
        const auto args = gui["args"].get<Strings>();
        for (const char* q : {"--worker-queue", "--status-queue", "--log-queue"})
            EXPECT_NE(std::find(args.begin(), args.end(), q), args.end()) << q;
    }
    // So does one that crashes.
    Install install;
    install.gui_script("kill -SEGV $$\n");
    auto r = kvtest::run({install.korvane.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "ERROR    The GUI process was ended by signal 11")) << r.err;
}

TEST(EntryProcess, GuiEndingDuringACommandLetsItFinish) {
    kvtest::IsolatedHome home;
    fs::create_directories(korvane::logs_dir());
    Install install;
    install.fake_gui();
    kvtest::ScopedEnv m("FAKE_GUI_MODE", "leave");
    kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
    kvtest::ScopedEnv cmd("FAKE_GUI_COMMAND", kvtest::fake_encoder({"sleep:0.6", "out:encode finished"}));
    kvtest::ScopedEnv wd("FAKE_GUI_WORKDIR", home.workdir().string());

    const auto start = std::chrono::steady_clock::now();
    auto r = kvtest::run({install.korvane.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 600ms);

    // The GUI left once the command had started; the command still ran to its end.
    EXPECT_EQ(install.gui_record()["log"].back(), "CLEAR_WINDOW:video-1:command-1");
    const auto died = r.err.find("The GUI might have died, but I'm going to keep converting!");
    const auto finished = r.err.find("INFO     encode finished");
    ASSERT_NE(died, std::string::npos) << r.err;
    ASSERT_NE(finished, std::string::npos) << r.err;
    EXPECT_LT(died, finished);
    EXPECT_FALSE(contains(r.err, "Error detected while converting")) << r.err;

    // Its conversion log holds its whole output.
    int logs = 0;
    for (const auto& e : fs::directory_iterator(korvane::logs_dir())) {
        ++logs;
        EXPECT_TRUE(e.path().filename().string().starts_with("vane_conversion_fake gui_"));
        EXPECT_TRUE(contains(kvtest::read_file(e.path()), "encode finished"));
    }
    EXPECT_EQ(logs, 1);
}

TEST(EntryProcess, InterruptWhileWaitingTellsTheGuiAndKillsIt) {
    kvtest::IsolatedHome home;
    Install install;
    install.fake_gui();
    kvtest::ScopedEnv m("FAKE_GUI_MODE", "wait");  // keeps running after "exit"
    kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
    Started core({install.korvane.string()});
    ASSERT_TRUE(core.err_shows("Starting Korvane"));
    ASSERT_TRUE(wait_for_file(install.record));
    const auto gui_pid = install.gui_record()["pid"].get<pid_t>();
    // The lock is the core's alone: the GUI, which may outlive it, never holds it.
    EXPECT_EQ(kvtest::processes_writing(korvane::instance_lock_file()), std::vector<pid_t>{core.child.pid()});

    core.child.send_signal(SIGINT);
    EXPECT_EQ(core.wait(), 0) << core.err();
    EXPECT_EQ(install.gui_record()["status"], nlohmann::json::parse(R"([["exit"]])"));
    EXPECT_EQ(kvtest::process_state(gui_pid), '?');  // killed and reaped
    EXPECT_FALSE(contains(core.err(), "Conversion worker shutting down"));
}

TEST(EntryProcess, GuiThatCannotBeStartedGivesOne) {
    kvtest::IsolatedHome home;
    for (const bool present : {false, true}) {
        Install install;
        if (present) install.gui_script("exit 0\n", fs::perms::owner_read | fs::perms::owner_write);
        auto r = kvtest::run({install.korvane.string()});
        EXPECT_EQ(r.exit_code, 1) << present << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "ERROR    Could not create GUI Process, please report this error!")) << r.err;
        EXPECT_FALSE(contains(r.err, "Conversion worker")) << r.err;
    }
}

TEST(EntryProcess, WorkerLoopFailureGivesOneAndKillsTheGui) {
    kvtest::IsolatedHome home;  // no logs folder: the conversion log cannot be opened
    Install install;
    install.fake_gui();
    kvtest::ScopedEnv m("FAKE_GUI_MODE", "leave");
    kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
    kvtest::ScopedEnv cmd("FAKE_GUI_COMMAND", kvtest::fake_encoder({"out:never"}));
    kvtest::ScopedEnv wd("FAKE_GUI_WORKDIR", home.workdir().string());
    auto r = kvtest::run({install.korvane.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Exception in 'queue_worker'")) << r.err;
    EXPECT_TRUE(contains(r.err, "ERROR    Exception occurred while running Korvane core")) << r.err;
    EXPECT_FALSE(contains(r.err, "never")) << r.err;
    EXPECT_EQ(kvtest::process_state(install.gui_record()["pid"].get<pid_t>()), '?');
}

TEST(EntryProcess, PortableMarkerSwitchesPortableModeOn) {
    kvtest::IsolatedHome home;
    Install install;
    install.fake_gui();
    kvtest::write_file(install.dir / "portable.txt", "");
    kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
    const std::string message(korvane::portable_mode_message);

    auto version_run = kvtest::run({install.korvane.string(), "--version"});
    EXPECT_EQ(version_run.exit_code, 0);
    EXPECT_EQ(version_run.out, message + "\n" + version + "\n");

    auto r = kvtest::run({install.korvane.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, message + "\n");
    EXPECT_TRUE(install.gui_record()["portable"].get<bool>());
}

TEST(EntryProcess, CoreThatCannotLoadGivesOneAfterItsPrompt) {
    kvtest::IsolatedHome home;
    Install install;
    fs::create_directories(install.dir / "data");  // a packaged data folder without the translation table
    auto r = kvtest::run({install.korvane.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "languages.yaml")) << r.err;  // the trace
    EXPECT_TRUE(contains(r.err, "Could not load Korvane properly!\n")) << r.err;
    EXPECT_EQ(r.out, korvane::report_prompt("Please report this issue") + "\n");

    // The version is answered before the translations load.
    auto v = kvtest::run({install.korvane.string(), "--version"});
    EXPECT_EQ(v.exit_code, 0) << v.err;
    EXPECT_EQ(v.out, version + "\n");
}

TEST(EntryProcess, ErrorEscapingTheEntryGivesTwoAfterItsPrompt) {
    kvtest::IsolatedHome home;
    // Too few descriptors for the three queues.
    auto r = kvtest::run({"prlimit", "--nofile=10", (kvtest::binary_dir() / "korvane").string()});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "queue pipe") || contains(r.err, "wake pipe")) << r.err;
    EXPECT_EQ(r.out, korvane::report_prompt("Error while running Korvane!\nPlese report this issue") + "\n");
}

TEST(EntryProcess, RealGuiProcessBesideTheCore) {
    kvtest::IsolatedHome home;
    const std::string korvane = (kvtest::binary_dir() / "korvane").string();
    {
        // What these windows check lies past their questions about the tools' build.
        std::vector<std::unique_ptr<kvtest::ScopedEnv>> answered;
        for (const auto& [name, value] : kvtest::answered_tools_env())
            answered.push_back(std::make_unique<kvtest::ScopedEnv>(name, value));
        {
            // The console interrupt, once the GUI runs: the worker replies "exit", the GUI closes.
            Started core({korvane});
            ASSERT_TRUE(core.err_shows("Starting Korvane"));
            for (int i = 0; i < 500 && kvtest::children_of(core.child.pid()).empty(); ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_EQ(kvtest::children_of(core.child.pid()).size(), 1u);
            core.child.send_signal(SIGINT);
            EXPECT_EQ(core.wait(), 0) << core.err();
        }
        // A core that is gone without a word: the GUI sees the end of its status queue and ends too.
        Started core({korvane});
        ASSERT_TRUE(core.err_shows("Starting Korvane"));
        std::vector<pid_t> gui;
        for (int i = 0; i < 500 && gui.empty(); ++i, std::this_thread::sleep_for(10ms)) gui = kvtest::children_of(core.child.pid());
        ASSERT_EQ(gui.size(), 1u);
        core.child.kill();
        core.wait();
        EXPECT_TRUE(gone(gui[0])) << "the GUI outlived its core";
        if (!gone(gui[0], 0ms)) ::kill(gui[0], SIGKILL);
    }
    {
        // A GUI that fails at its own start-up (no such window system): the worker ends, the program fails.
        kvtest::ScopedEnv platform("QT_QPA_PLATFORM", "no-such-platform");
        Started core({korvane});
        EXPECT_EQ(core.wait(), 1) << core.err();
        EXPECT_TRUE(contains(core.err(), "Conversion worker shutting down")) << core.err();
        EXPECT_TRUE(contains(core.err(), "start it under xvfb-run, or set QT_QPA_PLATFORM=offscreen")) << core.err();
    }
    {
        // No display at all: one line says what to do, and the program fails.
        kvtest::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
        kvtest::ScopedEnv display("DISPLAY", std::nullopt);
        kvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        Started core({korvane});
        EXPECT_EQ(core.wait(), 1) << core.err();
        EXPECT_TRUE(contains(core.err(),
                             "Korvane needs a display to open its window and found none: start it under xvfb-run, "
                             "or set QT_QPA_PLATFORM=offscreen to run without one\n"))
            << core.err();
        EXPECT_FALSE(contains(core.err(), "qt.qpa")) << core.err();
    }
}

TEST(EntryProcess, AnEarlierCoreStillRunningRefusesTheStartButNotTheOptions) {
    const std::string korvane = (kvtest::binary_dir() / "korvane").string();
    const std::string refused = "A conversion started earlier is still running.";
    const std::string wait = "Wait for it to finish, or end that process, before starting Korvane again.";
    const std::string pid = std::to_string(::getpid());
    // The process that holds the lock is named, whatever the file says.
    struct Case {
        std::string name;
        std::optional<std::string> written;  // none: the holder writes its own id
    };
    const Case cases[] = {
        {"its id written", std::nullopt},
        {"no id written", ""},
        {"another id written", "1\n"},
        {"an id padded and followed by text", std::string(31, '0') + "123 and more text\n"},
    };
    const std::string message = refused + "\\nProcess ID: " + pid + "\\n" + wait;  // as the report writes it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::IsolatedHome home;
        const fs::path data = home.data_home() / "Korvane";
        // The earlier core is this test, holding the lock as the core does.
        std::optional<korvane::platform::InstanceLock> lock;
        int bare = -1;
        if (!c.written) {
            lock = korvane::platform::InstanceLock::try_acquire(korvane::instance_lock_file());
            ASSERT_TRUE(lock);
        } else {
            fs::create_directories(data);
            kvtest::write_file(korvane::instance_lock_file(), *c.written);
            bare = ::open(korvane::instance_lock_file().c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(bare, 0);
            ASSERT_EQ(::flock(bare, LOCK_EX | LOCK_NB), 0);
        }
        const std::string queue = "queue:\n  - source: /videos/a.mkv\n";
        kvtest::write_file(data / "queue.yaml", queue);
        const std::string held = kvtest::read_file(korvane::instance_lock_file());

        // The options need no lock.
        if (!c.written) {
            const auto version_run = kvtest::run({korvane, "--version"});
            EXPECT_EQ(version_run.exit_code, 0) << version_run.err;
            EXPECT_EQ(version_run.out, version + "\n");
            const auto self_test = kvtest::run({korvane, "--test"});
            EXPECT_EQ(self_test.exit_code, 0) << self_test.out;
        }

        // A start says why, on the console and in a window, and goes no further.
        const fs::path report = home.root() / "report.txt";
        kvtest::ScopedEnv drive("KV_TEST_DRIVE", report.string());
        const auto r = kvtest::run({korvane});
        EXPECT_EQ(r.exit_code, korvane::still_running_exit_code) << r.err;
        EXPECT_EQ(kvtest::read_file(report), "dialog error: " + message + "\n");
        std::string console = message;
        for (auto at = console.find("\\n"); at != std::string::npos; at = console.find("\\n", at))
            console.replace(at, 2, "\n");
        EXPECT_TRUE(contains(r.err, "ERROR    " + console + "\n")) << r.err;
        EXPECT_FALSE(contains(r.err, "Starting Korvane")) << r.err;
        // Neither the queue, the lock's content, the configuration nor the logs were touched.
        EXPECT_EQ(kvtest::read_file(data / "queue.yaml"), queue);
        EXPECT_EQ(kvtest::read_file(korvane::instance_lock_file()), held);
        EXPECT_FALSE(fs::exists(home.config_file()));
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(data)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (Strings{"korvane.lock", "queue.yaml"}));
        if (bare >= 0) ::close(bare);
    }
}

// A second start beside a window that is open and idle (nothing queued,
// nothing running) says that a window is open, with the window's process,
// and leaves that start as it was.
TEST(EntryProcess, ASecondStartBesideAnIdleWindowNamesTheWindow) {
    kvtest::IsolatedHome home;
    kvtest::write_file(home.config_file(), "version: \"" + version + "\"\ndisable_version_check: true\n");
    const std::string korvane = (kvtest::binary_dir() / "korvane").string();
    // The window's questions about the tools' build answered from the shared cache.
    std::vector<std::unique_ptr<kvtest::ScopedEnv>> answered;
    for (const auto& [name, value] : kvtest::answered_tools_env())
        answered.push_back(std::make_unique<kvtest::ScopedEnv>(name, value));
    Started first({korvane});
    ASSERT_TRUE(first.err_shows("Main window shown", 60s)) << first.err();
    std::vector<pid_t> gui;
    for (int i = 0; i < 500 && gui.empty(); ++i, std::this_thread::sleep_for(10ms)) gui = kvtest::children_of(first.child.pid());
    ASSERT_EQ(gui.size(), 1u);

    const fs::path report = home.root() / "report.txt";
    kvtest::ScopedEnv drive("KV_TEST_DRIVE", report.string());
    const auto r = kvtest::run({korvane});
    EXPECT_EQ(r.exit_code, korvane::still_running_exit_code) << r.err;
    const std::string id = "Process ID: " + std::to_string(gui[0]);
    const std::string advice = "Use that window, or close it, before starting Korvane again.";
    EXPECT_EQ(kvtest::read_file(report), "dialog error: A Korvane window is already open.\\n" + id + "\\n" + advice + "\n");
    EXPECT_TRUE(contains(r.err, "ERROR    A Korvane window is already open.\n" + id + "\n" + advice + "\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "Starting Korvane")) << r.err;
    EXPECT_TRUE(first.child.alive());
    EXPECT_TRUE(kvtest::process_running(gui[0]));
    EXPECT_FALSE(contains(first.err(), "Waiting for the window")) << first.err();

    first.child.send_signal(SIGINT);
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_TRUE(gone(gui[0]));
}

// With the queue's lock free, a window still open belongs to a start whose
// core is gone. A new start opens no window beside it: it waits until that
// window has closed, and when it stays open says so, naming its process,
// and lets go of the queue. The earlier window here is this test, holding
// the window's lock as a GUI process does.
TEST(EntryProcess, ANewStartWaitsForTheWindowOfAGoneCore) {
    kvtest::IsolatedHome home;
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes ? "the window closes" : "the window stays open");
        Install install;
        install.fake_gui();
        kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
        std::optional<korvane::platform::InstanceLock> window =
            korvane::platform::InstanceLock::try_acquire(korvane::window_lock_file());
        ASSERT_TRUE(window);
        Started start({install.korvane.string()});
        ASSERT_TRUE(start.err_shows("INFO     Waiting for the window of an earlier start to close\n")) << start.err();
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(contains(start.err(), "Starting Korvane")) << start.err();
        EXPECT_FALSE(fs::exists(install.record)) << "a window was started beside the open one";
        if (closes) {
            window.reset();
            EXPECT_EQ(start.wait(), 0) << start.err();
            EXPECT_TRUE(contains(start.err(), "Starting Korvane")) << start.err();
            EXPECT_TRUE(install.gui_record().is_object());
            continue;
        }
        EXPECT_EQ(start.wait(), korvane::still_running_exit_code) << start.err();
        EXPECT_TRUE(contains(start.err(), "ERROR    A Korvane window is already open.\nProcess ID: " +
                                              std::to_string(::getpid()) +
                                              "\nUse that window, or close it, before starting Korvane again.\n"))
            << start.err();
        EXPECT_FALSE(contains(start.err(), "Starting Korvane")) << start.err();
        EXPECT_TRUE(korvane::platform::InstanceLock::try_acquire(korvane::instance_lock_file()));
    }
}

// The first process killed (kill -9) in the middle of a command. The command
// goes with it, so nothing is left writing the output unseen; a process the
// command started itself, which that does not reach, keeps the queue's lock
// instead, so a new start is refused while it writes and goes on once it is
// gone. At no point do two processes write the output.
TEST(EntryProcess, AKilledCoreLeavesNoWriterThatANewStartCouldMeet) {
    struct Case {
        std::string name;
        std::string writes;  // the fake encoder's action that writes the output
        bool survivor;       // the writer is a process of the command's own, which outlives it
    };
    const Case cases[] = {
        {"the encoder writes", "hold:", false},
        {"a process the encoder started writes", "heir:", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::IsolatedHome home;
        fs::create_directories(korvane::logs_dir());
        const fs::path output = home.root() / "output.mkv";
        kvtest::write_file(output, "");
        Install install;
        install.fake_gui();
        std::optional<kvtest::ScopedEnv> mode;
        mode.emplace("FAKE_GUI_MODE", "leave");
        kvtest::ScopedEnv rec("FAKE_GUI_RECORD", install.record.string());
        kvtest::ScopedEnv cmd("FAKE_GUI_COMMAND",
                              kvtest::fake_encoder({"pid", c.writes + output.string(), "out:writing", "sleep:60"}));
        kvtest::ScopedEnv wd("FAKE_GUI_WORKDIR", home.workdir().string());

        Started core({install.korvane.string()});
        ASSERT_TRUE(core.err_shows("INFO     writing")) << core.err();
        const auto pid_at = core.err().find("INFO     pid:");
        ASSERT_NE(pid_at, std::string::npos) << core.err();
        const pid_t encoder = std::stoi(core.err().substr(pid_at + 13));
        std::vector<pid_t> writers;
        for (int i = 0; i < 1000 && writers.empty(); ++i, std::this_thread::sleep_for(10ms))
            writers = kvtest::processes_writing(output);
        ASSERT_EQ(writers.size(), 1u);
        const pid_t writer = writers[0];
        // Whatever the checks find, nothing of this test is left running.
        const EndsAtExit end_writer{writer};
        EXPECT_EQ(writer == encoder, !c.survivor);

        core.child.kill();
        core.wait();
        EXPECT_TRUE(gone(encoder)) << "the command outlived its worker";
        mode.emplace("FAKE_GUI_MODE", "exit:0");
        if (c.survivor) {
            ASSERT_TRUE(kvtest::process_running(writer));
            const auto refused = kvtest::run({install.korvane.string()});
            EXPECT_EQ(refused.exit_code, korvane::still_running_exit_code) << refused.err;
            // The id in the lock is the killed core's; the process that still writes is named.
            EXPECT_TRUE(contains(refused.err, "ERROR    A conversion started earlier is still running.\nProcess ID: " +
                                                  std::to_string(writer) +
                                                  "\nWait for it to finish, or end that process, before starting "
                                                  "Korvane again.\n"))
                << refused.err;
            EXPECT_FALSE(contains(refused.err, "Starting Korvane")) << refused.err;
            EXPECT_EQ(kvtest::processes_writing(output), writers);
            ::kill(writer, SIGKILL);
            EXPECT_TRUE(kvtest::wait_process_gone(writer, 10s));
        }
        const auto next = kvtest::run({install.korvane.string()});
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_TRUE(contains(next.err, "Starting Korvane")) << next.err;
        EXPECT_TRUE(kvtest::processes_writing(output).empty());
    }
}

// A lock that cannot be taken for any reason but its holder refuses the
// start. Two starts at once: each says why (the file and the system's
// reason) on the console and in a window, runs no worker and leaves the
// queue, and whatever the lock's name leads to, as they were. Permission bits
// do not stop root, so those cases run as an unprivileged user.
TEST(EntryProcess, ALockThatCannotBeTakenRefusesEveryStart) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    struct Case {
        std::string name;
        std::function<void(const fs::path& lock)> make;
        std::string reason_before, reason_after;  // around the lock's path
        bool unprivileged = false;                // run as a user the bits stop
        bool needs_root = false;                  // to leave a file of another user
    };
    const std::string not_plain = ", not a plain file";
    const std::string denied = ": Permission denied";
    const fs::path precious_name = "precious.txt";
    const Case cases[] = {
        {"a link to a file", [&](const fs::path& lock) { fs::create_symlink(lock.parent_path() / precious_name, lock); },
         "", " is a symbolic link" + not_plain},
        {"a dangling link", [&](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "gone/new", lock); },
         "", " is a symbolic link" + not_plain},
        {"a link to a folder",
         [&](const fs::path& lock) { fs::create_directory_symlink(lock.parent_path() / "logs", lock); }, "",
         " is a symbolic link" + not_plain},
        {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }, "", " is a folder" + not_plain},
        {"a FIFO", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, "",
         " is a FIFO" + not_plain},
        {"mode 000",
         [](const fs::path& lock) {
             kvtest::write_file(lock, "1\n");
             fs::permissions(lock, fs::perms::none);
         },
         "could not open ", denied, true},
        {"owned by another user", [](const fs::path& lock) { kvtest::write_file(lock, "1\n"); }, "could not open ",
         denied, true, true},
        {"a read-only folder",
         [](const fs::path& lock) {
             fs::permissions(lock.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                                     fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
         },
         "could not open ", denied, true},
    };
    const bool can_switch_user = root && !tarvik::subprocess::which("setpriv").empty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) continue;
        if (c.unprivileged && root && !can_switch_user) {
            ADD_FAILURE() << "setpriv is missing: cannot start as an unprivileged user";
            continue;
        }
        kvtest::IsolatedHome home;
        const fs::path data = home.data_home() / "Korvane";
        const fs::path lock = korvane::instance_lock_file();
        fs::create_directories(data / "logs");
        const std::string queue = "queue:\n  - source: /videos/a.mkv\n";
        kvtest::write_file(data / "queue.yaml", queue);
        kvtest::write_file(data / precious_name, "precious user data\n");
        const bool as_nobody = c.unprivileged && root;
        if (as_nobody) {
            // The whole home is that user's, so only the case's own state stops it.
            ::lchown(home.root().c_str(), nobody, nobody);
            for (const auto& e : fs::recursive_directory_iterator(home.root()))
                ::lchown(e.path().c_str(), nobody, nobody);
        }
        c.make(lock);
        if (as_nobody && !c.needs_root && fs::exists(fs::symlink_status(lock))) ::lchown(lock.c_str(), nobody, nobody);

        std::vector<tarvik::subprocess::Child> starts;
        for (int i = 0; i < 2; ++i) {
            tarvik::subprocess::SpawnOptions o;
            o.argv = {(kvtest::binary_dir() / "korvane").string()};
            if (as_nobody)
                o.argv.insert(o.argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
            o.in = tarvik::subprocess::Redirect::devnull();
            o.err = tarvik::subprocess::Redirect::file(home.root() / ("err-" + std::to_string(i)));
            o.env_set = {{"KV_TEST_DRIVE", (home.root() / ("report-" + std::to_string(i))).string()},
                         {"QT_QPA_PLATFORM", "offscreen"},
                         {"XDG_RUNTIME_DIR", std::nullopt}};
            starts.push_back(tarvik::subprocess::Child::spawn(o));
        }
        const std::string message = korvane::lock_failure_message(c.reason_before + lock.string() + c.reason_after);
        std::string reported = message;  // the report writes each line end as a backslash and "n"
        for (auto at = reported.find('\n'); at != std::string::npos; at = reported.find('\n', at))
            reported.replace(at, 1, "\\n");
        for (int i = 0; i < 2; ++i) {
            const auto code = starts[i].wait_for(120s);
            if (!code) starts[i].kill_tree();
            const std::string err = kvtest::read_file(home.root() / ("err-" + std::to_string(i)));
            EXPECT_EQ(code, korvane::still_running_exit_code) << err;
            EXPECT_TRUE(contains(err, "ERROR    " + message + "\n")) << err;
            EXPECT_FALSE(contains(err, "Starting Korvane")) << err;
            EXPECT_EQ(kvtest::read_file(home.root() / ("report-" + std::to_string(i))),
                      "dialog error: " + reported + "\n");
        }
        EXPECT_EQ(kvtest::read_file(data / "queue.yaml"), queue);
        EXPECT_EQ(kvtest::read_file(data / precious_name), "precious user data\n");
        EXPECT_FALSE(fs::exists(data / "gone"));
        EXPECT_FALSE(fs::exists(home.config_file()));
        EXPECT_TRUE(fs::is_empty(data / "logs"));
        // The temporary folder goes with the test, as root or as its owner.
        fs::permissions(data, fs::perms::owner_all);
    }
}

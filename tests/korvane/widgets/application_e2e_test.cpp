// The GUI process's start-up as real processes: korvane starting korvane-gui
// offscreen, with a home, data folder and configuration of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "korvane/base/version.h"
#include "support/answered_tools.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The program started in the background, its outputs in files.
struct Program {
    // Members are destroyed in reverse order, so the folder outlives the child that writes its
    // output files there.
    kvtest::TempDir dir{"kvgui"};
    tarvik::subprocess::Child child;

    // Output goes to files rather than pipes: a test can read it again and again while the program
    // runs, and no full pipe can stall a program that nobody reads from.
    explicit Program(std::map<std::string, std::optional<std::string>> env = {}) {
        tarvik::subprocess::SpawnOptions o;
        o.argv = {(kvtest::binary_dir() / "korvane").string()};
        o.in = tarvik::subprocess::Redirect::devnull();
        o.out = tarvik::subprocess::Redirect::file(dir / "out");
        o.err = tarvik::subprocess::Redirect::file(dir / "err");
        o.cwd = dir.path();
        o.env_set = std::move(env);
        child = tarvik::subprocess::Child::spawn(o);
    }
    // A failed ASSERT leaves the test early with the program still running. The whole process tree
    // is killed then, because korvane has started korvane-gui as a child of its own.
    ~Program() {
        if (child.alive()) child.kill_tree();
    }
    std::string err() const { return kvtest::read_file(dir / "err"); }
    // Reads the whole error file again every 20 ms until the text appears, the limit passes or the
    // program ends. In the last two cases the answer comes from a fresh read, so text written just
    // after the loop's own read still counts.
    bool err_shows(const std::string& text, std::chrono::milliseconds limit = 60s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!contains(err(), text)) {
            if (std::chrono::steady_clock::now() > deadline || !const_cast<Program*>(this)->child.alive())
                return contains(err(), text);
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Ends it as a console interrupt would: the worker tells the GUI to close.
    std::optional<int> interrupt() {
        // The callers compare the result with 0. An empty optional is unequal to 0, so a missing
        // exit code fails the test too.
        child.send_signal(SIGINT);
        return child.wait_for(30s);
    }
};

struct Home {
    kvtest::IsolatedHome home;
    void config(const std::string& text) const { kvtest::write_file(home.config_file(), text); }
    // A missing log folder gives an empty list, so a test fails on the number of files it expects
    // instead of on an exception from the iterator.
    std::vector<fs::path> gui_logs() const {
        std::vector<fs::path> out;
        const fs::path logs = home.data_home() / "Korvane/logs";
        if (fs::is_directory(logs))
            for (const auto& e : fs::directory_iterator(logs))
                if (e.path().filename().string().starts_with("vane_gui_")) out.push_back(e.path());
        return out;
    }
};

// A configuration lacking this line is refused, so the tests that need to get past loading put it
// first.
const std::string version_line = "version: \"" + std::string(korvane::version) + "\"\n";

// For a start whose check lies past the tools' questions: those answered from
// the shared cache (tests/fixtures/tools/answered_ffmpeg).
using Env = std::map<std::string, std::optional<std::string>>;
// Takes the caller's variables by value and writes the tools' ones over them, so for a name in
// both the tools' value wins.
Env answered_tools(Env more = {}) {
    for (const auto& [name, value] : kvtest::answered_tools_env()) more[name] = value;
    return more;
}

}  // namespace

TEST(GuiStartup, WithoutFfmpegTheProgramEndsWithOne) {
    Home h;
    kvtest::TempDir empty_path;  // a search path without FFmpeg
    // The program is named together with its folder, so replacing PATH hides the tools without
    // hindering its own start.
    Program p({{"PATH", empty_path.path().string()}});
    EXPECT_EQ(p.child.wait_for(60s), 1) << p.err();
    EXPECT_TRUE(contains(p.err(), "ERROR    Could not find ffmpeg location, please manually set in " +
                                      h.home.config_file().string()))
        << p.err();
    EXPECT_TRUE(fs::exists(h.home.config_file()));  // the first start wrote its defaults
    EXPECT_FALSE(contains(p.err(), "Main window shown"));
}

// The reason is shown before the window process ends (the drive answers the dialog).
TEST(GuiStartup, ConfigurationWithoutVersionEndsWithOneAfterSayingWhy) {
    Home h;
    h.config("theme: dark\ndisable_version_check: true\n");
    const fs::path report = h.home.root() / "drive.txt";
    Program p({{"KV_TEST_DRIVE", report.string()}});
    EXPECT_EQ(p.child.wait_for(60s), 1) << p.err();
    EXPECT_TRUE(contains(p.err(), "ERROR    Could not load config file!")) << p.err();
    const std::string told = kvtest::read_file(report);
    EXPECT_TRUE(contains(told, "dialog error: Could not load config file!\ndetails Corrupt config file. Please fix or remove " +
                                   h.home.config_file().string() + "\n"))
        << told;
    // A refused file has to stay as the user left it, or the settings that the message asks to
    // have fixed would be lost.
    EXPECT_EQ(kvtest::read_file(h.home.config_file()), "theme: dark\ndisable_version_check: true\n");
}

TEST(GuiStartup, RealFfmpegOffersItsEncodersAndShowsTheMainWindow) {
    struct Case {
        const char* name;
        std::optional<std::string> devmode;
        // The first case's text runs up to the newline, so it fixes all 10 names and their order.
        // The second fixes only the count of 27.
        std::string offered;
    };
    const Case cases[] = {
        {"Debian's FFmpeg", std::nullopt,
         "Offering 10 encoders: HEVC (x265), AV1 (AOM), AV1 (rav1e), AV1 (SVT AV1), AVIF (SVT AV1), AVC (x264), "
         "VP9, GIF, WebP, Copy\n"},
        {"developer mode", "1", "Offering 27 encoders: "},
    };
    for (const auto& c : cases) {
        // Each case gets a home of its own, since the check below expects exactly one GUI log in
        // it.
        Home h;
        h.config(version_line + "disable_version_check: true\n");
        Program p({{"DEVMODE", c.devmode}});
        // The lines checked next are read once, without waiting, so they must already be written
        // when this text shows. Going on without it would only repeat the same failure.
        ASSERT_TRUE(p.err_shows("Main window shown")) << c.name << "\n" << p.err();
        EXPECT_TRUE(contains(p.err(), c.offered)) << c.name << "\n" << p.err();
        for (const char* task : {"Gather FFmpeg version", "Gather FFprobe version", "Gather FFmpeg audio encoders",
                                 "Determine OpenCL Support", "Initialize Encoders"})
            EXPECT_TRUE(contains(p.err(), std::string("Running task ") + task)) << task;
        // A GUI closed normally gives 0.
        EXPECT_EQ(p.interrupt(), 0) << c.name << "\n" << p.err();
        const auto logs = h.gui_logs();
        ASSERT_EQ(logs.size(), 1u) << c.name;
        EXPECT_TRUE(contains(kvtest::read_file(logs[0]), "DEBUG    Main window shown"));
    }
}

TEST(GuiStartup, ConfiguredLogLevelHoldsFromItsStep) {
    Home h;
    h.config(version_line + "disable_version_check: true\nlogging_level: 30\n");
    // The screenshot driver ends the GUI once it has drawn its views.
    Program p(answered_tools({{"KV_SCREENSHOTS", (h.home.root() / "shots").string()}}));
    // Nothing interrupts the program here: the 0 comes from a GUI that ended by itself.
    EXPECT_EQ(p.child.wait_for(60s), 0) << p.err();
    EXPECT_TRUE(fs::is_regular_file(h.home.root() / "shots/main_window.png"));
    EXPECT_TRUE(fs::is_regular_file(h.home.root() / "shots/progress_window.png"));
    // The lines before the level took over stay in the GUI log, none after.
    const auto logs = h.gui_logs();
    ASSERT_EQ(logs.size(), 1u);
    const std::string gui_log = kvtest::read_file(logs[0]);
    EXPECT_TRUE(contains(gui_log, "DEBUG    Using config file " + h.home.config_file().string())) << gui_log;
    // Without a configured level these lines are logged, as the test with the real FFmpeg shows,
    // so their absence here is the effect of level 30.
    EXPECT_FALSE(contains(gui_log, "Running task")) << gui_log;
    EXPECT_FALSE(contains(gui_log, "Main window shown")) << gui_log;
}

TEST(GuiStartup, ClosingTheCoreClosesTheWindow) {
    Home h;
    h.config(version_line + "disable_version_check: true\ntheme: system\n");
    Program p(answered_tools());
    ASSERT_TRUE(p.err_shows("Main window shown")) << p.err();
    EXPECT_EQ(p.interrupt(), 0) << p.err();
    // The 0 above is the exit code of korvane itself. This checks that it did not report an end of
    // its GUI process besides.
    EXPECT_FALSE(contains(p.err(), "The GUI process ended with code")) << p.err();
}

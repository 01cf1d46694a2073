/*
 * Runs the steps of the GUI's start-up one at a time inside the test process, from themes and
 * arguments through configuration, release check, folders and logging to the main window and the
 * start-up tasks. The fixture gives the shared application a fresh state record and puts a
 * scripted dialog service in place of real dialogs: a test lines up the buttons before a call and
 * reads the recorded requests after it. A refused start arrives as a StartupExit exception instead
 * of ending the process. Downloads and release listings come from a loopback site.
 */
#include "korvane/widgets/application.h"
#include "korvane/widgets/panel_factories.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <regex>

#include "korvane/base/paths.h"
#include "korvane/models/config.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/downloads.h"
#include "korvane/worker/message_queue.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/loopback_site.h"
#include "support/project_pages.h"
#include "support/qt_app.h"
#include "support/zip_of.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;
using korvane::ScriptedDialogService;
using tarvik::Platform;

namespace {

// The application object is shared by the tests, so what one of them changes outside the state
// record, such as the style sheet, stays until it is put back.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole record is replaced first, and the configuration is set on the new one; the
        // other way round it would be lost.
        app.korvane = korvane::Korvane();
        app.config_file = sandbox.file();
        app.korvane.config = std::make_shared<korvane::Config>(sandbox.config());
    }
    // The application outlives the fixture, so it must not keep a configuration file that lies in
    // this test's sandbox.
    void TearDown() override { app.config_file = korvane::ConfigFile(); }
    korvane::KorvaneApp& app = kvtest::korvane_app();
    kvtest::ConfigSandbox sandbox{false};  // no FFmpeg anywhere
    // Declared before the scope object that refers to it, so that it is still there when that
    // scope ends.
    ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};
};

// Picks out the information requests only. A question or an error that was shown does not appear
// here, so an empty result does not mean that there was no dialog.
std::vector<std::string> messages(const ScriptedDialogService& s) {
    std::vector<std::string> out;
    for (const auto& r : s.of_kind<korvane::InformationRequest>()) out.push_back(r.text);
    return out;
}

}  // namespace

TEST(Theme, SystemHasNoSheetAndEveryNamedImageExists) {
    kvtest::korvane_app();
    // No value means that the theme has no sheet at all; the unreadable theme at the end gives an
    // empty string instead, and the two must stay distinct.
    EXPECT_EQ(korvane::theme_style_sheet("system", korvane::breeze_styles_path()), std::nullopt);
    // The group takes what stands between the brackets, so url(/a/b.svg) gives /a/b.svg.
    const std::regex url(R"(url\(([^)]*)\))");
    for (const char* theme : {"light", "dark", "rezu"}) {
        const auto sheet = korvane::theme_style_sheet(theme, korvane::breeze_styles_path());
        ASSERT_TRUE(sheet && !sheet->empty()) << theme;
        int images = 0;
        for (std::sregex_iterator it(sheet->begin(), sheet->end(), url), end; it != end; ++it, ++images) {
            const fs::path image = (*it)[1].str();
            // A relative path would be looked up from the current folder and could pass or fail by
            // where the test is started.
            EXPECT_TRUE(image.is_absolute()) << theme << ": " << image;
            EXPECT_TRUE(fs::is_regular_file(image)) << theme << ": " << image;
        }
        // Without this count a sheet with no image references would pass, as the loop would check
        // nothing.
        EXPECT_GT(images, 0) << theme;
    }
    // A theme whose sheet cannot be read gives an empty sheet.
    EXPECT_EQ(korvane::theme_style_sheet("onyx", korvane::breeze_styles_path()), std::optional<std::string>(""));
}

TEST(Theme, ReferencesOfEveryThemeArePointedAtTheirFolders) {
    kvtest::korvane_app();
    kvtest::TempDir dir;
    // Only the folder of the custom theme is made. The references to dark, light and rezu are
    // rewritten all the same, so the change goes by theme name and not by what lies on disk.
    fs::create_directories(dir / "custom");
    kvtest::write_file(dir / "custom/stylesheet.qss",
                       "a{image: url(dark:x.svg)} b{image: url(light:y.svg)} c{image: url(onyx:z.svg)} "
                       "d{image: url(rezu:w.svg)} e{image: url(other:v.svg)}");
    const auto sheet = korvane::theme_style_sheet("custom", dir.path());
    ASSERT_TRUE(sheet);
    const std::string root = dir.path().string();
    // No theme is called "onyx": its prefix is left as any other.
    EXPECT_EQ(*sheet, "a{image: url(" + root + "/dark/x.svg)} b{image: url(" + root +
                          "/light/y.svg)} c{image: url(onyx:z.svg)} d{image: url(" + root +
                          "/rezu/w.svg)} e{image: url(other:v.svg)}");
}

TEST_F(Startup, SystemThemeLeavesNoStyleSheet) {
    // Starts from a known state, since an earlier test may have left a sheet on the shared
    // application.
    app.setStyleSheet("");
    app.korvane.config->theme = "system";
    korvane::apply_theme(app);
    EXPECT_TRUE(app.styleSheet().isEmpty());
    // The counterpart: with a theme that has a sheet the same call does set one, so the empty
    // result above is not just a call without effect.
    app.korvane.config->theme = "dark";
    korvane::apply_theme(app);
    EXPECT_TRUE(app.styleSheet().contains("QComboBox::down-arrow"));
    app.setStyleSheet("");
}

TEST(PlatformArguments, WindowsFollowsItsDarkModeAfterTheUsersArguments) {
    korvane::QtArguments args("korvane-gui", {"-style", "fusion"});
    korvane::add_platform_arguments(args, Platform::Linux);
    EXPECT_EQ(args.texts, (std::vector<std::string>{"korvane-gui", "-style", "fusion"}));
    // The same object is extended a second time. Linux added nothing, so the two Windows texts
    // follow directly after the user's three.
    korvane::add_platform_arguments(args, Platform::Windows);
    EXPECT_EQ(args.texts,
              (std::vector<std::string>{"korvane-gui", "-style", "fusion", "-platform", "windows:darkmode=2"}));
    // The count and the pointers have to follow the texts: 3 + 2 gives 5, index 4 is the last
    // argument, and index 5 holds the null that ends an argv array.
    EXPECT_EQ(args.argc, 5);
    EXPECT_STREQ(args.pointers[4], "windows:darkmode=2");
    EXPECT_EQ(args.pointers[5], nullptr);
}

TEST_F(Startup, MissingFfmpegEndsTheStartWithOne) {
    kvtest::LogCapture logs;
    // Elsewhere than on Windows: where to set the path, and code 1.
    try {
        korvane::load_configuration(app, false, Platform::Linux);
        // Reached only when the call returns, which would mean that the start went on without
        // FFmpeg.
        ADD_FAILURE() << "no exit";
    } catch (const korvane::StartupExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_TRUE(logs.has("ERROR:Could not find ffmpeg location, please manually set in " +
                         sandbox.config_file().string()));
    EXPECT_TRUE(fs::exists(sandbox.config_file()));  // a first start writes the defaults
    // On Linux the reason goes to the log alone; neither a question nor an error is shown.
    EXPECT_TRUE(dialogs.requests.empty());

    // On Windows the download is offered; declining ends the start.
    dialogs.buttons = {ScriptedDialogService::Button::No};
    // This second load finds the configuration file that the first one wrote, and still ends for
    // lack of the tools.
    EXPECT_THROW(korvane::load_configuration(app, false, Platform::Windows), korvane::StartupExit);
    const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "FFmpeg not found!");
    EXPECT_EQ(asked[0].text, "<h2>FFmpeg not found!</h2> <br> Automatically download FFmpeg?");
}

TEST_F(Startup, AcceptedDownloadLoadsAgainWithTheNewTools) {
    kvtest::LoopbackSite site;
    const std::string build = "ffmpeg-N-1-g1-win64-gpl";
    const std::string tool = "#!/bin/sh\nexit 0\n" + std::string(2000, '#');
    const std::string archive = kvtest::zip_of({{build + "/bin/ffmpeg.exe", tool}, {build + "/bin/ffprobe.exe", tool}}, 0755);
    site.body("/build.zip", archive);
    // The listing names one asset, and its size is taken from the archive itself so that the
    // listing and the download agree.
    site.body("/latest", korvane::ordered_json{{"assets",
                                                {{{"name", build + ".zip"},
                                                  {"browser_download_url", site.url("/build.zip")},
                                                  {"size", archive.size()}}}}}
                             .dump());
    const fs::path ffmpeg_folder = sandbox.root() / "no-ffmpeg-folder";  // where the sandbox's lookup looks
    korvane::TaskArguments job;
    // Points the download at the loopback site and at the sandbox, so that accepting the offer
    // fetches nothing from outside.
    job.set("job", korvane::downloads::FfmpegDownload{.release_url = site.url("/latest"),
                                                      .ffmpeg_folder = ffmpeg_folder,
                                                      .platform = Platform::Windows});
    dialogs.buttons = {ScriptedDialogService::Button::Yes};
    korvane::load_configuration(app, false, Platform::Windows, job);
    // The archive holds build/bin/ffmpeg.exe, but the tool ends up in bin directly under the
    // FFmpeg folder: the archive's top folder is dropped.
    EXPECT_EQ(app.korvane.config->ffmpeg, ffmpeg_folder / "bin/ffmpeg.exe");
    EXPECT_EQ(app.korvane.config->ffprobe, ffmpeg_folder / "bin/ffprobe.exe");
    EXPECT_TRUE(messages(dialogs).empty());
}

// Started from a menu, the window process has no console: the reason is
// shown in a dialog, naming the file and what is wrong, before the process ends.
TEST_F(Startup, AnUnreadableConfigurationIsRefusedWithItsReasonShown) {
    using namespace std::string_literals;
    const std::string path = sandbox.config_file().string();
    const std::pair<std::string, std::string> cases[] = {
        {"theme: dark\nlanguage: eng\n", "Corrupt config file. Please fix or remove " + path},
        {"version: 5.8.2\ntheme: [dark\n", path + ": Invalid YAML: "},
        {"version: 5.8.2\ntheme: da\0zrk\n"s,
         path + ": The text holds a control character (byte 0x00) at line 2, column 10, which YAML does not allow"},
    };
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(reason);
        kvtest::write_file(sandbox.config_file(), content);
        kvtest::LogCapture logs;
        // The dialog service lives through all cases, so the previous case's error must go or the
        // count below would be 2.
        dialogs.requests.clear();
        EXPECT_THROW(korvane::load_configuration(app, false, Platform::Linux), korvane::StartupExit);
        EXPECT_TRUE(logs.has_prefix("ERROR:Could not load config file!"));
        const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, "Could not load config file!");
        // rfind from position 0 is a test for the beginning: the parser's own words after "Invalid
        // YAML: " are left open.
        EXPECT_EQ(errors[0].details.rfind(reason, 0), 0u) << errors[0].details;
        EXPECT_EQ(kvtest::read_file(sandbox.config_file()), content);
    }
}

TEST_F(Startup, ReleaseCheckDialogs) {
    kvtest::LoopbackSite site;
    auto listing = [](const std::string& tag, bool assets) {
        korvane::ordered_json r = {{"tag_name", tag}, {"html_url", "https://r.example/" + tag}};
        if (assets)
            r["assets"] = {{{"name", "k-installer.exe"}, {"browser_download_url", "https://d.example/i.exe"}},
                           {{"name", "k-win64.zip"}, {"browser_download_url", "https://d.example/p.zip"}}};
        // array() states that a list of one release is meant; bare braces around a single JSON
        // value can be taken as a copy of that value.
        return korvane::ordered_json::array({r}).dump();
    };
    // The current version is given as 5.8.2 throughout, so the first listing is newer, the second
    // equal and the third cannot be read.
    site.body("/newer", listing("9.1.0", true));
    site.body("/same", listing("5.8.2", true));
    site.status("/broken", 500);
    app.korvane.config->theme = "dark";
    // Clears the recorded requests first, so each result holds the messages of its own call alone.
    auto check = [&](const std::string& path, bool asked, Platform p) {
        dialogs.requests.clear();
        korvane::latest_korvane(app, asked,
                                {.listing_url = site.url(path),
                                 .platform = p,
                                 .windows_description = "Windows-10-10.0.19041-SP0",
                                 .current_version = "5.8.2"});
        return messages(dialogs);
    };
    const std::string style = " style=\"color: #afccd5\" ";
    auto windows = check("/newer", false, Platform::Windows);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], "There is a newer version of Korvane available! <br><br> <a href=\"https://d.example/i.exe\"" +
                              style + ">Download Korvane installer 9.1.0</a><br><br><a href=\"https://d.example/p.zip\"" +
                              style + ">Download Korvane portable 9.1.0</a><br><br> <br>");
    EXPECT_EQ(dialogs.of_kind<korvane::InformationRequest>()[0].title, "New Version");
    // The same listing with its assets, yet on Linux the link leads to the release page and not to
    // a download.
    EXPECT_EQ(check("/newer", false, Platform::Linux),
              (std::vector<std::string>{"There is a newer version of Korvane available! <br><br> <a "
                                        "href=\"https://r.example/9.1.0\"" +
                                        style + ">View Korvane 9.1.0</a> <br>"}));
    // Being up to date, like a failed request further down, is told only when the user asked; an
    // automatic check stays silent.
    EXPECT_TRUE(check("/same", false, Platform::Linux).empty());
    EXPECT_EQ(check("/same", true, Platform::Linux),
              (std::vector<std::string>{"You are using the latest version of Korvane <br>"}));
    EXPECT_TRUE(check("/broken", false, Platform::Linux).empty());
    EXPECT_EQ(check("/broken", true, Platform::Linux),
              (std::vector<std::string>{"Could not connect to github to check for newer versions"}));

    // The build's listing is the application's page; without one nothing is asked or shown, even from the menu.
    kvtest::ScopedPages pages(korvane::addresses::project_pages());
    for (const bool asked : {false, true}) {
        dialogs.requests.clear();
        korvane::addresses::project_pages().releases = site.url("/newer");
        // No listing address is passed, so the one set in the project pages just before is used.
        korvane::latest_korvane(app, asked, {.platform = Platform::Linux, .current_version = "5.8.2"});
        EXPECT_EQ(messages(dialogs).size(), 1u);
        dialogs.requests.clear();
        korvane::addresses::project_pages().releases.clear();
        korvane::latest_korvane(app, asked, {.platform = Platform::Linux, .current_version = "5.8.2"});
        EXPECT_TRUE(dialogs.requests.empty());
    }
    // Two requests come from the checks on Windows and Linux and two from the loop, one for each
    // value of asked. The calls with a cleared address add none.
    EXPECT_EQ(site.requests("/newer"), 4);
}

TEST_F(Startup, FoldersAndGuiLog) {
    app.korvane.data_path = sandbox.root() / "data/Korvane";
    app.korvane.log_path = app.korvane.data_path / "logs";
    korvane::init_korvane_directories(app);
    korvane::init_korvane_directories(app);  // existing folders are fine
    EXPECT_TRUE(fs::is_directory(app.korvane.log_path));

    auto& gui_log = tarvik::logging::get_logger("korvane");
    // The logger is shared by the whole process. Its handlers are kept and put back before the
    // file is read, so that later tests do not write into this sandbox.
    const auto before = gui_log.handlers();
    korvane::init_logging(app);
    gui_log.debug("into the GUI log");
    gui_log.set_handlers(*before);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(app.korvane.log_path)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    // The time is written with dots because Windows does not allow colons in file names.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(vane_gui_\d{4}-\d\d-\d\dT\d\d\.\d\d\.\d\d\.log)")));
    // The spaces belong to the check: the logger's name and the level are padded to columns.
    EXPECT_NE(kvtest::read_file(files[0]).find(" - korvane       DEBUG    into the GUI log"), std::string::npos);
}

TEST_F(Startup, MainWindowFrameAndItsEnd) {
    // The fixture's fresh record has no queues of this test's own, so both are made before the
    // window is built on it.
    app.korvane.status_queue = korvane::MessageQueue::create();
    app.korvane.log_queue = korvane::MessageQueue::create();
    app.korvane.config->theme = "rezu";
    korvane::Container window(app);
    EXPECT_EQ(QCoreApplication::applicationName(), "Korvane");
    EXPECT_EQ(window.baseSize(), QSize(1350, 750));
    EXPECT_TRUE(window.styleSheet().startsWith("QAbstractItemView{ background-color: #4b5054; }"));
    EXPECT_EQ(korvane::container_style_sheet("light"), "QWidget{font-size: 14px;}");
    window.show();

    // The worker's "exit" closes the window; log lines are taken off the queue meanwhile.
    app.korvane.log_queue->put(std::string_view("encoder output"));
    app.korvane.status_queue->put({"exit"});
    // No event loop runs in a test, so events are handled by hand in turns of up to 20 ms. After 5
    // seconds the loop gives up, and a window that stayed open fails the check instead of hanging
    // the run.
    QElapsedTimer waited;
    waited.start();
    while (window.isVisible() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(app.korvane.shutting_down);
}

TEST_F(Startup, StartupTasksFillTheStateRecord) {
    // The real FFmpeg of the search path.
    auto config = std::make_shared<korvane::Config>(korvane::ConfigFile().defaults());
    // Replaces the fixture's configuration, which knows no FFmpeg. Without both tools the tasks
    // would have nothing to ask, so the test stops here.
    ASSERT_TRUE(config->ffmpeg && config->ffprobe);
    app.korvane.config = config;
    // Constructing the object is all it takes to run the tasks; the state record is read straight
    // afterwards.
    korvane::ProgressBar run(app, korvane::startup_tasks(), false, true, false, true);
    EXPECT_FALSE(app.korvane.ffmpeg_version.empty());
    EXPECT_FALSE(app.korvane.ffprobe_version.empty());
    EXPECT_FALSE(app.korvane.ffmpeg_config.empty());
    ASSERT_TRUE(app.korvane.audio_encoders);
    EXPECT_NE(std::find(app.korvane.audio_encoders->begin(), app.korvane.audio_encoders->end(), "aac"),
              app.korvane.audio_encoders->end());
    ASSERT_TRUE(app.korvane.encoders);
    EXPECT_EQ(app.korvane.encoders->begin()->first, "HEVC (x265)");
    // Every offered encoder that has its own panel gets it; the others keep the generic one.
    std::size_t offered = 0;
    // Goes through all panels there are, offered or not: one for an encoder that is not on offer
    // must not be registered.
    for (const auto& [name, factory] : korvane::settings_panels()) {
        const bool on_offer = app.korvane.encoders->find(name) != app.korvane.encoders->end();
        offered += on_offer ? 1 : 0;
        EXPECT_EQ(app.panel_factories.find(name) != nullptr, on_offer) << name;
    }
    // Equal counts rule out a factory registered under a name that the loop did not visit.
    EXPECT_EQ(app.panel_factories.size(), offered);
    // If nothing were on offer, the loop and the count would agree at 0; this makes sure that at
    // least one panel is there.
    EXPECT_NE(app.panel_factories.find("HEVC (x265)"), nullptr);
}

/*
 * Tests the main window, Container, from its menu texts to what a close removes from disk. The
 * Frame fixture adds a log folder and a fresh worker queue to a sandboxed scene, and make() builds
 * and shows a window that records links in opened instead of opening them. Dialogs are answered by
 * a script, so a test queues its answers, acts, and then reads the requests. What the window reads
 * while it is built, such as page addresses and the stay-on-top setting, has to be set before
 * that. The window is destroyed before the base fixture takes the scene down.
 */
#include "korvane/widgets/container.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <algorithm>

#include "korvane/app/entry.h"
#include "korvane/downloads/ffmpeg_download.h"
#include "korvane/widgets/windows/about.h"
#include "korvane/widgets/windows/changes.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/windows/profile_details.h"
#include "korvane/widgets/windows/settings.h"
#include "korvane/worker/message_queue.h"
#include "support/loopback_site.h"
#include "support/project_pages.h"
#include "tarvik/file_operations_archive.h"

namespace fs = std::filesystem;
using korvane::CloseQuestion;
using korvane::Container;
using kvtest::MainScene;

namespace {

// The first name is temp_ with 24 hexadecimal digits, the second has 32 of them before its ending.
// A full close takes both for the application's own and removes them.
constexpr const char* app_temp = "temp_0123456789abcdef01234567";
constexpr const char* large_preview = "large_preview_0123456789abcdef0123456789abcdef.tiff";

// The labels of a menu's entries, "-" for a separator.
std::vector<std::string> entries(const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

// Gives the first action whose text matches exactly, or null if there is none. Callers use the
// result unchecked, so the label has to be one that the menu is known to have.
const QAction* entry(const QMenu* menu, const std::string& label) {
    for (const QAction* a : menu->actions())
        if (a->text().toStdString() == label) return a;
    return nullptr;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; once sorted, the names can be compared with a
    // literal list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

class Frame : public MainScene {
protected:
    void SetUp() override {
        // The base comes first because the log folder lies under its sandbox.
        MainScene::SetUp();
        app.korvane.log_path = sandbox.root() / "logs";
        fs::create_directories(app.korvane.log_path);
        // A new queue for each test, so that a request read from it was sent during that test.
        app.korvane.worker_queue = korvane::MessageQueue::create();
    }
    void TearDown() override {
        window.reset();
        MainScene::TearDown();
    }

    // A second call builds the new window before the old one is destroyed, since the assignment
    // comes after the construction; a test that must not have both at once resets window first.
    // The platform decides whether the Help menu offers the FFmpeg download.
    Container& make(tarvik::Platform p = tarvik::Platform::Linux) {
        window = std::make_unique<Container>(app, p);
        // Replaced before the window is shown, so that a test that follows a link starts no
        // browser.
        window->open_url = [this](const std::string& url) { opened.push_back(url); };
        window->show();
        return *window;
    }
    fs::path work() { return config().work_path; }

    // The work folder's application files beside a user's own.
    void fill_work_folder() {
        fs::create_directories(work() / app_temp / "inner");
        // A file two levels down, so that removing the folder has to take its whole content along.
        kvtest::write_file(work() / app_temp / "inner/pass_log_file_0.log", "x");
        kvtest::write_file(work() / "concat_0a1b2c3d.txt", "file '/a.mkv'");
        // It has the same ending as holiday.jpg below, but a full close removes this one and keeps
        // the other: the name decides, not the file type.
        kvtest::write_file(work() / "thumbnail_preview.jpg", "jpeg");
        kvtest::write_file(work() / large_preview, "tiff");
        kvtest::write_file(work() / "holiday.jpg", "mine");
        kvtest::write_file(work() / "result.GIF", "mine");
        kvtest::write_file(work() / "movie.mkv", "mine");
        fs::create_directories(work() / "queue_extras");
        fs::create_directories(work() / "covers");
    }

    std::unique_ptr<Container> window;
    std::vector<std::string> opened;
};

TEST_F(Frame, MenusInTheirOrder) {
    // Each of the three addresses brings one entry into the Help menu. The menu is filled while
    // the window is built, so they are set first.
    kvtest::ScopedPages pages({.releases = "https://k.test/releases", .documentation = "https://k.test/wiki",
                 .issues = "https://k.test/issues"});
    Container& w = make();
    QMenuBar* bar = w.menuBar();
    EXPECT_FALSE(bar->isNativeMenuBar());
    EXPECT_EQ(bar->width(), 360);
    EXPECT_EQ(entries(w.file_menu),
              (std::vector<std::string>{"Load Directory", "-", "Settings", "-", "Stay on Top", "-", "Exit"}));
    EXPECT_EQ(entries(w.profile_menu),
              (std::vector<std::string>{"New Profile", "Current Profile Settings", "Delete Current Profile"}));
    EXPECT_EQ(entries(w.tools_menu), (std::vector<std::string>{"Concatenation Builder"}));
    EXPECT_EQ(entries(w.help_menu),
              (std::vector<std::string>{"Korvane Wiki", "-", "View Changes", "Report Issue", "Open Log Directory",
                                        "Clean Old Logs", "-", "Check for Newer Version of Korvane", "-", "About"}));
    EXPECT_EQ(entry(w.file_menu, "Settings")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(entry(w.file_menu, "Exit")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(entry(w.file_menu, "Exit")->statusTip(), "Exit application");
    EXPECT_EQ(entries(w.tray_menu), (std::vector<std::string>{"Open Korvane", "Minimize to Tray", "Exit"}));
    // No tray offscreen: the icon is left out, the window works without it.
    EXPECT_EQ(w.tray_icon, nullptr);

    // A second window beside the fixture's, built for Windows to show the entry that Linux lacks.
    Container windows(app, tarvik::Platform::Windows);
    const auto help = entries(windows.help_menu);
    EXPECT_EQ(std::count(help.begin(), help.end(), "Download Newest FFmpeg"), 1);
    // The last three entries are the download, a separator and About, hence size - 3.
    EXPECT_EQ(help[help.size() - 3], "Download Newest FFmpeg");
    // TearDown() does not know this local window, so its main part is closed here before it goes
    // out of scope.
    windows.main->close(false, true);
}

TEST_F(Frame, EachMenuShowsItsIconsWhenItOpens) {
    kvtest::ScopedPages pages({.releases = "https://k.test/releases", .documentation = "https://k.test/wiki",
                 .issues = "https://k.test/issues"});
    Container& w = make();
    // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels are
    // compared.
    auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    auto standard = [&](QStyle::StandardPixmap pixmap) { return image(w.style()->standardIcon(pixmap)); };
    for (QMenu* menu : {w.file_menu, w.help_menu}) {
        // popup() returns without waiting for a choice, so the menu can be hidden again at once
        // and its actions read afterwards.
        menu->popup(w.geometry().center());
        menu->hide();
        for (const QAction* a : menu->actions()) {
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
            }
        }
    }
    EXPECT_EQ(image(entry(w.file_menu, "Load Directory")->icon()), standard(QStyle::SP_DirOpenIcon));
    EXPECT_EQ(image(entry(w.file_menu, "Exit")->icon()), standard(QStyle::SP_DialogCancelButton));
    EXPECT_EQ(image(w.stay_on_top_action->icon()), standard(QStyle::SP_DialogNoButton));
    EXPECT_EQ(image(entry(w.help_menu, "Report Issue")->icon()), standard(QStyle::SP_DialogHelpButton));
    EXPECT_EQ(image(entry(w.help_menu, "About")->icon()), standard(QStyle::SP_FileDialogInfoView));
    // This menu was not opened above, so its icon has to be there from the start.
    EXPECT_FALSE(entry(w.tools_menu, "Concatenation Builder")->icon().isNull());
    w.main->close(false, true);
}

TEST_F(Frame, PagesWithoutAnAddressHaveNoMenuEntry) {
    kvtest::ScopedPages pages({});
    Container& w = make();
    // The separators go with the entries they set apart: none is left at the top, where the wiki
    // entry was, and a single one stands before About.
    EXPECT_EQ(entries(w.help_menu), (std::vector<std::string>{"View Changes", "Open Log Directory", "Clean Old Logs",
                                                              "-", "About"}));
    // Asked for anyway, nothing opens.
    w.show_wiki();
    w.open_issues();
    EXPECT_TRUE(opened.empty());

    Container windows(app, tarvik::Platform::Windows);
    // On Windows the download entry alone is enough for a group before About, with a separator on
    // either side.
    EXPECT_EQ(entries(windows.help_menu),
              (std::vector<std::string>{"View Changes", "Open Log Directory", "Clean Old Logs", "-",
                                        "Download Newest FFmpeg", "-", "About"}));
    windows.main->close(false, true);

    // Each page alone brings back its own entry.
    korvane::addresses::project_pages() = {.issues = "https://k.test/issues"};
    // Entries are chosen at construction, so it takes a new window to show the changed addresses.
    // The issue entry returns to its place after View Changes and brings no separator along.
    Container issues(app, tarvik::Platform::Linux);
    EXPECT_EQ(entries(issues.help_menu), (std::vector<std::string>{"View Changes", "Report Issue", "Open Log Directory",
                                                                   "Clean Old Logs", "-", "About"}));
    issues.main->close(false, true);
}

TEST_F(Frame, FullCloseRemovesOnlyTheApplicationsFiles) {
    // The file is written just now; its name is what dates it far back.
    kvtest::write_file(app.korvane.log_path / "vane_gui_2000-01-01T00.00.00.log", "old");
    Container& w = make();
    // A copy taken while the window is open, to look for the folder after the close.
    const fs::path main_folder = w.main->temp_dir;
    ASSERT_TRUE(fs::is_directory(main_folder));
    fill_work_folder();
    // Recovery copies: the saved queue names one cover and one HDR10+ file.
    for (const char* name : {"covers/kept.jpg", "covers/stale.jpg", "queue_extras/kept.json", "queue_extras/stale.json"})
        kvtest::write_file(work() / name, "x");
    // The saved queue decides which recovery copies survive: the metadata path keeps kept.json and
    // the attachment path keeps kept.jpg, while the two stale files are named nowhere in it.
    kvtest::write_file(app.korvane.queue_path,
                       "queue:\n"
                       "  - video_settings:\n"
                       "      video_encoder_settings:\n"
                       "        hdr10plus_metadata: \"" + (work() / "queue_extras/kept.json").string() + "\"\n"
                       "    attachment_tracks:\n"
                       "      - file_path: \"" + (work() / "covers/kept.jpg").string() + "\"\n");

    EXPECT_TRUE(w.close());

    // The temp folder, the concat list and both previews are gone. What is left are the user's
    // three files and the two recovery folders.
    EXPECT_EQ(names_in(work()),
              (std::vector<std::string>{"covers", "holiday.jpg", "movie.mkv", "queue_extras", "result.GIF"}));
    EXPECT_EQ(names_in(work() / "covers"), (std::vector<std::string>{"kept.jpg"}));
    EXPECT_EQ(names_in(work() / "queue_extras"), (std::vector<std::string>{"kept.json"}));
    EXPECT_TRUE(fs::exists(app.korvane.queue_path));
    EXPECT_FALSE(fs::exists(main_folder));
    // Old logs are cleaned at close, silently.
    EXPECT_TRUE(names_in(app.korvane.log_path).empty());
    // No conversion was running, so the close had nothing to ask, and cleaning the logs raised no
    // message either.
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(app.korvane.shutting_down);
}

// The worker gone without a word (its process killed) closes the window at
// once; the queue is free for a new start by then, which may own the shared
// work folder, so only the window's own folder goes: the other folders, the
// lists, the previews and the old logs stay, and nothing is asked.
TEST_F(Frame, AWindowWhoseWorkerIsGoneRemovesOnlyItsOwnFolder) {
    kvtest::write_file(app.korvane.log_path / "vane_gui_2000-01-01T00.00.00.log", "old");
    app.korvane.status_queue = korvane::MessageQueue::create();
    Container& w = make();
    const fs::path main_folder = w.main->temp_dir;
    ASSERT_TRUE(fs::is_directory(main_folder));
    fill_work_folder();
    // The expected remainder is the listing before the close less the window's own folder, so
    // anything else that vanishes or appears fails the comparison.
    auto others = names_in(work());
    std::erase(others, main_folder.filename().string());
    // During a conversion an ordinary close asks what to do; here that question must not come up.
    app.korvane.currently_encoding = true;

    // Closing the writing end is how the window learns that the worker is gone.
    app.korvane.status_queue->close_writer();
    // The window closes from its event handling, so events are run until it has gone, for about
    // five seconds at most. A window that stays open then fails the check below instead of hanging
    // the test.
    QElapsedTimer waited;
    waited.start();
    while (w.isVisible() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.main->is_closed());
    EXPECT_FALSE(fs::exists(main_folder));
    EXPECT_EQ(names_in(work()), others);
    // The listing above does not look inside folders, so the content of this one is checked
    // separately.
    EXPECT_EQ(names_in(work() / app_temp / "inner"), std::vector<std::string>{"pass_log_file_0.log"});
    EXPECT_EQ(names_in(app.korvane.log_path), std::vector<std::string>{"vane_gui_2000-01-01T00.00.00.log"});
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(Frame, CloseDuringAConversionFollowsTheButtonClicked) {
    // Cancelled sends the cancel request and closes with the full cleaning. WindowOnly closes with
    // neither, and KeptOpen leaves the window up and the files in place.
    enum class Outcome { Cancelled, WindowOnly, KeptOpen };
    struct Case {
        const char* name;
        // Called with the dialog in the user's place; the number it returns is the dialog's
        // result.
        std::function<int(QDialog&)> answer;
        Outcome outcome;
    };
    // Makes an answer out of a pointer to one of CloseQuestion's buttons. The cast is to a
    // reference, so another kind of dialog throws std::bad_cast instead of being clicked by
    // mistake.
    auto click = [](QPushButton* CloseQuestion::*button) {
        return [button](QDialog& d) {
            auto& box = dynamic_cast<CloseQuestion&>(d);
            (box.*button)->click();
            return box.result();
        };
    };
    const std::vector<Case> cases = {
        {"Cancel Conversion", click(&CloseQuestion::cancel_conversion), Outcome::Cancelled},
        {"Close GUI Only", click(&CloseQuestion::close_gui_only), Outcome::WindowOnly},
        {"Keep Korvane Open", click(&CloseQuestion::keep_open), Outcome::KeptOpen},
        {"Escape",
         [](QDialog& d) {
             // Dismissing the question without a choice has to count as keeping the window open,
             // so that a stray key neither cancels the conversion nor closes the window.
             d.show();
             QTest::keyClick(&d, Qt::Key_Escape);
             return d.result();
         },
         Outcome::KeptOpen},
        {"the window's close control",
         [](QDialog& d) {
             // QDialog rejects itself on a close just while it is visible, so it is shown first.
             d.show();
             d.close();
             return d.result();
         },
         Outcome::KeptOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests of the case before are dropped, since the check below expects exactly one
        // dialog.
        dialogs.requests.clear();
        dialogs.custom.push_back(c.answer);
        // A close that went through in the case before left this true, and the check for KeptOpen
        // needs it to start as false.
        app.korvane.shutting_down = false;
        Container& w = make();
        // Set once the window is up, so that the close is the step that meets a running
        // conversion.
        app.korvane.currently_encoding = true;
        const fs::path main_folder = w.main->temp_dir;
        fill_work_folder();

        const bool closed = w.close();

        ASSERT_EQ(dialogs.of_kind<korvane::CustomRequest>().size(), 1u);
        EXPECT_EQ(dialogs.of_kind<korvane::CustomRequest>()[0].object_name, "CloseQuestion");
        // The wait ends after 100 milliseconds if nothing was sent. The result is then not the
        // list holding "cancel", which is what the other two outcomes need.
        const auto request = app.korvane.worker_queue->get(std::chrono::milliseconds(100));
        EXPECT_EQ(request.is_list() && request.list == std::vector<std::string>{"cancel"},
                  c.outcome == Outcome::Cancelled);
        EXPECT_EQ(closed, c.outcome != Outcome::KeptOpen);
        EXPECT_EQ(w.isVisible(), c.outcome == Outcome::KeptOpen);
        EXPECT_EQ(app.korvane.shutting_down, c.outcome != Outcome::KeptOpen);
        // Only the full close cleans the work folder; the window alone leaves the running command's files.
        EXPECT_EQ(fs::exists(work() / app_temp), c.outcome != Outcome::Cancelled);
        EXPECT_EQ(fs::exists(work() / "concat_0a1b2c3d.txt"), c.outcome != Outcome::Cancelled);
        EXPECT_EQ(fs::exists(work() / large_preview), c.outcome != Outcome::Cancelled);
        // The window's own folder stays with WindowOnly too, unlike after a vanished worker, where
        // it is the one thing removed.
        EXPECT_EQ(fs::exists(main_folder), c.outcome != Outcome::Cancelled);
        EXPECT_TRUE(fs::exists(work() / "holiday.jpg"));
        EXPECT_EQ(w.main->isVisible(), c.outcome == Outcome::KeptOpen);

        // The next case needs a fresh start: no conversion, no window and an empty work folder.
        // The window goes before the folder it works in.
        app.korvane.currently_encoding = false;
        window.reset();
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Frame, DeletingProfiles) {
    korvane::Profile mine;
    // Differs from the standard profile, so that the rotate box tells which of the two is applied:
    // 2 for this one, 0 for the standard profile.
    mine.rotate = 2;
    // Put into the configuration before the window is made, so that the profile box lists it.
    config().profiles["Mine"] = mine;
    config().selected_profile = "UHD HDR10 Film";
    Container& w = make();
    QComboBox* list = w.main->widgets.profile_box;

    // A built-in profile stays.
    w.delete_profile();
    // The refusal comes as an error message, and neither the selection nor the box changes.
    const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "UHD HDR10 Film is a default profile and will not be removed");
    EXPECT_EQ(config().selected_profile, "UHD HDR10 Film");
    EXPECT_EQ(list->count(), 4);

    // A user's profile goes; the standard profile is selected and applied.
    list->setCurrentText("Mine");
    // Choosing in the box selects the profile and applies its values at once. Both are made sure
    // of here, so that the changes checked after the deletion can be put down to it.
    ASSERT_EQ(config().selected_profile, "Mine");
    ASSERT_EQ(w.main->widgets.rotate->currentIndex(), 2);
    w.delete_profile();
    EXPECT_EQ(config().selected_profile, "Standard Profile");
    EXPECT_EQ(config().profiles.count("Mine"), 0u);
    // The saved configuration has to follow the one in memory, or the deleted profile would be
    // selected again when it is next loaded.
    EXPECT_EQ(sandbox.saved()["selected_profile"], "Standard Profile");
    // The saved data may have no profiles entry once the user's last profile is gone, so a missing
    // one is read as an empty object and passes the check as well.
    const auto saved_profiles = sandbox.saved().value("profiles", korvane::ordered_json::object());
    EXPECT_FALSE(saved_profiles.is_object() && saved_profiles.contains("Mine"));
    EXPECT_EQ(list->findText("Mine"), -1);
    EXPECT_EQ(list->currentText(), "Standard Profile");
    EXPECT_EQ(w.main->widgets.rotate->currentIndex(), 0);
    EXPECT_EQ(w.main->widgets.convert_to->currentIndex(), 0);
}

TEST_F(Frame, StayOnTopTwiceRestoresTheWindowAndTheFile) {
    Container& w = make();
    ASSERT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    w.set_stay_top();
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(config().stay_on_top);
    EXPECT_EQ(sandbox.saved()["stay_on_top"], true);
    // Qt hides a window when its flags change, so the window has to be shown again after each
    // switch.
    EXPECT_TRUE(w.isVisible());
    w.set_stay_top();
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(config().stay_on_top);
    EXPECT_EQ(sandbox.saved()["stay_on_top"], false);
    EXPECT_TRUE(w.isVisible());

    // A configuration that asks for it starts on top.
    Container on_top(app);
    // Built while the setting is off, so despite its name this window is not on top; it is the
    // counterpart to the next one.
    EXPECT_FALSE(on_top.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The setting is read at construction: changed between the two windows, it takes effect in the
    // second.
    config().stay_on_top = true;
    Container again(app);
    EXPECT_TRUE(again.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    on_top.main->close(false, true);
    again.main->close(false, true);
}

TEST_F(Frame, ProfileEditorAndLoadDirectoryAskAboutTheVideo) {
    Container& w = make();
    // No video is loaded yet, and a new profile needs one, so this ends in an error message
    // instead of the profile window.
    w.new_profile();
    ASSERT_EQ(dialogs.of_kind<korvane::ErrorRequest>().size(), 1u);
    EXPECT_EQ(dialogs.of_kind<korvane::ErrorRequest>()[0].text, "Please load in a video to configure a new profile");

    load(*w.main, kvtest::h264_clip());
    // The answers are used in order: the first open_many() gets No and the second gets Yes.
    dialogs.buttons = {korvane::ScriptedDialogService::Button::No, korvane::ScriptedDialogService::Button::Yes};
    w.open_many();
    const auto questions = dialogs.of_kind<korvane::QuestionRequest>();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "There is already a video being processed<br>Are you sure you want to discard it?");
    EXPECT_EQ(questions[0].title, "Discard current video");
    // After No the video is still loaded, which is what lets the second call ask again.
    EXPECT_NE(app.korvane.current_video, nullptr);
    w.open_many();
    // After Yes the video is gone from the shared application and from the main part's own
    // input_video, which have to agree.
    EXPECT_EQ(app.korvane.current_video, nullptr);
    EXPECT_FALSE(w.main->input_video);
}

TEST_F(Frame, TheNewProfileButtonOpensTheProfileWindow) {
    Container& w = make();
    load(*w.main, kvtest::h264_clip());
    // A click on a disabled button does nothing, so without this check a missing window below
    // would have no clear cause.
    ASSERT_TRUE(w.main->add_profile->isEnabled());
    QTest::mouseClick(w.main->add_profile, Qt::LeftButton);
    ASSERT_NE(w.profile_window, nullptr);
    EXPECT_TRUE(w.profile_window->isVisible());
    // With a video loaded, the way through the button meets no error message.
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(Frame, ProfileDetailsOfTheStandardProfile) {
    Container& w = make();
    w.show_profile();
    ASSERT_NE(w.profile_details, nullptr);
    const korvane::ProfileDetails& d = *w.profile_details;
    std::vector<std::string> headers;
    for (const auto* h : d.headers) headers.push_back(h->text().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"Profile: Standard Profile", "Encoder Settings",
                                                 "Advanced Options"}));
    EXPECT_GE(d.minimumWidth(), 780);

    // The columns follow the headers: 0 holds the profile's own values, 1 the encoder's and 2 the
    // advanced options. A line is a pair of label and value, and this gives the label texts in
    // their order.
    auto labels = [&](std::size_t column) {
        std::vector<std::string> out;
        for (const auto& [label, value] : d.lines[column]) out.push_back(label->text().toStdString());
        return out;
    };
    const auto own = labels(0);
    EXPECT_EQ(own.front(), "Auto Crop");
    EXPECT_NE(std::find(own.begin(), own.end(), "Encoder"), own.end());
    // The encoder and the advanced options have columns of their own, so their groups must not
    // turn up here as lines as well; audio entries and the profile version are left out too.
    for (const auto& label : own) {
        EXPECT_FALSE(label.starts_with("Audio")) << label;
        EXPECT_NE(label, "Profile Version");
        EXPECT_NE(label, "Advanced Options");
        EXPECT_NE(label, "X265");
    }
    const auto& encoder = d.lines[1];
    // Looked up by its label, so that the test does not depend on the order of the encoder's
    // lines.
    auto name = std::find_if(encoder.begin(), encoder.end(), [](const auto& l) { return l.first->text() == "Name"; });
    ASSERT_NE(name, encoder.end());
    EXPECT_EQ(name->second->text(), "HEVC (x265)");
    EXPECT_LE(name->second->maximumWidth(), 150);
    const auto advanced = labels(2);
    EXPECT_EQ(advanced.front(), "video_speed");
    for (const auto& label : advanced) EXPECT_FALSE(label.ends_with("_index")) << label;
}

TEST_F(Frame, WindowsAndPagesOfTheMenus) {
    kvtest::ScopedPages pages({.documentation = "https://k.test/wiki", .issues = "https://k.test/issues"});
    Container& w = make();
    w.show_changes();
    // Kept as a plain pointer for the comparison below: showing the changes again has to bring
    // back the same window. Closing it must therefore hide it and not delete it.
    korvane::Changes* first = w.changes.get();
    ASSERT_NE(first, nullptr);
    first->close();
    w.show_changes();
    EXPECT_EQ(w.changes.get(), first);
    EXPECT_TRUE(first->isVisible());

    w.show_about();
    EXPECT_TRUE(w.about && w.about->isVisible());
    w.show_setting();
    EXPECT_TRUE(w.setting && w.setting->isVisible());

    w.show_wiki();
    w.open_issues();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://k.test/wiki", "https://k.test/issues"}));
}

TEST_F(Frame, LogCleaningFailureShowsItsDialogFromTheMenuOnly) {
    // A log "folder" that is a file cannot be walked.
    fs::remove_all(app.korvane.log_path);
    kvtest::write_file(app.korvane.log_path, "not a folder");
    Container& w = make();
    // The argument makes the failure visible in a dialog; the close further down meets the same
    // failure without one.
    w.clean_old_logs(true);
    const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Could not compress old logs");
    EXPECT_FALSE(errors[0].detailed_text.empty());
    EXPECT_EQ(w.pb, nullptr);

    // Emptied so that the last check sees nothing but what the close itself asked for.
    dialogs.requests.clear();
    // Logs that cannot be cleaned must not hold up the close.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(Frame, FfmpegDownloadFromTheMenuSetsTheToolPaths) {
    kvtest::TempDir dir{"kvframedl"};
    const std::string build = "ffmpeg-N-1-g1-win64-gpl";
    for (const char* tool : {"ffmpeg.exe", "ffprobe.exe"})
        kvtest::write_file(dir / "src" / build / "bin" / tool, std::string(3000, 'x'));
    // The path is given relative to base, so the archive has the build folder as its top level.
    // The download has to drop that level: bin/ffmpeg.exe inside the build folder ends up as
    // bin/ffmpeg.exe directly under the FFmpeg folder.
    tarvik::archive(std::vector<fs::path>{build}, {.name = dir / "build.zip", .base = dir / "src", .store = true});
    const std::string archive = kvtest::read_file(dir / "build.zip");
    kvtest::LoopbackSite site;
    site.body("/build.zip", archive);
    // A release description with one asset that points back to the local site, so that the
    // download stays on this machine. The size is taken from the archive itself and so agrees with
    // what is served.
    korvane::ordered_json asset = korvane::ordered_json::object();
    asset["name"] = build + ".zip";
    asset["browser_download_url"] = site.url("/build.zip");
    asset["size"] = archive.size();
    korvane::ordered_json release = korvane::ordered_json::object();
    release["tag_name"] = "latest";
    release["assets"] = korvane::ordered_json::array({asset});
    site.body("/latest", release.dump());
    site.status("/missing", 404);
    const fs::path folder = dir / "FFmpeg";
    // The same job with another release address: /missing answers 404 and fails, /latest goes
    // through. The platform is given outright, so that the job does not depend on the system the
    // test runs on.
    auto job = [&](const std::string& path) {
        return korvane::TaskArguments{{"job", korvane::downloads::FfmpegDownload{.release_url = site.url(path),
                                                                                 .ffmpeg_folder = folder,
                                                                                 .platform = tarvik::Platform::Windows}}};
    };
    Container& w = make(tarvik::Platform::Windows);
    // Remembered to show that a failed download leaves the configured path as it was.
    const auto before = config().ffmpeg;

    w.download_ffmpeg(job("/missing"));
    const auto failed = dialogs.of_kind<korvane::InformationRequest>();
    ASSERT_FALSE(failed.empty());
    // The last message is the one that counts, as others may come before it. The reason after the
    // colon can vary, so just the beginning is compared.
    EXPECT_TRUE(failed.back().text.starts_with("Could not download the newest FFmpeg: ")) << failed.back().text;
    EXPECT_EQ(config().ffmpeg, before);

    w.download_ffmpeg(job("/latest"));
    // Both paths are read right after the call, so download_ffmpeg() must return when the job is
    // done and not when it has merely started.
    EXPECT_EQ(config().ffmpeg, folder / "bin/ffmpeg.exe");
    EXPECT_EQ(config().ffprobe, folder / "bin/ffprobe.exe");
    EXPECT_EQ(w.pb, nullptr);
}

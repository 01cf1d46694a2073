/*
 * Opens the settings window on a configuration in a temporary folder, edits its widgets, presses
 * Save or Cancel and compares three results: the configuration in memory, the saved file and the
 * dialogs raised. Save checks the FFmpeg path, then the FFprobe path, and a refusal stops it there
 * with the window still open; a bad work folder only reports an error and the rest is saved.
 * Changes that need a new start raise the restart notice through the same error dialog, so the
 * tests tell it apart by its text. Each window runs on the configuration that SetUp() puts into
 * the shared application object.
 */
#include "korvane/widgets/windows/settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/dialog_service.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;
using korvane::ErrorRequest;
using korvane::FileRequest;
using korvane::ScriptedDialogService;
using korvane::Settings;

namespace {

// The notice arrives as an ordinary error request, so restart_asked() has to compare the whole
// text, and a test that expects no errors also rules out this notice.
constexpr std::string_view restart_notice = "Please restart Korvane to apply settings";

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object is shared between tests, so its state is replaced here to keep
        // one test's edits out of the next.
        app.korvane = korvane::Korvane();
        app.config_file = sandbox.file();
        app.korvane.config = std::make_shared<korvane::Config>(sandbox.config());
        // Saving can change the level of this shared logger, so TearDown() puts the old one back.
        old_level_ = log.level();
    }
    void TearDown() override {
        // The shared application must not keep pointing at this test's sandbox file once the
        // sandbox is gone.
        app.config_file = korvane::ConfigFile();
        log.set_level(old_level_);
    }

    korvane::Config& config() { return *app.korvane.config; }

    std::unique_ptr<Settings> open() {
        // The callback counts completed saves. It holds a pointer to the fixture, so the window
        // must not outlive the test.
        auto window = std::make_unique<Settings>(app, [this] { ++updates; });
        window->show();
        return window;
    }
    // Opens the window, lets `edit` change it, and presses Save.
    std::unique_ptr<Settings> save_with(const std::function<void(Settings&)>& edit = {}) {
        auto window = open();
        // With no edit given, Save is pressed on the window exactly as it opened.
        if (edit) edit(*window);
        // click() runs the handler before it returns, so the results can be read straight away.
        // The window is handed back, even if hidden, for tests that look at it.
        window->save_button->click();
        return window;
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : dialogs.of_kind<ErrorRequest>()) out.push_back(r.text);
        return out;
    }
    // Searches all the errors, because the notice can follow another one, such as a failed work
    // folder.
    bool restart_asked() const {
        for (const auto& e : errors())
            if (e == restart_notice) return true;
        return false;
    }
    // SetUp() fills the configuration in memory only, so the file exists only after a save got as
    // far as writing it.
    bool file_written() const { return fs::exists(sandbox.config_file()); }

    korvane::KorvaneApp& app = kvtest::korvane_app();
    kvtest::ConfigSandbox sandbox;
    // Declared before `use`, which refers to it: members are destroyed in reverse, so the scope
    // ends while the service still exists.
    ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};
    tarvik::logging::Logger& log = tarvik::logging::get_logger("korvane");
    int updates = 0;

private:
    int old_level_ = 0;
};

void set_text(QLineEdit* field, const std::string& text) { field->setText(QString::fromStdString(text)); }
std::string text_of(const QComboBox* combo) { return combo->currentText().toStdString(); }

}  // namespace

// ---- the language row -----------------------------------------------------------------------------------

TEST_F(SettingsWindow, EveryOfferedLanguageCodeOpensAsItsNameAndSavesBackUnchanged) {
    const std::map<std::string, std::string> names = {
        {"eng", "English"},   {"chs", "Chinese (Simplified)"}, {"ita", "Italian"}, {"fra", "French"},
        {"spa", "Spanish"},   {"deu", "German"},               {"jpn", "Japanese"}, {"rus", "Russian"},
        {"por", "Portuguese"}, {"swe", "Swedish"},             {"pol", "Polish"},   {"ron", "Romanian"},
        {"ukr", "Ukrainian"}, {"kor", "Korean"}};
    // Equal sizes plus the at() lookup below tie the two lists together: a newly offered code
    // without a name here fails the test.
    ASSERT_EQ(names.size(), korvane::supported_languages.size());
    for (auto code : korvane::supported_languages) {
        SCOPED_TRACE(code);
        config().language = std::string(code);
        // Clears the previous round's requests, so a notice is blamed on the right code.
        dialogs.requests.clear();
        auto window = save_with();
        EXPECT_EQ(text_of(window->language_combo), names.at(std::string(code)));
        EXPECT_EQ(config().language, code);
        // Opening and saving must give back the same code; a different code for the same language
        // would count as a change and ask for a restart.
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(sandbox.saved()["language"], std::string(code));
    }
}

// A code that is known but not offered, or isn't a language, falls back to English and logs an
// error. Another code or a plain name for an offered language is recognised without one.
TEST_F(SettingsWindow, StoredLanguagesOutsideTheListOpenAsExpected) {
    struct Case {
        std::string stored;
        std::string shown;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"zho", "Chinese (Simplified)", false},
        {"nld", "English", true},  // a real language that is not offered
        {"xq9", "English", true},  // no language at all
        {"French", "French", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new capture in each round keeps an earlier round's messages out of the check.
        kvtest::LogCapture capture;
        config().language = c.stored;
        auto window = open();
        EXPECT_EQ(text_of(window->language_combo), c.shown);
        const bool logged = capture.has_prefix("ERROR:Could not find language for " + c.stored);
        EXPECT_EQ(logged, c.logged);
    }
}

TEST_F(SettingsWindow, ChineseStoredAsZhoIsSavedAsChsAndAsksForARestart) {
    config().language = "zho";
    // Nothing is edited. The box shows simplified Chinese for "zho" but stores "chs", and that
    // difference alone makes the notice appear.
    save_with();
    EXPECT_EQ(config().language, "chs");
    EXPECT_TRUE(restart_asked());
}

TEST_F(SettingsWindow, ChoosingAnotherLanguageStoresItsCodeAndAsksForARestart) {
    auto window = save_with([](Settings& w) { w.language_combo->setCurrentText("German"); });
    EXPECT_EQ(config().language, "deu");
    EXPECT_EQ(sandbox.saved()["language"], "deu");
    EXPECT_TRUE(restart_asked());
    EXPECT_FALSE(window->isVisible());
}

// ---- the FFmpeg and FFprobe rows ------------------------------------------------------------------------

TEST_F(SettingsWindow, ABareProgramNameIsTakenFromTheSearchPath) {
    // A second ffmpeg outside the search path is stored first, so the bare name has to lead to a
    // different file for the test to pass.
    const fs::path other = sandbox.tool("ffmpeg", sandbox.root());
    config().ffmpeg = other;
    auto window = save_with([](Settings& w) { set_text(w.ffmpeg_path, "ffmpeg"); });
    // The full path that was found is stored, not the name as typed, so later runs don't depend on
    // the search path.
    EXPECT_EQ(config().ffmpeg, sandbox.bin() / "ffmpeg");
    EXPECT_EQ(sandbox.saved()["ffmpeg"], (sandbox.bin() / "ffmpeg").string());
    EXPECT_EQ(errors(), std::vector<std::string>{std::string(restart_notice)});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsWindow, ARefusedToolPathStopsTheSaveAndKeepsTheWindowOpen) {
    kvtest::TempDir dir;
    const std::string missing = (dir.path() / "no-such-ffmpeg").string();
    const std::string folder = dir.path().string();
    struct Case {
        std::string label;
        // A pointer to a member lets one loop type into either field.
        QLineEdit* Settings::*field;
        std::string typed;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"missing ffmpeg", &Settings::ffmpeg_path, missing, "No FFmpeg instance found at " + missing + ", not updated"},
        {"unknown program", &Settings::ffmpeg_path, "no-such-tool", "No FFmpeg instance found at no-such-tool, not updated"},
        {"empty ffmpeg", &Settings::ffmpeg_path, "", "No FFmpeg instance found at , not updated"},
        {"ffmpeg folder", &Settings::ffmpeg_path, folder, folder + " is not a file"},
        {"missing ffprobe", &Settings::ffprobe_path, missing, "No FFprobe instance found at " + missing + ", not updated"},
        {"ffprobe folder", &Settings::ffprobe_path, folder, folder + " is not a file"},
    };
    const auto before = config().ffmpeg;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.requests.clear();
        auto window = save_with([&](Settings& w) {
            set_text(w.*c.field, c.typed);
            // A second edit that would be valid on its own: if Save went on after the refused
            // path, the language would become "deu".
            w.language_combo->setCurrentText("German");
        });
        EXPECT_EQ(errors(), std::vector<std::string>{c.shown});
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(config().language, "eng");  // nothing after the check ran
        // The refused text must not replace the working tool, even in memory.
        EXPECT_EQ(config().ffmpeg, before);
        // This holds in every round because none of the cases gets as far as writing the file.
        EXPECT_FALSE(file_written());
        EXPECT_EQ(updates, 0);
    }
}

// FFmpeg is checked and stored before FFprobe is looked at, and a later refusal doesn't undo it.
// Nothing reaches the disk, so the old path is back after a restart.
TEST_F(SettingsWindow, AnFFmpegPathAcceptedBeforeARefusedFFprobeStaysInMemoryOnly) {
    const fs::path other = sandbox.tool("ffmpeg-other");
    auto window = save_with([&](Settings& w) {
        set_text(w.ffmpeg_path, other.string());
        set_text(w.ffprobe_path, "/nowhere/ffprobe");
    });
    EXPECT_EQ(config().ffmpeg, other);
    EXPECT_FALSE(file_written());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsWindow, ANewFFprobeAloneNeedsNoRestart) {
    const fs::path other = sandbox.tool("ffprobe-other");
    save_with([&](Settings& w) { set_text(w.ffprobe_path, other.string()); });
    EXPECT_EQ(config().ffprobe, other);
    EXPECT_EQ(sandbox.saved()["ffprobe"], other.string());
    // Unlike a changed FFmpeg path, a new FFprobe path takes effect without the notice.
    EXPECT_TRUE(errors().empty());
}

// ---- the other rows -------------------------------------------------------------------------------------

TEST_F(SettingsWindow, SavingWithoutAChangeWritesTheFileAndClosesWithoutANotice) {
    auto window = save_with();
    // Looks at requests of every kind, so a question or a file dialog would fail the test too.
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(file_written());
    // The callback runs once for each finished save, whereas the refused paths above leave the
    // count at 0.
    EXPECT_EQ(updates, 1);
}

TEST_F(SettingsWindow, CancelDiscardsTheEdits) {
    auto window = open();
    window->language_combo->setCurrentText("German");
    window->cancel_button->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(config().language, "eng");
    // Cancel must not write the file even with unchanged values, since its mere existence would
    // look like a save.
    EXPECT_FALSE(file_written());
}

TEST_F(SettingsWindow, ToolRowsStoreAPathOrNothingAndAChangeAsksForARestart) {
    struct Case {
        std::string label;
        // The setting and its text field are both given as member pointers, so each case is one
        // row of data. An empty optional means the tool isn't set.
        std::optional<fs::path> korvane::Config::*member;
        QLineEdit* Settings::*field;
        std::optional<fs::path> before;
        std::string typed;
        std::optional<fs::path> after;
        bool restart;
    };
    const std::vector<Case> cases = {
        {"nvencc cleared", &korvane::Config::nvencc, &Settings::nvencc_path, "/opt/NVEncC64", "", std::nullopt, true},
        {"nvencc unchanged", &korvane::Config::nvencc, &Settings::nvencc_path, "/opt/NVEncC64", "/opt/NVEncC64",
         "/opt/NVEncC64", false},
        {"vceencc set", &korvane::Config::vceencc, &Settings::vceenc_path, std::nullopt, "/opt/VCEEncC", "/opt/VCEEncC",
         true},
        {"qsvencc moved", &korvane::Config::qsvencc, &Settings::qsvenc_path, "/a/QSVEncC", "/b/QSVEncC", "/b/QSVEncC",
         true},
        {"hdr10+ blank stays blank", &korvane::Config::hdr10plus_parser, &Settings::hdr10_parser_path, std::nullopt,
         "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.requests.clear();
        // The dot binds tighter than the member pointer operator, so this reads c.member first and
        // then applies it to the configuration.
        config().*c.member = c.before;
        auto window = open();
        // An unset tool appears as an empty field, and an empty field is stored as unset again. A
        // path object with no text would not equal the empty optional.
        EXPECT_EQ((window.get()->*c.field)->text().toStdString(), c.before ? c.before->string() : "");
        set_text(window.get()->*c.field, c.typed);
        window->save_button->click();
        EXPECT_EQ(config().*c.member, c.after);
        // The notice depends on whether the value differs from before: clearing a path counts as a
        // change, while retyping the same path or leaving a blank field blank does not.
        EXPECT_EQ(restart_asked(), c.restart);
    }
}

namespace {

// The browse button in a path field's row.
QPushButton* browse_of(QWidget& window, QLineEdit* field) {
    for (auto* grid : window.findChildren<QGridLayout*>()) {
        // indexOf() gives -1 when this grid doesn't hold the field directly, which rules out the
        // other grids in the window.
        const int at = grid->indexOf(field);
        if (at < 0) continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        // The button is expected one column to the right of the field. An empty cell falls through
        // to the null at the end, and a widget of another type gives null from the cast, so
        // callers assert the result.
        if (QLayoutItem* item = grid->itemAtPosition(row, column + 1))
            return qobject_cast<QPushButton*>(item->widget());
    }
    return nullptr;
}

}  // namespace

// Each tick switches its folder field, and the field's browse button with it.
TEST_F(SettingsWindow, DefaultFoldersFollowTheirTicksAndTheTicksSwitchTheFields) {
    auto window = open();
    QPushButton* browse_output = browse_of(*window, window->output_path);
    QPushButton* browse_source = browse_of(*window, window->source_path);
    ASSERT_NE(browse_output, nullptr);
    ASSERT_NE(browse_source, nullptr);
    // With no folder stored, both rows open ticked, and a ticked row locks its field and its
    // button.
    EXPECT_TRUE(window->default_output_dir->isChecked());
    EXPECT_FALSE(window->output_path->isEnabled());
    EXPECT_FALSE(browse_output->isEnabled());
    EXPECT_TRUE(window->default_source_dir->isChecked());
    EXPECT_FALSE(window->source_path->isEnabled());
    EXPECT_FALSE(browse_source->isEnabled());
    // click() toggles the tick just as a user would, so the handler that switches the field runs
    // as well.
    window->default_output_dir->click();
    EXPECT_TRUE(window->output_path->isEnabled());
    EXPECT_TRUE(browse_output->isEnabled());
    window->default_output_dir->click();
    EXPECT_FALSE(window->output_path->isEnabled());
    EXPECT_FALSE(browse_output->isEnabled());
    window->default_source_dir->click();
    EXPECT_TRUE(window->source_path->isEnabled());
    EXPECT_TRUE(browse_source->isEnabled());

    // Ticked with a path in the field: no output folder. Unticked: the path.
    set_text(window->output_path, "/videos/out");
    set_text(window->source_path, "/videos/in");
    window->save_button->click();
    EXPECT_EQ(config().output_directory, korvane::PathOrFalse(false));
    EXPECT_EQ(config().source_directory, korvane::PathOrFalse(fs::path("/videos/in")));

    // A new window reads the saved values. A stored source folder opens with its tick cleared and
    // the path in the field.
    window = open();
    EXPECT_EQ(window->source_path->text().toStdString(), "/videos/in");
    EXPECT_FALSE(window->default_source_dir->isChecked());
    window->default_output_dir->click();
    set_text(window->output_path, "/videos/out");
    // With the tick cleared but no text in the field, false is stored and not an empty path.
    set_text(window->source_path, "");
    window->save_button->click();
    EXPECT_EQ(config().output_directory, korvane::PathOrFalse(fs::path("/videos/out")));
    EXPECT_EQ(config().source_directory, korvane::PathOrFalse(false));
}

TEST_F(SettingsWindow, DropDownsAndSwitchesAreStored) {
    config().crop_detect_points = 12;
    config().logging_level = 20;
    auto window = open();
    // A stored 12 opens as the entry 10.
    EXPECT_EQ(text_of(window->crop_detect_points), "10");
    // Levels are stored as numbers and shown as names: 20 is Info, and choosing Warning stores 30.
    EXPECT_EQ(text_of(window->logger_level), "Info");
    EXPECT_EQ(text_of(window->theme), "rezu");
    EXPECT_EQ(text_of(window->ui_scale), "100%");

    window->crop_detect_points->setCurrentText("25");
    window->logger_level->setCurrentText("Warning");
    window->use_sane_audio->setChecked(false);
    window->disable_version_check->setChecked(true);
    window->sticky_tabs->setChecked(true);
    window->clean_old_logs->setChecked(false);
    window->disable_end_message->setChecked(true);
    window->save_button->click();

    EXPECT_EQ(config().crop_detect_points, 25);
    EXPECT_EQ(config().logging_level, 30);
    // The level also reaches the running logger, so this change needs no restart.
    EXPECT_EQ(log.level(), 30);
    EXPECT_FALSE(config().use_sane_audio);
    EXPECT_TRUE(config().disable_version_check);
    EXPECT_TRUE(config().sticky_tabs);
    EXPECT_FALSE(config().clean_old_logs);
    // The widget and the setting have different names for the same switch.
    EXPECT_TRUE(config().disable_complete_message);
    EXPECT_FALSE(restart_asked());
    const auto saved = sandbox.saved();
    EXPECT_EQ(saved["crop_detect_points"], 25);
    EXPECT_EQ(saved["logging_level"], 30);
    EXPECT_EQ(saved["sticky_tabs"], true);
}

TEST_F(SettingsWindow, ThemeAndScaleChangesAskForARestart) {
    save_with([](Settings& w) { w.ui_scale->setCurrentText("Disable Scaling"); });
    // This entry is stored as the text "0", not as its label.
    EXPECT_EQ(config().ui_scale, "0");
    EXPECT_EQ(sandbox.saved()["ui_scale"], "0");
    EXPECT_TRUE(restart_asked());

    // Without this, the notice from the scale change would satisfy the check for the theme change.
    dialogs.requests.clear();
    save_with([](Settings& w) { w.theme->setCurrentText("dark"); });
    EXPECT_EQ(config().theme, "dark");
    EXPECT_TRUE(restart_asked());
}

// Opening the window on a value it has no entry for must not change it. If the box fell back to
// another entry, a save without edits would overwrite the value and ask for a restart.
TEST_F(SettingsWindow, StoredValuesTheWindowDoesNotOfferAreShownAndKept) {
    config().ui_scale = "1.2";
    config().theme = "onyx";
    config().logging_level = 15;
    auto window = save_with();
    EXPECT_EQ(text_of(window->ui_scale), "1.2");
    EXPECT_EQ(text_of(window->theme), "onyx");
    // A level without a name is shown as its number, and 15 is stored again.
    EXPECT_EQ(text_of(window->logger_level), "15");
    EXPECT_EQ(config().ui_scale, "1.2");
    EXPECT_EQ(config().theme, "onyx");
    EXPECT_EQ(config().logging_level, 15);
    EXPECT_FALSE(restart_asked());

    // The same scale written as another number is its entry, and stays as written.
    config().ui_scale = "1.50";
    window = save_with();
    EXPECT_EQ(text_of(window->ui_scale), "150%");
    EXPECT_EQ(config().ui_scale, "1.50");
}

TEST_F(SettingsWindow, TheWorkFolderIsCreatedOrTheOldOneKept) {
    // Three levels are missing, so creating just the last folder would fail.
    const fs::path nested = sandbox.root() / "new" / "work" / "folder";
    save_with([&](Settings& w) { set_text(w.work_dir, nested.string()); });
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(config().work_path, nested);

    // A file where the folder should be: the error, the old folder, and the save goes on.
    const fs::path blocked = sandbox.root() / "a-file";
    // A plain file can't contain a folder, so creating "work" below it fails whatever the
    // permissions are.
    kvtest::write_file(blocked, "x");
    auto window = save_with([&](Settings& w) {
        set_text(w.work_dir, (blocked / "work").string());
        // The language change shows that the save goes on after the failed folder, unlike after a
        // refused tool path.
        w.language_combo->setCurrentText("Polish");
    });
    // The folder error is raised first; the restart notice for the new language may follow it.
    EXPECT_EQ(errors().front(), "Could not create / access work directory \"" + (blocked / "work").string() + "\"");
    EXPECT_EQ(config().work_path, nested);
    EXPECT_EQ(config().language, "pol");
    // The file keeps the last good folder, so the next start doesn't meet the unusable path.
    EXPECT_EQ(sandbox.saved()["work_path"], nested.string());
    EXPECT_FALSE(window->isVisible());
}

// ---- the path buttons -----------------------------------------------------------------------------------

TEST_F(SettingsWindow, PathButtonsStartAtTheFieldsFolderAndFillTheField) {
    kvtest::TempDir dir;
    fs::create_directories(dir.path() / "tools");
    // This folder is both the fallback start for a dialog and the base for the relative answer
    // below.
    const fs::path cwd = fs::current_path();
    struct Case {
        std::string label;
        // The handlers are called directly through member pointers, so no button has to be found
        // for each row.
        void (Settings::*select)();
        QLineEdit* Settings::*field;
        std::string current;
        FileRequest::Kind kind;
        std::string caption;
        fs::path start;
    };
    const std::string in_tools = (dir.path() / "tools" / "ffmpeg").string();
    // A tool field starts its dialog in the folder that holds the tool, so tools/ffmpeg opens
    // "tools". The work folder starts in itself, but the output and source folders start one level
    // up. A path whose folder is gone, or an empty field, starts in the current folder.
    const std::vector<Case> cases = {
        {"ffmpeg", &Settings::select_ffmpeg, &Settings::ffmpeg_path, in_tools, FileRequest::Kind::OpenFile,
         "FFmepg location", dir.path() / "tools"},
        {"ffprobe, folder gone", &Settings::select_ffprobe, &Settings::ffprobe_path, "/gone/ffprobe",
         FileRequest::Kind::OpenFile, "FFprobe location", cwd},
        {"nvencc", &Settings::select_nvencc, &Settings::nvencc_path, in_tools, FileRequest::Kind::OpenFile,
         "NVEncC location", dir.path() / "tools"},
        {"vceencc", &Settings::select_vceenc, &Settings::vceenc_path, "", FileRequest::Kind::OpenFile,
         "VCEEncC location", cwd},
        {"qsvencc", &Settings::select_qsvencc, &Settings::qsvenc_path, in_tools, FileRequest::Kind::OpenFile,
         "QSVEncC location", dir.path() / "tools"},
        {"hdr10+", &Settings::select_hdr10_parser, &Settings::hdr10_parser_path, in_tools,
         FileRequest::Kind::OpenFile, "hdr10+ parser", dir.path() / "tools"},
        {"work folder itself", &Settings::select_work_path, &Settings::work_dir, (dir.path() / "tools").string(),
         FileRequest::Kind::ChooseFolder, "Work directory", dir.path() / "tools"},
        {"output", &Settings::select_output_directory, &Settings::output_path, (dir.path() / "tools").string(),
         FileRequest::Kind::ChooseFolder, "Output Directory", dir.path()},
        {"source", &Settings::select_source_directory, &Settings::source_path, (dir.path() / "tools").string(),
         FileRequest::Kind::ChooseFolder, "Source Directory", dir.path()},
    };
    auto window = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QLineEdit* field = window.get()->*c.field;
        set_text(field, c.current);

        dialogs.requests.clear();
        // Exactly one answer is queued: the first call uses it up, and the second finds none,
        // which counts as a cancelled dialog.
        dialogs.paths.push_back({fs::path("chosen")});
        (window.get()->*c.select)();
        const auto asked = dialogs.of_kind<FileRequest>();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, c.kind);
        EXPECT_EQ(asked[0].caption, c.caption);
        EXPECT_EQ(asked[0].dir, c.start);
        // The relative answer is made absolute before it goes into the field, so it doesn't change
        // meaning if the current folder does.
        EXPECT_EQ(field->text().toStdString(), (cwd / "chosen").string());

        // Cancelled: the field stays as it was.
        (window.get()->*c.select)();
        EXPECT_EQ(field->text().toStdString(), (cwd / "chosen").string());
    }
}

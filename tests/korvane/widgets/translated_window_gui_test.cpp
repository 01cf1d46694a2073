// The main window in each interface language other than English: it builds,
// and its menus and tabs show the table's texts for that language.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include <cstdlib>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/frame_windows.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/panels/subtitle_list.h"
#include "korvane/widgets/video_options.h"
#include "korvane/widgets/windows/disposition.h"
#include "korvane/widgets/windows/file_table.h"
#include "korvane/worker/message_queue.h"
#include "support/project_pages.h"

namespace {

// The table's text for `english` in `code`, read straight from the file.
std::string expected(const std::string& english, const std::string& code) {
    // The static makes the first call parse the file and later calls reuse the parsed table.
    static const YAML::Node table = YAML::LoadFile(korvane::data_file("languages.yaml").string());
    // Keys are compared by their exact text, case included. An entry that lacks `code` gives an
    // undefined node, and as<std::string>() throws on it, so a gap in one language fails the case
    // instead of passing as English.
    for (const auto& entry : table)
        if (entry.first.as<std::string>() == english) return entry.second[code].as<std::string>();
    // A text without an entry comes back in English. A comparison with it then passes on an
    // untranslated window too, which is why the cases also check that some texts differ from the
    // English.
    return english;
}

// Separators are left out, so an index counts the entries alone: at(1) of the file menu is the one
// after "Load Directory".
std::vector<std::string> texts(const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out.push_back(a->text().toStdString());
    return out;
}

// Order and length are kept, so comparing a whole menu with the result also catches an added,
// dropped or moved entry.
std::vector<std::string> expected_all(const std::vector<std::string>& english, const std::string& code) {
    std::vector<std::string> out;
    for (const auto& e : english) out.push_back(expected(e, code));
    return out;
}

}  // namespace

class TranslatedWindow : public kvtest::MainScene, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        // Each case runs in a process of its own, and this is before its first lookup.
        ::setenv("KV_LANG", GetParam().c_str(), 1);
        MainScene::SetUp();
        app.korvane.worker_queue = korvane::MessageQueue::create();
        app.korvane.log_path = sandbox.root() / "logs";
    }
};

TEST_P(TranslatedWindow, MenusAndTabsShowTheLanguagesTexts) {
    // A build with its documentation page set shows the wiki entry first.
    kvtest::ScopedPages pages({.documentation = "https://k.test/wiki"});
    const std::string code = GetParam();
    // Stops here if the translator settled on another language, since the comparisons below would
    // then read the wrong column.
    ASSERT_EQ(korvane::translator().language(), code);
    korvane::Container window(app);
    window.show();

    EXPECT_EQ(window.file_menu->title().toStdString(), expected("File", code));
    EXPECT_EQ(window.profile_menu->title().toStdString(), expected("Profiles", code));
    EXPECT_EQ(window.tools_menu->title().toStdString(), expected("Tools", code));
    EXPECT_EQ(window.help_menu->title().toStdString(), expected("Help", code));
    EXPECT_EQ(texts(window.file_menu), expected_all({"Load Directory", "Settings", "Stay on Top", "Exit"}, code));
    EXPECT_EQ(texts(window.profile_menu),
              expected_all({"New Profile", "Current Profile Settings", "Delete Current Profile"}, code));
    EXPECT_EQ(texts(window.help_menu).front(), expected("Korvane Wiki", code));
    // Not the English text that an untranslated window would show.
    EXPECT_NE(texts(window.file_menu).at(1), "Settings");

    const auto* tabs = window.main->video_options;
    EXPECT_EQ(tabs->tabText(1).toStdString(), expected("Audio", code));
    EXPECT_EQ(tabs->tabText(2).toStdString(), expected("Subtitles", code));
    window.hide();
}

// The track rows' disposition dialogs name their track and flags in the
// language; the folder windows translate their titles and buttons and keep
// their column headers as they stand.
TEST_P(TranslatedWindow, DispositionAndFolderWindowsShowTheLanguagesTexts) {
    const std::string code = GetParam();
    korvane::Container window(app);
    // The answer for the file dialog has to be in place before open_file() asks for it.
    dialogs.paths = {{kvtest::tracks_clip()}};
    window.main->open_file();
    ASSERT_TRUE(app.korvane.current_video);

    struct Dialog {
        korvane::Disposition* dialog;
        std::string track;
        std::vector<std::string> extras;
    };
    const auto audio = window.main->video_options->audio->audio_rows();
    const auto subtitles = window.main->video_options->subtitles->subtitle_rows();
    // front() on an empty list is undefined, so a clip without both kinds of track ends the case
    // here.
    ASSERT_FALSE(audio.empty());
    ASSERT_FALSE(subtitles.empty());
    // The number is joined on after the lookup, as the table is asked for "Audio Track" alone. The
    // two flag lists differ: visual_impaired is expected for audio only, and lyrics, karaoke and
    // hearing_impaired for subtitles only.
    const Dialog dialogs[] = {
        {audio.front()->disposition_widget.get(), expected("Audio Track", code) + " 0",
         {"dub", "original", "comment", "visual_impaired"}},
        {subtitles.front()->disposition_widget.get(), expected("Subtitle Track", code) + " 0",
         {"dub", "original", "comment", "lyrics", "karaoke", "hearing_impaired"}},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.track);
        ASSERT_TRUE(d.dialog);
        // Had expected() fallen back to English, the track would read "Audio Track 0" and the
        // title check alone would still pass on an untranslated dialog.
        EXPECT_FALSE(d.track.starts_with("Audio Track") || d.track.starts_with("Subtitle Track")) << "not translated";
        EXPECT_EQ(d.dialog->windowTitle().toStdString(), d.track);
        std::vector<std::string> labels;
        for (const QLabel* label : d.dialog->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
        EXPECT_EQ(labels, std::vector<std::string>{d.track});
        EXPECT_EQ(d.dialog->default_box->text().toStdString(), expected("Default", code));
        EXPECT_EQ(d.dialog->forced_box->text().toStdString(), expected("Forced", code));
        EXPECT_EQ(d.dialog->no_extra->text().toStdString(), expected("No Extra", code));
        // Each listed flag needs its box; a box for a flag that is not listed would go unnoticed
        // here.
        for (const auto& flag : d.extras) EXPECT_EQ(d.dialog->extras.at(flag)->text().toStdString(), expected(flag, code));
    }

    // Owns its window. The array is declared after `window`, so the folder windows are destroyed
    // before the main page they were built with.
    struct Folder {
        std::unique_ptr<QWidget> window;
        const char* title;
        std::vector<std::string> headers;
    };
    // Titles go through expected() below, while headers are compared as written here. The last
    // column of the second window has an empty header.
    Folder folders[] = {
        {korvane::build_concat_window(app, *window.main), "Concatenation Builder",
         {"Filename", "Resolution", "Codec", "Remove"}},
        {korvane::build_multiple_files_window(app, *window.main), "Multiple Files", {"Filename", "Resolution", "Codec", ""}},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.title);
        ASSERT_TRUE(f.window);
        EXPECT_EQ(f.window->windowTitle().toStdString(), expected(f.title, code));
        const auto* folder = dynamic_cast<korvane::FolderWindow*>(f.window.get());
        ASSERT_TRUE(folder);
        std::vector<std::string> headers;
        for (int column = 0; column < folder->table->model->columnCount(); ++column)
            headers.push_back(folder->table->model->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(headers, f.headers);
    }
}

// English is absent because the checks for a difference from the English text would fail for it.
// The generator ends each test's name with the language code, as in
// MenusAndTabsShowTheLanguagesTexts/deu; gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindow,
                         ::testing::Values("deu", "fra", "ita", "spa", "chs", "rus", "jpn", "pol", "swe", "por", "ukr",
                                           "kor", "ron"),
                         [](const auto& info) { return info.param; });

// The main window in each interface language other than English: it builds,
// and its menus and tabs show the table's texts for that language.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QAction>
#include <QMenu>

#include <cstdlib>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "support/project_pages.h"

namespace {

// The table's text for `english` in `code`, read straight from the file.
std::string expected(const std::string& english, const std::string& code) {
    static const YAML::Node table = YAML::LoadFile(korvane::data_file("languages.yaml").string());
    for (const auto& entry : table)
        if (entry.first.as<std::string>() == english) return entry.second[code].as<std::string>();
    return english;
}

std::vector<std::string> texts(const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out.push_back(a->text().toStdString());
    return out;
}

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

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindow,
                         ::testing::Values("deu", "fra", "ita", "spa", "chs", "rus", "jpn", "pol", "swe", "por", "ukr",
                                           "kor", "ron"),
                         [](const auto& info) { return info.param; });

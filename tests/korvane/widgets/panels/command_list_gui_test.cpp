/*
 * Checks the command list and the neighbouring info and debug tabs on a real main widget. Commands
 * come either straight from update_commands() or from a loaded clip, and leave the list as
 * clipboard text or as a script whose quoting and line ends depend on list.platform. File dialogs
 * are scripted: a path pushed to dialogs.paths before a save is the answer that save gets. One
 * script is run with sh and its output file probed, so the quoting is tested on what the shell
 * makes of it.
 */
#include "korvane/widgets/panels/command_list.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QTextBrowser>

#include <fstream>

#include "korvane/probe/vane.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/debug_panel.h"
#include "korvane/widgets/panels/info_panel.h"
#include "korvane/base/command_line.h"
#include "korvane/widgets/main_scene.h"

namespace fs = std::filesystem;
using kvtest::MainScene;
using tarvik::Platform;

namespace {

korvane::Command record(const std::string& text, const std::string& name = {}, const std::string& item = "command") {
    korvane::Command c;
    c.command = text;
    c.name = name;
    c.item = item;
    return c;
}

// Binary mode keeps \r\n as it was written, which the comparison with the Windows script relies
// on.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CommandScene : public MainScene {
protected:
    // The source is set and read before the output fields are filled, and page_update() comes last
    // so that the commands are built from all of them. The caller must keep the returned widget
    // alive while it uses a list or panel inside it.
    std::unique_ptr<kvtest::CountingMain> loaded_main(const fs::path& clip) {
        auto main = make_main();
        main->input_video = clip;
        main->source_video_path_widget->setText(QString::fromStdString(clip.string()));
        main->update_video_info(true);
        main->widgets.output_directory->setText(QString::fromStdString(sandbox.root().string()));
        main->output_video_path_widget->setText("out");
        main->page_update();
        return main;
    }
};

}  // namespace

TEST_F(CommandScene, ShowsNumberedCommandsCopiesAndSavesThemPerPlatform) {
    auto main = make_main();
    korvane::CommandList& list = *main->video_options->commands;
    list.update_commands({});
    EXPECT_TRUE(list.commands.empty());
    list.copy_commands_to_clipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "");

    // The middle record is no "command" and gets no view, but it still counts: the third record
    // has number 3. That one is labelled with its own name, while an unnamed record is labelled by
    // number.
    list.update_commands({record("ffmpeg -i a"), record("x", "", "other"), record("ffmpeg -i 'b c'", "Second pass")});
    ASSERT_EQ(list.commands.size(), 2u);
    auto views = list.inner_widget->findChildren<korvane::CommandView*>();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->label->text(), "Command 1");
    EXPECT_EQ(views[1]->label->text(), "Second pass");
    EXPECT_EQ(views[1]->number, 3);
    EXPECT_EQ(korvane::command_view_height(16, 450), 116);

    list.platform = Platform::Windows;
    list.copy_commands_to_clipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "ffmpeg -i a\r\nffmpeg -i 'b c'");
    const fs::path bat = sandbox.root() / "run.bat";
    dialogs.paths.push_back({bat});
    list.save_commands_to_file();
    // The clipboard had the commands word for word; the script has them split and quoted again. 'b
    // c' is one word, so it becomes ^"b c^". Commands are joined by a line end, with none after
    // the last.
    EXPECT_EQ(read(bat), "^\"ffmpeg^\" ^\"-i^\" ^\"a^\"\r\n^\"ffmpeg^\" ^\"-i^\" ^\"b c^\"");
    const auto asked = dialogs.of_kind<korvane::FileRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, "Save File (*.bat)");
    EXPECT_EQ(asked[0].caption, "Save Commands");

    list.platform = Platform::Linux;
    const fs::path sh = sandbox.root() / "run.sh";
    dialogs.paths.push_back({sh});
    list.save_commands_to_file();
    EXPECT_EQ(read(sh), "'ffmpeg' '-i' 'a'\n'ffmpeg' '-i' 'b c'");
    EXPECT_EQ(dialogs.of_kind<korvane::FileRequest>().back().filter, "Save File (*.sh)");
    // A name typed without the script's extension gets it, on either platform.
    for (const auto& [platform, typed, written] :
         {std::tuple{Platform::Linux, "burn", "burn.sh"}, std::tuple{Platform::Windows, "burn", "burn.bat"}}) {
        list.platform = platform;
        dialogs.paths.push_back({sandbox.root() / typed});
        list.save_commands_to_file();
        EXPECT_TRUE(fs::exists(sandbox.root() / written)) << written;
        EXPECT_FALSE(fs::exists(sandbox.root() / typed)) << typed;
    }
    list.platform = Platform::Linux;
    // Nothing chosen: nothing written.
    dialogs.paths.push_back({});
    list.save_commands_to_file();
}

// A command's text takes its frame's height, at its least and when given
// more: no empty band is left below it while the text scrolls.
TEST_F(CommandScene, EachCommandsTextFillsItsFrame) {
    std::string command = "ffmpeg";
    for (int i = 0; i < 80; ++i) command += " -option" + std::to_string(i) + " value";
    korvane::CommandView view(nullptr, command, 1, "", true);
    for (int extra : {0, 120}) {
        view.resize(500, view.minimumHeight() + extra);
        view.show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // QRect::bottom() is top + height - 1, hence the + 1. A text box at y 10 and 90 high has
        // bottom() 99, so in a view of height 106 the space below is 106 - 100 = 6, which may be
        // at most the layout's bottom margin.
        const int below = view.height() - (view.widget->geometry().bottom() + 1);
        EXPECT_LE(below, view.layout()->contentsMargins().bottom()) << "given " << extra << " more";
    }
}

TEST_F(CommandScene, ASavedShellScriptRunsTheWorkersArgumentsAndNoTitleCode) {
    auto main = loaded_main(kvtest::h264_clip());
    ASSERT_TRUE(app.korvane.current_video);
    // If the shell expanded the title, $(touch x) and `touch y` would each create a file; the
    // quotes and the backslash could end the script's own quoting early.
    const std::string title = "it's \"big\" $(touch x) `touch y` \\ end";
    main->video_options->advanced->video_title->setText(QString::fromStdString(title));
    main->page_update(false);
    korvane::CommandList& list = *main->video_options->commands;
    ASSERT_EQ(list.commands.size(), 1u);
    // The title as the worker hands it to FFmpeg.
    std::string worker_title;
    // The first word that begins with title= is taken, and substr(6) drops those six characters.
    // This worker value, not the typed text, is what the finished file's tag is compared with.
    for (const auto& word : korvane::split_command(list.commands[0].command))
        if (word.starts_with("title=") && worker_title.empty()) worker_title = word.substr(6);
    ASSERT_FALSE(worker_title.empty()) << list.commands[0].command;

    const fs::path script = sandbox.root() / "convert.sh";
    list.platform = Platform::Linux;
    dialogs.paths.push_back({script});
    list.save_commands_to_file();
    // An empty working directory of its own makes a stray file visible: the script must leave
    // nothing there, as its output goes to the sandbox root.
    const fs::path cwd = sandbox.root() / "run";
    fs::create_directories(cwd);
    const auto ran = korvane::execute({"sh", script.string()}, cwd, std::chrono::seconds(120));
    ASSERT_EQ(ran.returncode, 0) << ran.err;
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_FALSE(fs::exists(sandbox.root() / "x"));
    const fs::path out = main->output_video();
    const auto probed = korvane::probe(kvtest::ffprobe_tool(), out);
    EXPECT_EQ(probed.json()["format"]["tags"].value("title", std::string()), worker_title);
}

TEST_F(CommandScene, SourceDetailsPagesInStreamOrderAndTheDebugPages) {
    auto main = loaded_main(kvtest::tracks_clip());
    korvane::InfoPanel& info = *main->video_options->info;
    std::vector<std::string> titles;
    for (int i = 0; i < info.count(); ++i) titles.push_back(info.tabText(i).toStdString());
    // One page for each stream, titled with stream index, type and codec. The size is asserted
    // first because the lines below index into titles.
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles[0], "0: Video (h264)");
    EXPECT_EQ(titles[1], "1: Audio (aac)");
    EXPECT_EQ(titles[3], "3: Subtitle (subrip)");
    auto* page = qobject_cast<QTextBrowser*>(info.widget(1));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->toPlainText().contains("codec_name: aac"));
    main->clear_current_video();
    EXPECT_EQ(info.count(), 0);

    // Developer mode off: no pages and nothing on reset.
    korvane::DebugPanel off(nullptr, app, false);
    off.reset();
    EXPECT_EQ(off.count(), 0);

    auto again = loaded_main(kvtest::h264_clip());
    korvane::DebugPanel on(nullptr, app, true);
    std::vector<std::string> pages;
    for (int i = 0; i < on.count(); ++i) pages.push_back(on.tabText(i).toStdString());
    EXPECT_EQ(pages, (std::vector<std::string>{"Config", "FFmpeg Details", "Queue", "Encoders", "Audio Encoders",
                                               "Current Video"}));
    // reset() replaces the pages instead of adding to them, so the count stays 6 and the indexes 1
    // and 5 used below still mean the same pages.
    on.reset();
    EXPECT_EQ(on.count(), 6);
    EXPECT_TRUE(qobject_cast<QTextBrowser*>(on.widget(5))->toPlainText().contains("h264_clip") ||
                qobject_cast<QTextBrowser*>(on.widget(5))->toPlainText().contains("source:"));
    EXPECT_TRUE(qobject_cast<QTextBrowser*>(on.widget(1))->toPlainText().contains("ffmpeg version"));
}

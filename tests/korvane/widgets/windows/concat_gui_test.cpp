/*
 * Drives the window that joins clips and the window that queues many files, using folders made
 * under the sandbox and a scripted dialog service in place of a user. A test queues its answer in
 * `dialogs` before calling select_folder(), which takes it, and then reads the table, the recorded
 * errors and the application's state. From the listed rows, save() either writes a list file and
 * opens it as the current video, or fills the conversion list, one entry per row. The joined list
 * is also run through the generated commands and probed, so the list text and the command line are
 * tested together.
 */
#include "korvane/widgets/windows/concat.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QMimeData>

#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "korvane/probe/vane.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/windows/multiple_files.h"
#include "korvane/base/command_line.h"
#include "korvane/widgets/main_scene.h"

namespace fs = std::filesystem;
using kvtest::MainScene;

namespace {

std::string read(const fs::path& p) {
    // Binary mode keeps the bytes as written, so the list can be compared exactly. A file that
    // can't be opened gives an empty string, not an exception.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FolderScene : public MainScene {
protected:
    fs::path folder(const std::string& name) {
        const fs::path dir = sandbox.root() / name;
        fs::create_directories(dir);
        return dir;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        // Keeps the order in which the errors were raised and leaves out questions, which go to
        // the same dialog service.
        for (const auto& e : dialogs.of_kind<korvane::ErrorRequest>()) out.push_back(e.text);
        return out;
    }
};

}  // namespace

TEST_F(FolderScene, TwoClipsOneWithAQuoteAreListedJoinedAndConverted) {
    const fs::path dir = folder("trip");
    fs::copy_file(kvtest::h264_clip(), dir / "a.mp4");
    // The apostrophe forces the list writer to escape a name that it puts in single quotes.
    fs::copy_file(kvtest::h264_clip(), dir / "it's.mp4");
    // Thumbs.db has to vanish silently: the one error expected below names notes.doc and nothing
    // else.
    kvtest::write_file(dir / "Thumbs.db", "x");
    kvtest::write_file(dir / "notes.doc", "not a video");
    // A subfolder must appear neither as a row nor among the excluded items.
    fs::create_directories(dir / "sub");
    auto main = make_main();
    korvane::ConcatWindow window(app, *main);

    // The answer has to be waiting before select_folder() runs, because the folder dialog is
    // answered during that call.
    dialogs.paths.push_back({dir});
    window.select_folder();
    EXPECT_EQ(window.table->get_items(), (std::vector<std::string>{"a.mp4", "it's.mp4"}));
    // Column 0 holds the name, column 1 the picture size and column 2 the codec.
    EXPECT_EQ(window.table->model->index(0, 1).data().toString(), "128x72");
    EXPECT_EQ(window.table->model->index(0, 2).data().toString(), "h264");
    EXPECT_EQ(errors(), (std::vector<std::string>{"The following items were excluded as they could not be identified "
                                                  "as image or video files:\nnotes.doc"}));
    EXPECT_EQ(window.folder_name, dir.string());

    window.save();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.table->model->rowCount(), 0);
    // Inside single quotes an apostrophe is written by closing the quote, adding an escaped one
    // and opening again, so it's.mp4 becomes it'\''s.mp4. The last entry has no newline after it.
    EXPECT_EQ(read(window.last_list),
              "file '" + dir.string() + "/a.mp4'\nfile '" + dir.string() + "/it'\\''s.mp4'");
    // This stops the test on a null video, which the next line would dereference.
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_TRUE(app.korvane.current_video->concat);
    // The folder and name are set before page_update() so that the commands and output_video()
    // agree on the file to probe.
    main->widgets.output_directory->setText(QString::fromStdString(sandbox.root().string()));
    main->output_video_path_widget->setText("joined");
    main->page_update(false);
    const auto& commands = main->video_options->commands->commands;
    ASSERT_FALSE(commands.empty());
    for (const auto& c : commands) {
        // The command is one string, so it is split into arguments first. Each run has to finish
        // with code 0 before the next starts, since a later pass may need an earlier one's result.
        const auto ran = korvane::execute(korvane::split_command(c.command), std::nullopt, std::chrono::seconds(120));
        ASSERT_EQ(ran.returncode, 0) << ran.err;
    }
    const auto probed = korvane::probe(kvtest::ffprobe_tool(), main->output_video());
    // The duration is text in the JSON, hence the text default and stod(). Two copies of the same
    // clip add up to about 2.0 seconds; a lone copy, or a missing duration read as 0, falls
    // outside the 0.2 margin.
    EXPECT_NEAR(std::stod(probed.json()["format"].value("duration", std::string("0"))), 2.0, 0.2);
}

TEST_F(FolderScene, RowsMoveWholeAndTheirButtonsFollow) {
    auto main = make_main();
    korvane::ConcatWindow window(app, *main);
    korvane::FileTable& table = *window.table;
    // Three values are given per row, while the table has a fourth column that belongs to the
    // row's button.
    table.update_items({{"a", "1x1", "h264"}, {"b", "2x2", "hevc"}, {"c", "3x3", "vp9"}});
    // The third row dragged above the first, as the view moves it: a drop, then the old row goes.
    QModelIndexList cells;
    for (int column = 0; column < 4; ++column) cells << table.model->index(2, column);
    // The drag's data is the caller's to free, as the view does after a drop.
    const std::unique_ptr<QMimeData> dragged(table.model->mimeData(cells));
    // The drop names column 2, yet the row must go in whole from column 0; otherwise its cells
    // would land shifted to the right.
    ASSERT_TRUE(table.model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 2, QModelIndex()));
    // Inserting above the first row pushes the old "c" from row 2 to row 3, so that is the copy to
    // remove.
    table.model->removeRow(3);
    // Work queued by the row changes has to run before the buttons are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(table.get_items(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(table.model->index(0, 1).data().toString(), "3x3");
    EXPECT_EQ(table.model->index(0, 2).data().toString(), "vp9");
    ASSERT_EQ(table.buttons.size(), 3u);
    // A button left from the old order would still name "a" here and delete the wrong row.
    EXPECT_EQ(table.buttons[0]->file_name, "c");
    table.buttons[0]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(table.get_items(), (std::vector<std::string>{"a", "b"}));

    // A new folder while rows are listed, answered no: all stays.
    const std::string before = window.folder_name;
    // Only the question gets an answer and no folder is queued, since a No must end the call with
    // the rows untouched.
    dialogs.buttons.push_back(korvane::ScriptedDialogService::Button::No);
    window.select_folder();
    EXPECT_EQ(table.get_items(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(window.folder_name, before);
    EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>().back().title, "Confirm Change Folder");
}

TEST_F(FolderScene, ALargeFolderIsListedWithoutProbingAndSkippedNamesAreCut) {
    const fs::path big = folder("big");
    // 101 files is one over the limit of 100. They are empty, so probing would have excluded them,
    // and the three digits make the order by name match the order by number.
    for (int i = 0; i < 101; ++i) kvtest::write_file(big / fmt::format("f{:03}.mp4", i), "");
    fs::create_directories(big / "sub");
    auto main = make_main();
    korvane::ConcatWindow window(app, *main);
    dialogs.paths.push_back({big});
    // No save() follows: above the limit select_folder() itself writes the list and hides the
    // window.
    window.select_folder();
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().front(), "There are more than 100 files, skipping pre-processing.");
    const std::string list = read(window.last_list);
    // 101 entries joined by newlines contain 100 of them.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 100);
    EXPECT_TRUE(list.starts_with("file '" + big.string() + "/f000.mp4'"));
    EXPECT_TRUE(window.isHidden());

    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) names.push_back(std::to_string(i));
    // The message shows the first 20 names, 0 to 19, and counts the rest: 25 - 20 = 5.
    const std::string message = korvane::skipped_message("Excluded", names);
    EXPECT_TRUE(message.starts_with("Excluded:\n0\n1\n"));
    EXPECT_TRUE(message.ends_with("\n19\n\n+ 5 more..."));
}

TEST_F(FolderScene, MultipleFilesQueuesTheRowsInTheShownOrderWithTheChosenProfile) {
    const fs::path dir = folder("many");
    // The clips differ in size so that sorting by size gives the reverse of the order by name.
    fs::copy_file(kvtest::full_hd_clip(), dir / "a.mp4");
    fs::copy_file(kvtest::h264_clip(), dir / "b.mp4");
    kvtest::write_file(dir / "desktop.ini", "");
    auto main = make_main();
    korvane::MultipleFilesWindow window(app, *main);
    // Choosing a profile here has to reach the main window's box and the configuration at once,
    // before any save.
    window.profile_box->setCurrentText("1080p Film");
    EXPECT_EQ(main->widgets.profile_box->currentText(), "1080p Film");
    EXPECT_EQ(config().selected_profile, "1080p Film");

    dialogs.paths.push_back({dir});
    window.select_folder();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(window.table->columnWidth(0), 420);
    // Column 1 is the size: 128x72 sorts before 1920x1080, which puts b.mp4 first.
    window.table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    EXPECT_EQ(window.table->get_items(), (std::vector<std::string>{"b.mp4", "a.mp4"}));
    window.save();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.table->model->rowCount(), 0);
    const auto& queue = app.korvane.conversion_list;
    ASSERT_EQ(queue.size(), 2u);
    // The queue follows the sorted view, not the order in which the folder was read.
    EXPECT_EQ(queue[0]->source, dir / "b.mp4");
    EXPECT_EQ(queue[1]->source, dir / "a.mp4");
    EXPECT_EQ(queue[0]->video_settings.video_encoder_settings->name, "AVC (x264)");
}

// A song's cover is an attached picture, no video: the song is listed with the
// other files that are not videos and the batch queues the rest without a
// question. A film's own cover does not stand for its picture either.
TEST_F(FolderScene, MultipleFilesTakesNoCoverForAVideo) {
    const fs::path dir = folder("songs");
    fs::copy_file(kvtest::song_with_cover(), dir / "song.flac");
    // Builds a film with a cover: every stream of the clip, then the song's picture as a second
    // video stream marked attached_pic. Everything is copied, so nothing is encoded again.
    const auto made = korvane::execute({kvtest::ffmpeg_tool().string(), "-v", "error", "-i", kvtest::h264_clip().string(),
                                        "-i", kvtest::song_with_cover().string(), "-map", "0", "-map", "1:v", "-c",
                                        "copy", "-disposition:v:1", "attached_pic", (dir / "film.mp4").string()});
    ASSERT_EQ(made.returncode, 0) << made.err;
    auto main = make_main();
    korvane::MultipleFilesWindow window(app, *main);

    dialogs.paths.push_back({dir});
    window.select_folder();
    EXPECT_EQ(window.table->get_items(), std::vector<std::string>{"film.mp4"});
    // The size and codec must come from the film's own picture and not from the cover stream.
    EXPECT_EQ(window.table->model->index(0, 1).data().toString(), "128x72");
    EXPECT_EQ(window.table->model->index(0, 2).data().toString(), "h264");
    EXPECT_EQ(errors(), (std::vector<std::string>{"The following items were excluded as they could not be identified "
                                                  "as a video files:\nsong.flac"}));

    // Drops the exclusion error raised by select_folder(), so the check below covers save() alone.
    dialogs.requests.clear();
    window.save();
    ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_EQ(app.korvane.conversion_list[0]->source, dir / "film.mp4");
    EXPECT_TRUE(errors().empty());
}

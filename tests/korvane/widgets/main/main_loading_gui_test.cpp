/*
 * Loads videos into the main window by drop, open dialog, batch and queue, and checks what the
 * window holds afterwards. Single loads go through the discard question when a video is already
 * present, then through probing, and end with filled controls and a built command line. Batches
 * pass each good file on to the conversion list, from which a video can be brought back with its
 * stored choices. Dialogs are answered from the fixture's scripted paths and buttons, which have
 * to be set before the call that asks, and the requests are kept for checking.
 */
#include "korvane/widgets/main/main_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <regex>

#include "korvane/models/ffmpeg_settings.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/progress_bar.h"
#include "korvane/base/command_line.h"
#include "korvane/widgets/main_scene.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using korvane::Main;
using kvtest::MainScene;

namespace {

using kvtest::text;
using kvtest::texts;

// Goes through QString and fromLocalFile instead of pasting the path into a URL string, so quotes,
// blanks and non-ASCII letters in a file name are encoded properly and come back unchanged.
QUrl file_url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// The answer is what the window's handler left on the event after sendEvent returned. A drag with
// a file is expected to be accepted and one with plain text refused.
bool accepts_drag(Main& main, const QMimeData& data) {
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &event);
    return event.isAccepted();
}

// A drag over the widget and its drop, as the desktop delivers them; true when the drop was accepted.
bool drop(Main& main, const QList<QUrl>& urls, const QString& plain = {}) {
    QMimeData data;
    // Urls and text are set only when given, so a text drop carries no url list at all, not even
    // an empty one.
    if (!urls.isEmpty()) data.setUrls(urls);
    if (!plain.isEmpty()) data.setText(plain);
    // The answer to the drag is ignored on purpose of the helper: the drop is sent even after a
    // refused drag, so the drop handler has to turn away plain text by itself.
    accepts_drag(main, data);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &event);
    return event.isAccepted();
}

// Collects the texts of the error dialogs in the order they were requested. Comparing the whole
// vector therefore also proves that no further error was shown.
std::vector<std::string> error_texts(const korvane::ScriptedDialogService& dialogs) {
    std::vector<std::string> out;
    for (const auto& e : dialogs.of_kind<korvane::ErrorRequest>()) out.push_back(e.text);
    return out;
}

const char* discard_question = "There is already a video being processed<br>Are you sure you want to discard it?";

}  // namespace

TEST_F(MainScene, ADropLoadsTheClipWithItsTrackTimesAndProposedName) {
    auto main = make_main();
    // Opened before the drop, because the task order and track counts checked at the end are
    // logged while the clip loads.
    kvtest::LogCapture logs;
    const fs::path clip = kvtest::h264_clip();

    QMimeData with_file, only_text;
    with_file.setUrls({file_url(clip)});
    only_text.setText("hello");
    EXPECT_TRUE(accepts_drag(*main, with_file));
    EXPECT_FALSE(accepts_drag(*main, only_text));

    EXPECT_TRUE(drop(*main, {file_url(clip)}));
    const auto video = app.korvane.current_video;
    ASSERT_TRUE(video);
    EXPECT_EQ(video->source, clip);
    EXPECT_EQ(main->input_video, clip);
    EXPECT_EQ(text(main->source_video_path_widget), clip.string());
    ASSERT_TRUE(video->work_path);
    EXPECT_EQ(video->work_path->parent_path(), config().work_path);
    // The video gets a folder of its own below the configured work path, named with 24 hex digits,
    // and it already exists once loading is done.
    EXPECT_TRUE(std::regex_match(video->work_path->filename().string(), std::regex("temp_[0-9a-f]{24}")));
    EXPECT_TRUE(fs::is_directory(*video->work_path));

    const auto& w = main->widgets;
    EXPECT_EQ(texts(w.video_track), std::vector<std::string>{"0: h264 8-bit "});
    EXPECT_FALSE(w.video_track->isEnabled()) << "a single video stream leaves nothing to choose";
    EXPECT_EQ(text(w.start_time), "0:00:00");
    // The end time is the clip's duration in the field's own format; the next line pins it to one
    // second, so a wrong duration cannot pass by agreeing with itself.
    EXPECT_EQ(text(w.end_time), korvane::number_to_time(video->duration.to_double()));
    EXPECT_EQ(text(w.end_time), "0:00:01");
    // The last four digits of the proposal vary, so the name is read from the field first and then
    // used to work out the full output path.
    const std::string name = text(main->output_video_path_widget);
    EXPECT_TRUE(std::regex_match(name, std::regex("^" + clip.stem().string() + "-korvane-[0-9a-f]{4}$"))) << name;
    EXPECT_EQ(w.output_directory->text().toStdString(), clip.parent_path().string());
    EXPECT_EQ(main->output_video(), (clip.parent_path() / (name + ".mkv")).string());
    for (QWidget* on : {static_cast<QWidget*>(w.crop.top), static_cast<QWidget*>(main->output_video_path_widget),
                        static_cast<QWidget*>(main->output_path_button), static_cast<QWidget*>(main->add_profile)})
        EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(main->loading_video);
    EXPECT_FALSE(w.deinterlace->isChecked());

    // The probe tasks ran in their order, and the caller's refresh built the lines.
    std::vector<std::string> tasks;
    // The 18 characters cut off are the length of "INFO:Running task ", which leaves the bare task
    // name. The comparison covers the order as well as the set of tasks.
    for (const auto& line : logs.records())
        if (line.text.rfind("INFO:Running task ", 0) == 0) tasks.push_back(line.text.substr(18));
    EXPECT_EQ(tasks, (std::vector<std::string>{"Parse Video details", "Extract covers", "Detecting Interlace",
                                               "Determine HDR details", "Detect HDR10+"}));
    EXPECT_TRUE(logs.has("DEBUG:1 video tracks found"));
    EXPECT_TRUE(logs.has("DEBUG:1 audio tracks found"));
    // A count of zero is not logged for subtitles, unlike the counts of one for video and audio
    // above.
    EXPECT_FALSE(logs.has_prefix("DEBUG:0 subtitle"));
    EXPECT_TRUE(logs.has("INFO:Updating video info"));
    ASSERT_EQ(main->video_options->commands->commands.size(), 1u);
    EXPECT_NE(main->video_options->commands->commands[0].command.find(clip.string()), std::string::npos);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(MainScene, DropsWithoutALocalFileAndDropsOfSeveralFiles) {
    auto main = make_main();
    kvtest::LogCapture logs;
    // Text alone is no source: nothing is asked or loaded.
    EXPECT_FALSE(drop(*main, {}, "some words"));
    EXPECT_FALSE(app.korvane.current_video);

    ASSERT_TRUE(drop(*main, {file_url(kvtest::h264_clip())}));
    const auto first = app.korvane.current_video;
    // With a video loaded, plain text still raises no question; it is turned away before the
    // discard step, and the very same video object stays current.
    EXPECT_FALSE(drop(*main, {}, "more words"));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(app.korvane.current_video, first);

    // A web link is asked about like any drop, then refused: it names no local file.
    dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
    drop(*main, {QUrl("https://example.invalid/film.mkv")});
    ASSERT_EQ(dialogs.of_kind<korvane::QuestionRequest>().size(), 1u);
    EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>()[0].text, discard_question);
    EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>()[0].title, "Discard current video");
    // The message ends in a blank because a web url has no local path to put there. Even after the
    // Yes the old video stays, so a source is refused before the current one is given up.
    EXPECT_TRUE(logs.has("ERROR:File does not exist "));
    EXPECT_EQ(app.korvane.current_video, first);

    // Of several files the first is loaded.
    dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
    // The clip already loaded is put second, so finding the letterboxed one proves both that the
    // video was replaced and that the first url won.
    drop(*main, {file_url(kvtest::letterboxed_clip()), file_url(kvtest::h264_clip())});
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_EQ(app.korvane.current_video->source, kvtest::letterboxed_clip());
}

TEST_F(MainScene, TheOpenDialogAndTheDiscardQuestion) {
    auto main = make_main();
    kvtest::LogCapture logs;
    const fs::path clip = kvtest::h264_clip();

    // Cancelled: nothing happens.
    main->open_file();
    ASSERT_EQ(dialogs.of_kind<korvane::FileRequest>().size(), 1u);
    const auto asked = dialogs.of_kind<korvane::FileRequest>()[0];
    EXPECT_EQ(asked.kind, korvane::FileRequest::Kind::OpenFile);
    EXPECT_EQ(asked.caption, "Open Video");
    // With no source folder configured and no video loaded, the dialog starts in the home folder.
    // Further down the loaded source's folder takes its place, and a configured source folder goes
    // before both.
    EXPECT_EQ(asked.dir, fs::path(QDir::homePath().toStdString()));
    EXPECT_EQ(asked.filter.rfind("Video Files (*.mkv *.mp4 *.m4v ", 0), 0u);
    EXPECT_NE(asked.filter.find(";;Concatenation Text File (*.txt *.concat);; All Files (*)"), std::string::npos);
    EXPECT_FALSE(app.korvane.current_video);

    // Blanks and quotes around the chosen path are dropped.
    dialogs.paths = {{fs::path("  \"" + clip.string() + "\" ")}};
    main->open_file();
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_EQ(main->input_video, clip);
    const auto loaded = app.korvane.current_video;
    const std::string name = text(main->output_video_path_widget);

    // Declining the question leaves the video, its controls and its proposal.
    dialogs.requests.clear();
    dialogs.paths = {{kvtest::letterboxed_clip()}};
    dialogs.buttons = {korvane::ScriptedDialogService::Button::No};
    main->open_file();
    EXPECT_EQ(dialogs.of_kind<korvane::FileRequest>()[0].dir, clip.parent_path()) << "starts at the loaded source";
    EXPECT_EQ(app.korvane.current_video, loaded);
    EXPECT_EQ(text(main->output_video_path_widget), name);
    EXPECT_EQ(main->input_video, clip);
    EXPECT_TRUE(main->widgets.crop.top->isEnabled());

    // A path that does not exist is logged; the video stays loaded.
    dialogs.paths = {{fs::path("/no/such/film.mkv")}};
    dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
    // Yes is scripted for the discard question, yet the missing path leaves the loaded video in
    // place. This differs from a file that exists but holds no video, which clears the window.
    main->open_file();
    EXPECT_TRUE(logs.has("ERROR:Could not find the input file, does it exist at: /no/such/film.mkv"));
    EXPECT_EQ(app.korvane.current_video, loaded);

    // A configured source folder comes first.
    config().source_directory = sandbox.root();
    dialogs.requests.clear();
    main->open_file();
    EXPECT_EQ(dialogs.of_kind<korvane::FileRequest>()[0].dir, sandbox.root());
}

TEST_F(MainScene, ASourceWithQuotesShellWordsAndNonAsciiLettersKeepsItsExactName) {
    auto main = make_main();
    kvtest::TempDir dir;
    // The name mixes quotes, shell substitutions, blanks and non-ASCII letters. It is copied with
    // the filesystem library, so no shell sees it while the test is set up.
    const fs::path odd = dir / "It's \"$(touch pwned)\" `id` Ünïcødé — 片.mp4";
    fs::copy_file(kvtest::h264_clip(), odd);

    ASSERT_TRUE(drop(*main, {file_url(odd)}));
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_EQ(app.korvane.current_video->source, odd);
    EXPECT_EQ(main->input_video, odd);
    EXPECT_EQ(text(main->source_video_path_widget), odd.string());
    const std::string name = text(main->output_video_path_widget);
    EXPECT_EQ(name.rfind(odd.stem().string() + "-korvane-", 0), 0u) << name;

    // The built line gives back both paths as single arguments when split.
    ASSERT_EQ(main->video_options->commands->commands.size(), 1u);
    const auto args = korvane::split_command(main->video_options->commands->commands[0].command);
    EXPECT_NE(std::find(args.begin(), args.end(), odd.string()), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), (dir / (name + ".mkv")).string()), args.end());
    // Had a shell expanded the name, its touch command would have left a file in the folder it ran
    // in. Both the clip's folder and the current one are looked at.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(MainScene, ANonVideoFileShowsNotAVideoFileAndClears) {
    auto main = make_main();
    kvtest::TempDir dir;
    // The extension is that of a video, so the refusal has to come from looking at the content. A
    // good clip is loaded first to give the clearing something to clear.
    const fs::path notes = dir / "notes.mkv";
    kvtest::write_file(notes, "only some words, no streams\n");
    ASSERT_TRUE(drop(*main, {file_url(kvtest::h264_clip())}));

    dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
    drop(*main, {file_url(notes)});
    EXPECT_EQ(error_texts(dialogs), std::vector<std::string>{"Not a video file<br>" + notes.string()});
    // After the Yes the old video is given up, and the failed load does not bring it back: source,
    // names, tracks and controls all return to the empty state, and the loading flag is off.
    EXPECT_FALSE(app.korvane.current_video);
    EXPECT_FALSE(main->input_video);
    EXPECT_TRUE(main->source_video_path_widget->text().isEmpty());
    EXPECT_TRUE(main->output_video_path_widget->text().isEmpty());
    EXPECT_EQ(main->widgets.video_track->count(), 0);
    EXPECT_FALSE(main->widgets.crop.top->isEnabled());
    EXPECT_FALSE(main->output_path_button->isEnabled());
    EXPECT_FALSE(main->loading_video);
}

TEST_F(MainScene, ABatchQueuesTheGoodFilesAndShowsWhyABadOneIsSkipped) {
    auto main = make_main();
    kvtest::TempDir dir;
    const fs::path bad = dir / "broken.mp4";
    kvtest::write_file(bad, "not a film");

    main->open_many({kvtest::h264_clip(), bad, kvtest::letterboxed_clip()});
    // A reference to the live list, so the size check after the second batch sees the list as it
    // is then.
    const auto& queue = app.korvane.conversion_list;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0]->source, kvtest::h264_clip());
    EXPECT_EQ(queue[1]->source, kvtest::letterboxed_clip());
    EXPECT_FALSE(queue[0]->video_settings.conversion_commands.empty());
    // Only the bad file's message; the batch went on once it was answered.
    EXPECT_EQ(error_texts(dialogs), std::vector<std::string>{"Not a video file<br>" + bad.string()});
    EXPECT_TRUE(fs::exists(app.korvane.queue_path));
    // The last one was queued and cleared; the controls are on again.
    EXPECT_FALSE(app.korvane.current_video);
    // The controls stay usable after a batch, whereas a failed single load switches them off.
    EXPECT_TRUE(main->widgets.crop.top->isEnabled());

    // Another batch while a video is loaded asks first; No keeps it.
    ASSERT_TRUE(drop(*main, {file_url(kvtest::h264_clip())}));
    dialogs.buttons = {korvane::ScriptedDialogService::Button::No};
    main->open_many({kvtest::letterboxed_clip()});
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_TRUE(app.korvane.current_video);
}

TEST_F(MainScene, ABatchShowsAnOutputAlreadyQueuedAndGoesOn) {
    // The same name each time: the second copy of a file has the first one's output.
    config().output_name_format = "{source}";
    auto main = make_main();
    // The usual proposal ends in varying digits and would keep the two copies apart; the plain
    // pattern makes their outputs equal. The third file shows that the batch goes on after the
    // refusal, leaving two entries from three files.
    main->open_many({kvtest::h264_clip(), kvtest::h264_clip(), kvtest::letterboxed_clip()});
    const auto& queue = app.korvane.conversion_list;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0]->source, kvtest::h264_clip());
    EXPECT_EQ(queue[1]->source, kvtest::letterboxed_clip());
    const auto errors = error_texts(dialogs);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], queue[0]->video_settings.output_path->string() + " out file is already in queue");
}

TEST_F(MainScene, CancellingABatchStopsBeforeTheNextFile) {
    auto main = make_main();
    // Cancel once the first file is queued, as a click seen at the next progress report.
    QTimer clicker;
    // An interval of 0 fires whenever events are processed, so the handler gets its turn inside
    // open_many() each time the batch lets Qt work.
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Waits for the moment the first file is in the list. Cancelling earlier would leave
        // nothing queued, and later more than one.
        if (app.korvane.conversion_list.size() != 1) return;
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* bar = qobject_cast<korvane::ProgressBar*>(w); bar && bar->status_text() == "Loading Videos") {
                // Stopped before the cancel, so that events processed during cancel() cannot run
                // this handler again. The status text picks the batch's bar among the top-level
                // windows.
                clicker.stop();
                bar->cancel();
            }
    });
    clicker.start();
    main->open_many({kvtest::h264_clip(), kvtest::letterboxed_clip(), kvtest::full_hd_clip()});
    clicker.stop();
    ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_EQ(app.korvane.conversion_list[0]->source, kvtest::h264_clip());
}

TEST_F(MainScene, AConcatenationListWithGifShowsTheConcatenationError) {
    auto main = make_main();
    // GIF is chosen before the list is opened, so the conflict between encoder and source shows up
    // while loading.
    main->widgets.convert_to->setCurrentText("GIF");
    ASSERT_EQ(main->convert_to(), "GIF");
    kvtest::TempDir dir;
    const fs::path list = dir / "list.txt";
    kvtest::write_file(list, "file '" + kvtest::h264_clip().string() + "'\nfile '" +
                                 kvtest::letterboxed_clip().string() + "'");

    dialogs.paths = {{list}};
    main->open_file();
    EXPECT_EQ(error_texts(dialogs), std::vector<std::string>{"GIF does not support concatenating files together"});
    // The source stays loaded: another encoder can still take it.
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_TRUE(app.korvane.current_video->concat);
    EXPECT_EQ(main->input_video, list);
    EXPECT_EQ(text(main->output_video_path_widget).rfind("list-korvane-", 0), 0u);
    // The preview and analysis take the list's entry for the slider, not the list.
    EXPECT_EQ(main->source_material(), kvtest::letterboxed_clip());
}

TEST_F(MainScene, ReloadingAQueuedVideoShowsItsStoredChoices) {
    auto main = make_main();
    ASSERT_TRUE(drop(*main, {file_url(kvtest::full_hd_clip())}));
    auto& w = main->widgets;
    w.convert_to->setCurrentText("AVC (x264)");
    w.output_type_combo->setCurrentText(".mp4");
    w.flip->setCurrentIndex(2);
    w.rotate->setCurrentIndex(1);
    w.crop.top->setText("140");
    w.crop.bottom->setText("140");
    // The start is moved but the end time is left alone, which makes the video run to its end; the
    // check after the reload depends on that.
    w.start_time->setText("0:00:00.10");
    w.resolution_drop_down->setCurrentText("720 H");
    w.fast_time->setCurrentText("exact");
    w.remove_metadata->setChecked(false);
    main->output_video_path_widget->setText("kept");
    main->video_options->advanced->video_title->setText("A title");
    // Remembered now, because queueing clears the window and the path could not be read from it
    // afterwards.
    const std::string output = main->output_video();
    ASSERT_EQ(main->add_to_queue(), true);
    ASSERT_FALSE(app.korvane.current_video);
    const auto queued = app.korvane.conversion_list.at(0);
    // Marks the entry as running so that the later check for ready() means something: the reload
    // has to reset the status itself.
    queued->status.running = true;

    // Meanwhile another encoder and plain choices are shown.
    w.convert_to->setCurrentText("VP9");
    w.flip->setCurrentIndex(0);
    main->reload_video_from_queue(queued);
    // The same object is current again, not a copy, so later edits in the window reach the video
    // that was queued.
    EXPECT_EQ(app.korvane.current_video, queued);
    EXPECT_EQ(main->input_video, kvtest::full_hd_clip());
    EXPECT_EQ(main->convert_to(), "AVC (x264)");
    EXPECT_EQ(main->output_video(), output);
    EXPECT_EQ(w.output_type_combo->currentText(), ".mp4");
    EXPECT_EQ(w.flip->currentIndex(), 2);
    EXPECT_EQ(w.rotate->currentIndex(), 1);
    EXPECT_EQ(text(w.crop.top), "140");
    EXPECT_EQ(text(w.crop.left), "0");
    EXPECT_EQ(text(w.start_time), "0:00:00.10");
    // Stored as "to the end": the duration is shown.
    EXPECT_EQ(text(w.end_time), korvane::number_to_time(queued->duration.to_double()));
    EXPECT_EQ(w.resolution_drop_down->currentText(), "720 H");
    EXPECT_EQ(w.fast_time->currentText(), "exact");
    EXPECT_FALSE(w.remove_metadata->isChecked());
    EXPECT_EQ(main->video_options->advanced->video_title->text(), "A title");
    EXPECT_EQ(texts(w.video_track), std::vector<std::string>{"0: h264 8-bit "});
    EXPECT_TRUE(queued->status.ready());
    EXPECT_TRUE(w.crop.top->isEnabled());
    EXPECT_FALSE(main->loading_video);
    ASSERT_TRUE(queued->work_path);
    EXPECT_TRUE(fs::is_directory(*queued->work_path));
    ASSERT_FALSE(main->video_options->commands->commands.empty());
    // The line is built for the stored encoder and not for the VP9 that was shown just before the
    // reload.
    EXPECT_NE(main->video_options->commands->commands[0].command.find("libx264"), std::string::npos);
}

TEST_F(MainScene, AQueuedVideoOfAnEncoderNoLongerRegisteredStaysQueued) {
    auto main = make_main();
    kvtest::LogCapture logs;
    auto video = std::make_shared<korvane::Video>();
    video->source = kvtest::h264_clip();
    // The video is put together by hand with x264 settings and is never loaded through the window.
    // The encoder is removed after the window was made, so the lookup during the reload fails.
    video->video_settings.video_encoder_settings = korvane::x264Settings{};
    app.korvane.encoders->erase("AVC (x264)");
    // This local hides the text() helper within the test, so field texts cannot be read with it
    // here.
    const std::string text =
        "That video was added with an encoder that is no longer available, unable to load from queue";
    // The failure is reported twice, by a dialog and by an exception to the caller. Neither may
    // leave a half-loaded video or a set loading flag behind.
    EXPECT_THROW(main->reload_video_from_queue(video), korvane::KorvaneInternalException);
    EXPECT_EQ(error_texts(dialogs), std::vector<std::string>{text});
    EXPECT_FALSE(app.korvane.current_video);
    EXPECT_FALSE(main->loading_video);
}

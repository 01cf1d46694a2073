/*
 * Drives the main window as a user would, with drops, field edits and button clicks, and checks
 * how crop values and output names come out. A test makes its window, drops a clip on it, then
 * compares the fields, the captured log and the built command lines. The fixture's app, config()
 * and dialogs are shared between test and window, so settings and scripted dialog answers must be
 * in place before the action that reads them. Log captures are likewise opened just before the
 * step whose records are wanted.
 */
#include "korvane/widgets/main/main_widget.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>

#include <fmt/format.h>

#include <regex>

#include "korvane/probe/vane.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/main_scene.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using korvane::Crop;
using korvane::Main;
using kvtest::MainScene;

namespace {

using kvtest::text;

// Sends the drag-enter first and the drop second, the order in which a desktop delivers them.
// sendEvent runs the handlers before it returns, so the stack-held mime data outlives both events
// and callers can check the loaded video on their next line.
void drop(Main& main, const fs::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &enter);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &event);
}

// Returns the first button whose text equals the label exactly, or null when there is none. The
// caller below clicks the result without a check, so a renamed button would crash that test rather
// than fail an expectation.
QPushButton* button_named(Main& main, const QString& label) {
    for (auto* b : main.buttons)
        if (b->text() == label) return b;
    return nullptr;
}

// The crop group's reset button: the one in the row of the "Reset" label.
QPushButton* crop_reset(Main& main) {
    // Walks every horizontal layout below the window and looks for the label and its right-hand
    // neighbour. Stopping at i + 1 < count keeps the neighbour's index valid. Spacers and nested
    // layouts have a null widget(), which qobject_cast passes on as null, so they are skipped. If
    // the neighbour is not a push button the result is null too.
    for (auto* row : main.findChildren<QHBoxLayout*>())
        for (int i = 0; i + 1 < row->count(); ++i)
            if (auto* l = qobject_cast<QLabel*>(row->itemAt(i)->widget()); l && l->text() == "Reset")
                return qobject_cast<QPushButton*>(row->itemAt(i + 1)->widget());
    return nullptr;
}

// Looks for the word anywhere in the style sheet. The normal style, "QLineEdit{color: black;}",
// does not contain it, so the two states cannot be confused.
bool red(const QLineEdit* field) { return field->styleSheet().contains("red"); }

// Keeps the records that start with the search task's prefix and joins what follows with single
// blanks, in log order. Two searches logged as "... at 0:00:10" and "... at 0:00:19" give "0:00:10
// 0:00:19"; no search gives an empty string.
std::string joined_task_names(const kvtest::LogCapture& logs) {
    std::string out;
    const std::string prefix = "INFO:Running task Auto Crop - Finding black bars at ";
    for (const auto& line : logs.records())
        if (line.text.rfind(prefix, 0) == 0) out += (out.empty() ? "" : " ") + line.text.substr(prefix.size());
    return out;
}

}  // namespace

TEST_F(MainScene, CropChecks) {
    auto main = make_main();
    drop(*main, kvtest::full_hd_clip());
    ASSERT_TRUE(app.korvane.current_video);
    auto& crop = main->widgets.crop;
    struct Case {
        const char *top, *bottom, *left, *right;
        std::optional<Crop> result;
        const char* warning;  // logged, with the pair of fields turned red
        bool vertical;
    };
    // The picture is 1920x1080, so the second case keeps 1080 - 140 - 140 = 800 lines and the
    // third 1920 - 6 - 8 = 1906 by 1080 - 2 - 4 = 1074. The 540/540 and 960/960 cases sit exactly
    // on the limit: a remaining size of 0 is refused just as a negative one is. All zeros give no
    // crop and no warning. A -2 at the bottom or right would make the picture larger than the
    // source, hence the different message.
    const Case cases[] = {
        {"0", "0", "0", "0", std::nullopt, nullptr, false},
        {"140", "140", "0", "0", Crop{.top = 140, .right = 0, .bottom = 140, .left = 0, .width = 1920, .height = 800},
         nullptr, false},
        {"2", "4", "6", "8", Crop{.top = 2, .right = 8, .bottom = 4, .left = 6, .width = 1906, .height = 1074}, nullptr,
         false},
        {"-2", "0", "0", "0", std::nullopt, "Top must be positive number", true},
        {"600", "600", "0", "0", std::nullopt, "Total video height must be greater than 0", true},
        {"540", "540", "0", "0", std::nullopt, "Total video height must be greater than 0", true},
        {"0", "-2", "0", "0", std::nullopt, "Height must be smaller than video height", true},
        {"0", "0", "-2", "0", std::nullopt, "Left must be positive number", false},
        {"0", "0", "960", "960", std::nullopt, "Total video width must be greater than 0", false},
        {"0", "0", "0", "-2", std::nullopt, "Width must be smaller than video width", false},
        // The height is checked before the width.
        {"-2", "0", "-2", "0", std::nullopt, "Top must be positive number", true},
    };
    for (const auto& c : cases) {
        const std::string what = fmt::format("{} {} {} {}", c.top, c.bottom, c.left, c.right);
        {
            // The guard lives for this block alone, so it is gone again when build_crop() is
            // called below. The four texts form one case and should be judged together, not after
            // each edit. Clearing the styles keeps red from the previous case out of this one.
            korvane::LoadingGuard hold(*main);
            crop.top->setText(c.top);
            crop.bottom->setText(c.bottom);
            crop.left->setText(c.left);
            crop.right->setText(c.right);
            for (auto* f : {crop.top, crop.bottom, crop.left, crop.right}) f->setStyleSheet("");
        }
        // Opened after the fields are set, so that the records come from build_crop() and the
        // check for an empty log means what it says.
        kvtest::LogCapture logs;
        EXPECT_EQ(main->build_crop(), c.result) << what;
        if (c.warning) {
            EXPECT_TRUE(logs.has(std::string("WARNING:Invalid Crop: ") + c.warning)) << what;
            // Both fields of the faulty pair must be red, and the other pair must not both be red.
            // For "-2 0 -2 0" both directions are wrong, yet the top and bottom pair is the one
            // marked, because checking ends at the first error.
            EXPECT_EQ(red(crop.top) && red(crop.bottom), c.vertical) << what;
            EXPECT_EQ(red(crop.left) && red(crop.right), !c.vertical) << what;
        } else {
            EXPECT_TRUE(logs.records().empty()) << what;
            for (auto* f : {crop.top, crop.bottom, crop.left, crop.right})
                EXPECT_TRUE(f->styleSheet().startsWith("QLineEdit{color: black;}")) << what;
        }
    }

    // A field that holds no whole number gives no crop.
    for (const char* unreadable : {"", "-"}) {
        {
            korvane::LoadingGuard hold(*main);
            crop.left->setText(unreadable);
        }
        kvtest::LogCapture logs;
        EXPECT_FALSE(main->build_crop());
        EXPECT_TRUE(logs.has("ERROR:Invalid crop")) << unreadable;
    }

    // The built lines follow the fields; a bad crop builds them uncropped.
    crop.left->setText("0");
    // These edits are made without the guard, so they rebuild the command lines by themselves. The
    // filter lists width, height, left and top: 1080 - 140 - 140 = 800 gives crop=1920:800:0:140.
    // The reference to the command list stays in use, so the later check after "-2" reads the
    // rebuilt line.
    crop.top->setText("140");
    crop.bottom->setText("140");
    const auto& commands = main->video_options->commands->commands;
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(commands[0].command.find("crop=1920:800:0:140"), std::string::npos) << commands[0].command;
    crop.top->setText("-2");
    EXPECT_EQ(commands[0].command.find("crop="), std::string::npos) << commands[0].command;
    EXPECT_FALSE(app.korvane.current_video->video_settings.crop);
}

TEST_F(MainScene, CropResetRefreshesOnce) {
    auto main = make_main();
    drop(*main, kvtest::full_hd_clip());
    auto& crop = main->widgets.crop;
    QPushButton* reset = crop_reset(*main);
    ASSERT_NE(reset, nullptr);
    // The second round leaves the bottom at "0" before the reset. Setting a QLineEdit to the text
    // it already has emits no textChanged, so a refresh that hung on the bottom field's change
    // would be missed there. Both rounds must give exactly one refresh.
    for (const bool bottom_set : {true, false}) {
        crop.top->setText("140");
        crop.left->setText("8");
        crop.bottom->setText(bottom_set ? "140" : "0");
        // Zeroed after the edits above, since those can refresh as well; what is counted is the
        // click alone.
        main->refreshes = 0;
        reset->click();
        EXPECT_EQ(main->refreshes, 1) << bottom_set;
        for (auto* f : {crop.top, crop.bottom, crop.left, crop.right}) EXPECT_EQ(text(f), "0");
        EXPECT_FALSE(app.korvane.current_video->video_settings.crop) << "the lines are built uncropped again";
    }
}

TEST_F(MainScene, AutoCropFindsTheLetterboxedPicture) {
    auto main = make_main();
    drop(*main, kvtest::letterboxed_clip());
    using L = kvtest::Letterbox;
    auto& crop = main->widgets.crop;
    kvtest::LogCapture logs;
    // Top and bottom both change in the click below, yet the window may refresh just once, so the
    // counter starts from zero after the drop.
    main->refreshes = 0;
    button_named(*main, "Auto")->click();
    EXPECT_EQ(text(crop.top), std::to_string(L::bar));
    EXPECT_EQ(text(crop.bottom), std::to_string(L::bar));
    EXPECT_EQ(text(crop.left), "0");
    EXPECT_EQ(text(crop.right), "0");
    EXPECT_EQ(main->refreshes, 1);
    // A 1-second source is searched at its start only.
    EXPECT_EQ(joined_task_names(logs), "0:00:00");
    const auto& commands = main->video_options->commands->commands;
    ASSERT_EQ(commands.size(), 1u);
    // The bar is cut at the top and at the bottom, so the height shrinks by twice its size while
    // the top offset is one bar. The width stays whole and the left offset is 0.
    EXPECT_NE(commands[0].command.find(fmt::format("crop={}:{}:0:{}", L::width, L::height - 2 * L::bar, L::bar)),
              std::string::npos)
        << commands[0].command;

    // A profile that asks for it crops at loading.
    config().profile().auto_crop = true;
    // Unloads the first video, so the next drop meets an empty window and has no discard question
    // to answer. After it the fields are filled without a click on "Auto".
    main->clear_current_video();
    drop(*main, kvtest::letterboxed_clip());
    EXPECT_EQ(text(crop.top), std::to_string(L::bar));
    EXPECT_EQ(text(crop.bottom), std::to_string(L::bar));
}

TEST_F(MainScene, AutoCropRefusesTooMuchAndReportsNothingFound) {
    kvtest::TempDir dir;
    // Black but for a small square: the detector would cut nearly all of it.
    const fs::path dark = dir / "dark.mp4";
    // One second of 320x240 black with a white 20x20 square at 150,110. Cutting to the square
    // would take 150 from the left and right and 110 from the top and bottom, leaving 20x20. The
    // expected warning leaves the exact numbers open.
    kvtest::copy_of_clip(
        {"dark.mp4",
         {},
         {{"-f", "lavfi", "-i", "color=black:s=320x240:d=1:r=25,drawbox=x=150:y=110:w=20:h=20:color=white:t=fill",
           "-c:v", "libx264", "-pix_fmt", "yuv420p", "dark.mp4"}}},
        dark);
    auto main = make_main();
    drop(*main, dark);
    auto& crop = main->widgets.crop;
    {
        kvtest::LogCapture logs;
        main->get_auto_crop();
        bool warned = false;
        for (const auto& line : logs.records())
            warned |= std::regex_match(line.text, std::regex(R"(WARNING:Autocrop tried to crop too much \(left \d+, )"
                                                             R"(top \d+, right \d+, bottom \d+\), ignoring)"));
        EXPECT_TRUE(warned);
        for (auto* f : {crop.top, crop.bottom, crop.left, crop.right}) EXPECT_EQ(text(f), "0");
    }

    // Past the end there are no frames to look at. FFmpeg's own answer there
    // is checked with the search itself; here ten searches answer as it does,
    // without ten starts of FFmpeg.
    app.korvane.current_video->duration = 100;
    // A shell script stands in for FFmpeg and prints a summary without crop values to stderr. It
    // needs the execute permission set below before the window can start it.
    const fs::path past_end = dir / "ffmpeg";
    kvtest::write_file(past_end,
                       "#!/bin/sh\n"
                       "echo 'frame=    0 fps=0.0 q=0.0 Lsize=N/A time=00:00:00.00 bitrate=N/A speed=   0x' >&2\n"
                       "echo 'Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)' "
                       ">&2\n");
    fs::permissions(past_end, fs::perms::owner_all);
    config().ffmpeg = past_end;
    kvtest::LogCapture logs;
    main->get_auto_crop();
    // With a duration of 100 the ten searches start at 10 seconds and move on by 9: 10, 19, 28 and
    // so on up to 10 + 9 * 9 = 91, which is shown as 0:01:31.
    EXPECT_EQ(joined_task_names(logs),
              "0:00:10 0:00:19 0:00:28 0:00:37 0:00:46 0:00:55 0:01:04 0:01:13 0:01:22 0:01:31");
    EXPECT_TRUE(logs.has(
        "WARNING:Autocrop did not return crop points, please use a ffmpeg version with cropdetect filter"));
    for (auto* f : {crop.top, crop.bottom, crop.left, crop.right}) EXPECT_EQ(text(f), "0");
}

TEST_F(MainScene, OutputNamesFollowThePatternAndTheConfiguredFolder) {
    auto main = make_main();
    const fs::path clip = kvtest::h264_clip();
    const std::string stem = clip.stem().string();

    kvtest::TempDir out;
    config().output_directory = out.path();
    config().output_name_format = "{source}_{datetime}";
    drop(*main, clip);
    EXPECT_EQ(main->widgets.output_directory->text().toStdString(), out.path().string());
    EXPECT_TRUE(std::regex_match(text(main->output_video_path_widget),
                                 std::regex(stem + R"(_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d)")))
        << text(main->output_video_path_widget);
    // The folder comes back with a trailing slash, while the folder field shows the same path
    // without one.
    const auto [folder, name] = main->generate_output_filename();
    EXPECT_EQ(folder, out.path().string() + "/");

    // A pattern that cannot be filled still gives the source a name.
    config().output_directory = false;
    // The second brace is never closed, so the pattern cannot be filled. The name then falls back
    // to the source's stem, "-korvane-" and four hex digits, and a warning quotes the pattern.
    config().output_name_format = "{source}-{title";
    kvtest::LogCapture logs;
    // The first clip is still loaded, so the second drop asks whether to discard it; without a
    // scripted Yes the new pattern would not be reached.
    dialogs.buttons = {korvane::ScriptedDialogService::Button::Yes};
    drop(*main, clip);
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_TRUE(std::regex_match(text(main->output_video_path_widget), std::regex(stem + "-korvane-[0-9a-f]{4}")));
    EXPECT_TRUE(logs.has_prefix("WARNING:Output name pattern \"{source}-{title\" cannot be filled"));
    EXPECT_EQ(main->widgets.output_directory->text().toStdString(), clip.parent_path().string());
}

TEST_F(MainScene, SaveAndFolderDialogs) {
    auto main = make_main();
    const fs::path clip = kvtest::h264_clip();
    drop(*main, clip);
    auto& w = main->widgets;
    ASSERT_EQ(w.output_type_combo->currentText(), ".mkv");
    kvtest::TempDir dir;

    // An extension the encoder does not offer leaves the choice as it was.
    dialogs.paths = {{dir / "out.webm"}};
    main->output_path_button->click();
    ASSERT_EQ(dialogs.of_kind<korvane::FileRequest>().size(), 1u);
    const auto save = dialogs.of_kind<korvane::FileRequest>()[0];
    EXPECT_EQ(save.kind, korvane::FileRequest::Kind::SaveFile);
    EXPECT_EQ(save.caption, "Save Video As");
    EXPECT_EQ(save.filter, "Save File (*.mkv)");
    EXPECT_EQ(save.dir.parent_path(), clip.parent_path());
    EXPECT_TRUE(std::regex_match(save.dir.filename().string(),
                                 std::regex(clip.stem().string() + "-korvane-[0-9a-f]{4}\\.mkv")))
        << save.dir;
    EXPECT_EQ(text(main->output_video_path_widget), "out");
    EXPECT_EQ(w.output_directory->text().toStdString(), dir.path().string());
    EXPECT_EQ(w.output_type_combo->currentText(), ".mkv");

    // Here the extension is on offer, so folder, name and type are all taken from the chosen path.
    // The folder "sub" is never created by the test, so choosing it does not require it to exist.
    dialogs.paths = {{dir / "sub" / "film.mp4"}};
    main->output_path_button->click();
    EXPECT_EQ(main->output_video(), (dir / "sub" / "film.mp4").string());

    // Cancelled: nothing changes.
    main->output_path_button->click();
    EXPECT_EQ(main->output_video(), (dir / "sub" / "film.mp4").string());

    // Forgets the save requests from above, so that at(0) is the folder request.
    dialogs.requests.clear();
    dialogs.paths = {{fs::path(dir.path().string() + "/chosen/")}};
    w.output_directory->click();
    const auto folder = dialogs.of_kind<korvane::FileRequest>().at(0);
    EXPECT_EQ(folder.kind, korvane::FileRequest::Kind::ChooseFolder);
    EXPECT_EQ(folder.caption, "Save Directory");
    // The dialog starts at the source's folder, although an output folder was chosen before. The
    // slash matters to the comparison: as fs::path values "a/b/" and "a/b" differ. The chosen
    // folder, in turn, loses its trailing slash when shown.
    EXPECT_EQ(folder.dir, fs::path(clip.parent_path().string() + "/"));
    EXPECT_EQ(w.output_directory->text().toStdString(), (dir / "chosen").string());
}

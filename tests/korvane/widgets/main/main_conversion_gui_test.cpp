// The main widget's side of the worker protocol, against a scripted worker:
// the test reads the requests the widget puts on the work queue and answers
// on the status queue, as the worker would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

#include "korvane/encoders/common/settings_panel.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/thumbnail_creator.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Button = korvane::ScriptedDialogService::Button;
using korvane::Video;

namespace {

using kvtest::soon;

std::vector<std::string> texts_of(const std::vector<korvane::ErrorRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.text);
    return out;
}

// The checks' question naming the file with content when `asked`, else no question at all.
void expect_overwrite_question(const std::vector<korvane::QuestionRequest>& questions, bool asked,
                               const fs::path& file) {
    ASSERT_EQ(questions.size(), asked ? 1u : 0u);
    if (!asked) return;
    EXPECT_EQ(questions[0].text, "That output file already exists and is not empty!\n" + file.string());
    EXPECT_EQ(questions[0].yes_text, "Overwrite");
    EXPECT_EQ(questions[0].no_text, "Cancel");
}

class Conversion : public kvtest::MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        app.korvane.worker_queue = korvane::MessageQueue::create();
        app.korvane.status_queue = korvane::MessageQueue::create();
        main = make_main();
    }
    void TearDown() override {
        main.reset();
        MainScene::TearDown();
    }

    // A queued video with `commands` command lines, output beside the sandbox.
    std::shared_ptr<Video> queue(const std::string& name, int commands = 1) {
        auto video = std::make_shared<Video>();
        video->source = sandbox.root() / (name + ".mkv");
        video->work_path = sandbox.root() / ("temp_" + name);
        video->video_settings.output_path = sandbox.root() / (name + "-out.mkv");
        for (int i = 1; i <= commands; ++i) {
            korvane::Command c;
            c.command = "ffmpeg -i \"" + name + ".mkv\" pass" + std::to_string(i);
            video->video_settings.conversion_commands.push_back(c);
        }
        app.korvane.conversion_list.push_back(video);
        return video;
    }

    // The next request the widget sent, or nothing within `wait`.
    std::optional<std::vector<std::string>> request(std::chrono::milliseconds wait = 5s) {
        auto m = app.korvane.worker_queue->get(wait);
        if (!m.is_list()) return std::nullopt;
        return m.list;
    }
    // The next request the widget has sent by now, or nothing. The widget
    // sends from this thread only, so once what it put has reached the pipe,
    // waiting longer could bring nothing more.
    std::optional<std::vector<std::string>> sent_by_now() {
        EXPECT_TRUE(app.korvane.worker_queue->flush());
        return request(0ms);
    }
    // The "execute" of this video's command `index` (from 0).
    std::vector<std::string> execute_of(const Video& v, int index) {
        const auto& c = v.video_settings.conversion_commands[static_cast<std::size_t>(index)];
        return {"execute", v.uuid, c.uuid, c.command, v.work_path->string(), v.video_settings.output_path->stem().string()};
    }
    // The worker's reply about a video's command, handled on the GUI thread.
    void reply(const std::string& word, const Video& v, int index) {
        const std::string command = v.video_settings.conversion_commands[static_cast<std::size_t>(index)].uuid;
        reply_raw({word, v.uuid, command});
    }
    void reply_raw(const std::vector<std::string>& message) {
        const auto before = handled;
        app.korvane.status_queue->put(message);
        ASSERT_TRUE(soon([&] { return handled > before; }));
    }
    void count_replies() {
        QObject::connect(main.get(), &korvane::MainPage::status_update_signal, main.get(),
                         [this](const QStringList&) { ++handled; });
    }

    std::string button() const { return main->widgets.convert_button->text().toStdString(); }
    bool encoding() const { return app.korvane.currently_encoding; }

    std::unique_ptr<kvtest::CountingMain> main;
    int handled = 0;
};

}  // namespace

TEST_F(Conversion, AVideoOfTwoCommandsRunsBothThenThePausedQueueStopsQuietly) {
    count_replies();
    auto first = queue("first", 2);
    auto second = queue("second");

    main->encode_video();
    EXPECT_EQ(request(), execute_of(*first, 0));
    EXPECT_TRUE(encoding());
    EXPECT_TRUE(first->status.running);
    EXPECT_EQ(button(), "Cancel  ");
    EXPECT_FALSE(main->widgets.start_time->isEnabled());

    // Paused while the first video runs: its second command still goes.
    app.korvane.conversion_paused = true;
    reply("complete", *first, 0);
    EXPECT_EQ(request(), execute_of(*first, 1));
    EXPECT_EQ(first->status.current_command, 1);
    EXPECT_TRUE(first->status.running);

    // Then the next would be another video: the run ends without a word.
    reply("complete", *first, 1);
    EXPECT_TRUE(first->status.complete);
    EXPECT_FALSE(first->status.running);
    EXPECT_FALSE(sent_by_now());
    EXPECT_FALSE(encoding());
    EXPECT_EQ(button(), "Convert  ");
    EXPECT_TRUE(dialogs.requests.empty());

    // Resuming starts the second; its end finishes the queue with the message.
    app.korvane.conversion_paused = false;
    EXPECT_TRUE(main->send_next_video());
    EXPECT_EQ(request(), execute_of(*second, 0));
    EXPECT_TRUE(encoding());
    EXPECT_EQ(button(), "Cancel  ");
    reply("complete", *second, 0);
    EXPECT_TRUE(second->status.complete);
    EXPECT_FALSE(encoding());
    const auto info = dialogs.of_kind<korvane::InformationRequest>();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].text, "All queue items have completed");
    EXPECT_EQ(info[0].title, "Success");
    // Nothing left to start.
    EXPECT_FALSE(main->send_next_video());
    EXPECT_FALSE(sent_by_now());
}

TEST_F(Conversion, AnErrorStopsTheRunUnlessErrorsAreIgnored) {
    count_replies();
    struct Case {
        bool ignore;
        bool quiet;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.ignore ? "ignoring errors" : c.quiet ? "without messages" : "stopping on errors");
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        config().disable_complete_message = c.quiet;
        main->video_options->queue->ignore_errors_box->setChecked(c.ignore);
        auto one = queue("one"), two = queue("two"), three = queue("three");

        main->encode_video();
        EXPECT_EQ(request(), execute_of(*one, 0));
        reply("complete", *one, 0);
        EXPECT_EQ(request(), execute_of(*two, 0));
        reply("error", *two, 0);
        EXPECT_TRUE(two->status.error);
        EXPECT_FALSE(two->status.running);
        if (!c.ignore) {
            EXPECT_FALSE(sent_by_now());
            EXPECT_FALSE(encoding());
            EXPECT_EQ(button(), "Convert  ");
            EXPECT_TRUE(three->status.ready());
            const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
            if (c.quiet) {
                EXPECT_TRUE(errors.empty());
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].text, "There was an error during conversion and the queue has stopped");
                EXPECT_EQ(errors[0].title, "Error");
            }
            continue;
        }
        // The third goes on, and the run still ends as a success.
        EXPECT_EQ(request(), execute_of(*three, 0));
        reply("complete", *three, 0);
        EXPECT_FALSE(encoding());
        EXPECT_TRUE(dialogs.of_kind<korvane::ErrorRequest>().empty());
        const auto info = dialogs.of_kind<korvane::InformationRequest>();
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0].text, "All queue items have completed");
    }
}

TEST_F(Conversion, CancelAsksThenTheReplyEndsTheRunAndOffersToDeleteTheOutput) {
    count_replies();
    struct Case {
        const char* what;
        bool output_exists;
        Button answer;
        bool deleted;
    };
    const Case cases[] = {
        {"delete", true, Button::Yes, true},
        {"keep", true, Button::No, false},
        {"no output yet", false, Button::Yes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        auto video = queue(c.what);
        const fs::path out = *video->video_settings.output_path;
        main->encode_video();
        ASSERT_EQ(request(), execute_of(*video, 0));
        if (c.output_exists) kvtest::write_file(out, "partial");

        // Asked first; No leaves the run alone.
        dialogs.buttons = {Button::No};
        main->encode_video();
        EXPECT_FALSE(sent_by_now());
        EXPECT_TRUE(encoding());
        dialogs.buttons = {Button::Yes};
        main->encode_video();
        EXPECT_EQ(request(), (std::vector<std::string>{"cancel"}));
        // The run goes on until the worker says it was cancelled.
        EXPECT_TRUE(encoding());
        const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].text, "Are you sure you want to stop the current encode?");
        EXPECT_EQ(asked[1].title, "Confirm Stop Encode");

        dialogs.buttons = {c.answer};
        reply("cancelled", *video, 0);
        EXPECT_TRUE(video->status.cancelled);
        EXPECT_FALSE(video->status.running);
        EXPECT_FALSE(encoding());
        EXPECT_EQ(button(), "Convert  ");
        const auto questions = dialogs.of_kind<korvane::QuestionRequest>();
        if (c.output_exists) {
            ASSERT_EQ(questions.size(), 3u);
            EXPECT_EQ(questions[2].text, "Conversion cancelled, delete incomplete file\n" + out.string() + "?");
            EXPECT_EQ(questions[2].title, "Cancelled");
            EXPECT_EQ(questions[2].yes_text, "Delete");
            EXPECT_EQ(questions[2].no_text, "Keep");
        } else {
            EXPECT_EQ(questions.size(), 2u);
        }
        EXPECT_EQ(fs::exists(out), c.output_exists && !c.deleted);
        // Neither a message nor another video.
        EXPECT_TRUE(dialogs.of_kind<korvane::InformationRequest>().empty());
        EXPECT_FALSE(sent_by_now());
    }
}

// The run ends while Cancel's question is open: the question closes with it
// (as No, so nothing is cancelled) and the end's message follows it rather
// than opening on top of it. A reply that only moves the run on keeps it open.
TEST_F(Conversion, TheStopQuestionGoesWithTheRunThatEndsWhileItIsOpen) {
    count_replies();
    struct Case {
        const char* what;
        const char* word;
        std::string told;
    };
    const Case cases[] = {
        {"finished", "complete", "All queue items have completed"},
        {"failed", "error", "There was an error during conversion and the queue has stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        dialogs.withdrawn.clear();
        auto video = queue(c.what);
        main->encode_video();
        ASSERT_EQ(request(), execute_of(*video, 0));

        std::optional<std::size_t> told_while_open;
        dialogs.buttons = {Button::Yes};
        dialogs.while_asking = {[&] {
            reply(c.word, *video, 0);
            told_while_open = dialogs.requests.size() - 1;
        }};
        main->encode_video();
        EXPECT_EQ(told_while_open, std::optional<std::size_t>(0));
        const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Confirm Stop Encode");
        EXPECT_FALSE(asked[0].key.empty());
        EXPECT_EQ(dialogs.withdrawn, std::vector<std::string>{asked[0].key});
        EXPECT_FALSE(encoding());
        EXPECT_EQ(button(), "Convert  ");
        EXPECT_FALSE(sent_by_now()) << "a cancel was sent for a run that had ended";
        ASSERT_EQ(dialogs.requests.size(), 2u);
        const auto* info = std::get_if<korvane::InformationRequest>(&dialogs.requests[1]);
        const auto* error = std::get_if<korvane::ErrorRequest>(&dialogs.requests[1]);
        EXPECT_EQ(info ? info->text : error ? error->text : std::string(), c.told);
        dialogs.buttons.clear();
    }

    app.korvane.conversion_list.clear();
    dialogs.requests.clear();
    dialogs.withdrawn.clear();
    auto first = queue("one");
    auto second = queue("two");
    main->encode_video();
    ASSERT_EQ(request(), execute_of(*first, 0));
    dialogs.buttons = {Button::Yes};
    dialogs.while_asking = {[&] { reply("complete", *first, 0); }};
    main->encode_video();
    EXPECT_EQ(request(), execute_of(*second, 0));
    EXPECT_EQ(request(), (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(dialogs.withdrawn.empty());
    EXPECT_TRUE(encoding());
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

TEST_F(Conversion, StrayRepliesAreLoggedAndIgnored) {
    count_replies();
    auto done = queue("done");
    done->status.complete = true;
    auto running = queue("running");
    auto waiting = queue("waiting");
    main->encode_video();
    ASSERT_EQ(request(), execute_of(*running, 0));

    kvtest::LogCapture logs;
    // A video the queue does not hold, a finished one, and one not started:
    // none may start a second video beside the running one.
    reply_raw({"complete", "no-such-video", "no-such-command"});
    reply("cancelled", *done, 0);
    reply("complete", *waiting, 0);
    reply_raw({"paused", running->uuid, "x"});
    EXPECT_FALSE(sent_by_now());
    EXPECT_TRUE(encoding());
    EXPECT_TRUE(running->status.running);
    EXPECT_TRUE(done->status.complete);
    EXPECT_FALSE(done->status.cancelled);
    EXPECT_TRUE(waiting->status.ready());
    EXPECT_TRUE(logs.has_prefix("WARNING:Ignoring a reply for no running video of the queue: ('complete', 'no-such-video'"));
    EXPECT_TRUE(dialogs.requests.empty());

    // Resuming meanwhile changes nothing either; the running video's reply goes on.
    EXPECT_FALSE(main->send_next_video());
    EXPECT_FALSE(sent_by_now());
    reply("complete", *running, 0);
    EXPECT_EQ(request(), execute_of(*waiting, 0));
}

TEST_F(Conversion, ConvertRefusesWithoutWorkToDo) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string error;
    };
    const Case cases[] = {
        {"no source and an empty queue", [] {}, "Have to select a video first"},
        {"a paused queue",
         [&] {
             queue("paused");
             app.korvane.conversion_paused = true;
         },
         "Queue is currently paused"},
        {"nothing ready",
         [&] { queue("failed")->status.error = true; },
         "There are no videos to start converting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.korvane.conversion_list.clear();
        app.korvane.conversion_paused = false;
        dialogs.requests.clear();
        c.arrange();
        main->encode_video();
        EXPECT_EQ(texts_of(dialogs.of_kind<korvane::ErrorRequest>()), std::vector<std::string>{c.error});
        EXPECT_FALSE(sent_by_now());
        EXPECT_FALSE(encoding());
        EXPECT_EQ(button(), "Convert  ");
    }
}

TEST_F(Conversion, ConvertWithALoadedSourceQueuesItFirst) {
    // An empty queue: queued without a question and started.
    load(*main, kvtest::h264_clip());
    const auto loaded = app.korvane.current_video;
    main->widgets.convert_button->click();
    ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
    const auto queued = app.korvane.conversion_list[0];
    EXPECT_EQ(queued->uuid, loaded->uuid);
    EXPECT_TRUE(dialogs.of_kind<korvane::QuestionRequest>().empty());
    EXPECT_FALSE(app.korvane.current_video);
    const auto sent = request();
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, execute_of(*queued, 0));
    EXPECT_EQ((*sent)[5], "out");  // no title: the output's name
    EXPECT_EQ(main->video_options->currentIndex(), 7);  // the status tab

    // A queue with a video in it: asked; No starts the queued one and keeps the source.
    app.korvane.currently_encoding = false;
    app.korvane.conversion_list.clear();
    auto waiting = queue("waiting");
    load(*main, kvtest::h264_clip());
    dialogs.buttons = {Button::No};
    main->widgets.convert_button->click();
    const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Add current video to queue?");
    EXPECT_EQ(asked[0].yes_text, "Yes");
    EXPECT_EQ(asked[0].no_text, "No");
    EXPECT_EQ(request(), execute_of(*waiting, 0));
    EXPECT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_TRUE(app.korvane.current_video);
}

// Convert empties the form; the same file opened again once the run has
// ended gets its preview, though every value its key is made of is as before.
TEST_F(Conversion, TheSameFileOpenedAgainAfterARunShowsItsPreview) {
    count_replies();
    const fs::path clip = kvtest::h264_clip();
    auto picture_shown = [&] { return !main->preview_thread() && !main->widgets.preview->pixmap().isNull(); };
    // As the user opens a file; a loaded one is discarded.
    auto open = [&] {
        dialogs.paths = {{clip}};
        dialogs.buttons = {Button::Yes};
        main->open_file();
    };
    open();
    ASSERT_TRUE(soon(picture_shown));
    const std::string key = main->last_thumb_hash;

    main->widgets.convert_button->click();
    ASSERT_TRUE(request());
    ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_EQ(main->widgets.preview->text().toStdString(), "No Video File");
    reply("complete", *app.korvane.conversion_list[0], 0);
    ASSERT_FALSE(encoding());

    open();
    EXPECT_EQ(main->last_thumb_hash, key);
    EXPECT_NE(main->preview_thread(), nullptr) << "no preview was started";
    ASSERT_TRUE(soon(picture_shown)) << main->widgets.preview->text().toStdString();

    // Queued while its preview still runs: that preview's picture never
    // replaces "No Video File".
    open();
    const QPointer<korvane::ThumbnailCreator> running = main->preview_thread();
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(main->add_to_queue(), std::optional<bool>(true));
    EXPECT_EQ(main->preview_thread(), nullptr);
    // Until that preview's thread has ended and all it sent has arrived: the
    // end is the last thing it sends, and the thread is gone after it.
    ASSERT_TRUE(soon([&] { return running.isNull(); }));
    kvtest::settle();
    EXPECT_EQ(main->widgets.preview->text().toStdString(), "No Video File");
    EXPECT_TRUE(main->widgets.preview->pixmap().isNull());
}

TEST_F(Conversion, ChecksBeforeQueueing) {
    const fs::path clip = sandbox.root() / "clip.mp4";
    fs::copy_file(kvtest::h264_clip(), clip);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<Button> answers;
        bool result;
        std::string error;
        bool asked;
    };
    fs::path named;
    auto output = [&](const std::string& name) {
        main->output_video_path_widget->setText(QString::fromStdString(name));
        return named = sandbox.root() / (name + ".mkv");
    };
    const Case cases[] = {
        {"a new file", [&] { output("fresh"); }, {}, true, "", false},
        {"the source itself", [&] {
             main->widgets.output_type_combo->setCurrentText(".mp4");
             output("clip");
         }, {}, false, "Output video path is same as source!", false},
        {"a link to the source", [&] { fs::create_symlink(clip, output("link")); }, {}, false,
         "Output video path is same as source!", false},
        {"no name", [&] { output("  "); }, {}, false, "Please specify output video", false},
        {"an empty file", [&] { kvtest::write_file(output("empty"), ""); }, {}, true, "", false},
        {"a file with content, overwritten", [&] { kvtest::write_file(output("full"), "x"); }, {Button::Yes}, true, "",
         true},
        {"a file with content, cancelled", [&] { kvtest::write_file(output("full2"), "x"); }, {Button::No}, false, "",
         true},
        {"a file with content, question closed", [&] { kvtest::write_file(output("full3"), "x"); },
         {Button::Closed}, false, "", true},
    };
    // Without a source first.
    EXPECT_FALSE(main->encoding_checks());
    EXPECT_EQ(texts_of(dialogs.of_kind<korvane::ErrorRequest>()),
              std::vector<std::string>{"Have to select a video first"});

    load(*main, clip);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        main->widgets.output_type_combo->setCurrentText(".mkv");
        c.arrange();
        dialogs.buttons.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(main->encoding_checks(), c.result);
        const auto errors = texts_of(dialogs.of_kind<korvane::ErrorRequest>());
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        expect_overwrite_question(dialogs.of_kind<korvane::QuestionRequest>(), c.asked, named);
    }
}

// Copy keeps the coded picture as it is; its display rotation survives only
// in the containers whose muxers write it. A source shown turned (ffprobe's
// rotation -90) copied into another asks first.
TEST_F(Conversion, ACopyIntoAContainerThatDropsTheRotationAsksFirst) {
    struct Case {
        const char* what;
        int rotate_tag;  // 270: shown turned by 90 degrees clockwise
        std::string container;
        std::optional<Button> answer;  // none: not asked
        bool queued;
    };
    const Case cases[] = {
        {"into mp4", 270, ".mp4", std::nullopt, true},
        {"into mov", 270, ".mov", std::nullopt, true},
        {"into mkv, copied anyway", 270, ".mkv", Button::Yes, true},
        {"into mkv, to change the container", 270, ".mkv", Button::No, false},
        {"into mkv, question closed", 270, ".mkv", Button::Closed, false},
        {"not rotated, into mkv", 0, ".mkv", std::nullopt, true},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        load(*main, kvtest::banded_clip(c.rotate_tag));
        main->widgets.convert_to->setCurrentText("Copy");
        ASSERT_EQ(main->convert_to(), "Copy");
        main->widgets.output_type_combo->setCurrentText(QString::fromStdString(c.container));
        main->output_video_path_widget->setText(QString::fromStdString("copy" + std::to_string(++made)));
        if (c.answer) dialogs.buttons = {*c.answer};
        const std::size_t before = app.korvane.conversion_list.size();

        EXPECT_EQ(main->add_to_queue(), std::optional<bool>(c.queued));
        const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
        if (!c.answer) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text,
                      "The copied picture is to be shown rotated by 90° clockwise.\n"
                      ".mkv: this container cannot keep a rotation, so the copy would play turned.\n"
                      "Containers that keep it: .mp4, .mov");
            EXPECT_EQ(asked[0].title, "Rotation Not Kept");
            EXPECT_EQ(asked[0].yes_text, "Copy Anyway");
            EXPECT_EQ(asked[0].no_text, "Change Container");
        }
        EXPECT_EQ(app.korvane.conversion_list.size(), before + (c.queued ? 1 : 0));
        // Stopped: the source stays loaded for another container.
        EXPECT_EQ(app.korvane.current_video != nullptr, !c.queued);
        if (c.queued) {
            EXPECT_EQ(app.korvane.conversion_list.back()->video_settings.output_path->extension().string(), c.container);
        }
        EXPECT_TRUE(dialogs.of_kind<korvane::ErrorRequest>().empty());
        main->clear_current_video();
    }
}

// A quote left open in the custom options field cannot be split into the
// tool's arguments: no commands are built from it, the raw commands tab says
// why, and queueing is refused with a message naming the field.
TEST_F(Conversion, AnUnclosedQuoteInTheCustomOptionsIsRefusedNamingTheField) {
    struct Case {
        const char* encoder;
        const char* field;
    };
    const Case cases[] = {{"AVC (x264)", "Custom ffmpeg options"}, {"HEVC (NVEncC)", "Custom NVEncC options"}};
    // The encoders' own panels, with their custom options lines.
    main.reset();
    korvane::attach_panel_factories(app);
    main = make_main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        dialogs.requests.clear();
        app.korvane.conversion_list.clear();
        load(*main, kvtest::h264_clip());
        main->widgets.convert_to->setCurrentText(c.encoder);
        ASSERT_EQ(main->convert_to(), c.encoder);
        auto* panel = dynamic_cast<korvane::SettingPanel*>(main->video_options->current_settings);
        ASSERT_TRUE(panel && panel->ffmpeg_extras_widget);
        const std::string refusal = std::string("A quote is not closed in the field \"") + c.field +
                                    "\". Close it or remove it to build the commands.";

        // While it is typed: nothing built and nothing to answer, the tab says why.
        panel->ffmpeg_extras_widget->setText("-metadata title=\"My Film");
        const korvane::CommandList& tab = *main->video_options->commands;
        EXPECT_TRUE(tab.commands.empty());
        EXPECT_TRUE(app.korvane.current_video->video_settings.conversion_commands.empty());
        const auto* shown = tab.inner_widget->findChild<QLabel*>("refusal");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text().toStdString(), refusal);
        EXPECT_TRUE(dialogs.requests.empty());

        EXPECT_EQ(main->add_to_queue(), std::optional<bool>(false));
        EXPECT_EQ(texts_of(dialogs.of_kind<korvane::ErrorRequest>()), std::vector<std::string>{refusal});
        EXPECT_TRUE(app.korvane.conversion_list.empty());
        EXPECT_TRUE(app.korvane.current_video);

        // Closed, it is built into the lines, and queued.
        panel->ffmpeg_extras_widget->setText("-metadata title=\"My Film\"");
        ASSERT_FALSE(tab.commands.empty());
        EXPECT_FALSE(tab.inner_widget->findChild<QLabel*>("refusal"));
        EXPECT_TRUE(std::any_of(tab.commands.begin(), tab.commands.end(), [](const korvane::Command& command) {
            return command.command.find("title=\"My Film\"") != std::string::npos;
        }));
        EXPECT_EQ(main->add_to_queue(), std::optional<bool>(true));
        EXPECT_EQ(app.korvane.conversion_list.size(), 1u);
        // Every panel shares the text: the next source and test start without it.
        korvane::ffmpeg_extra_command().clear();
    }
}

TEST_F(Conversion, AddToQueueRefusesAnOutputAlreadyQueued) {
    load(*main, kvtest::h264_clip());
    EXPECT_EQ(main->add_to_queue(), std::optional<bool>(true));
    EXPECT_FALSE(app.korvane.current_video);
    ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_FALSE(app.korvane.conversion_list[0]->video_settings.conversion_commands.empty());

    load(*main, kvtest::h264_clip());
    EXPECT_EQ(main->add_to_queue(), std::nullopt);
    EXPECT_EQ(texts_of(dialogs.of_kind<korvane::ErrorRequest>()),
              std::vector<std::string>{main->output_video() + " out file is already in queue"});
    EXPECT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_TRUE(app.korvane.current_video);

    // A finished video's output may be used again.
    app.korvane.conversion_list[0]->status.complete = true;
    EXPECT_EQ(main->add_to_queue(), std::optional<bool>(true));
    EXPECT_EQ(app.korvane.conversion_list.size(), 2u);
}

TEST_F(Conversion, FindVideoAndCommandByTheirIdentifiers) {
    auto video = queue("found", 2);
    EXPECT_EQ(main->find_video(video->uuid), video);
    EXPECT_EQ(main->find_command(*video, video->video_settings.conversion_commands[0].uuid), 1);
    EXPECT_EQ(main->find_command(*video, video->video_settings.conversion_commands[1].uuid), 2);
    try {
        main->find_video("nobody");
        ADD_FAILURE() << "found a video";
    } catch (const korvane::VaneError& e) {
        EXPECT_STREQ(e.what(), "No video found for nobody");
    }
    try {
        main->find_command(*video, "nothing");
        ADD_FAILURE() << "found a command";
    } catch (const korvane::VaneError& e) {
        EXPECT_STREQ(e.what(), "No command found for nothing");
    }
}

TEST_F(Conversion, TheWorkersExitClosesTheWindowWithoutAsking) {
    main.reset();
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "during a run" : "idle");
        dialogs.requests.clear();
        app.korvane.shutting_down = false;
        korvane::Container window(app);
        window.show();
        ASSERT_TRUE(window.isVisible());
        app.korvane.currently_encoding = running;
        app.korvane.status_queue->put({"exit"});
        EXPECT_TRUE(soon([&] { return !window.isVisible(); }));
        EXPECT_FALSE(window.main->isVisible());
        EXPECT_TRUE(window.main->is_closed());
        // The worker has settled the run: the frame's close question is not shown.
        EXPECT_TRUE(dialogs.of_kind<korvane::CustomRequest>().empty());
        EXPECT_TRUE(dialogs.requests.empty());
        EXPECT_FALSE(sent_by_now());
    }
}

TEST_F(Conversion, EveryStatusTheRunReachesIsWrittenAtOnceInQueueOrder) {
    count_replies();
    main->video_options->queue->ignore_errors_box->setChecked(true);
    auto first = queue("first", 2), second = queue("second"), third = queue("third");
    auto stored = [&] { return korvane::get_queue(app.korvane.queue_path); };
    auto sources = [&] {
        std::vector<std::string> out;
        for (const auto& v : stored()) out.push_back(v.source.stem().string());
        return out;
    };
    const std::vector<std::string> order{"first", "second", "third"};

    main->encode_video();
    ASSERT_EQ(request(), execute_of(*first, 0));
    // Were this window to die after any reply, the file would hold what the run had reached.
    reply("complete", *first, 0);
    EXPECT_EQ(stored()[0].status.current_command, 1);
    ASSERT_EQ(request(), execute_of(*first, 1));
    reply("complete", *first, 1);
    EXPECT_TRUE(stored()[0].status.complete);
    ASSERT_EQ(request(), execute_of(*second, 0));
    reply("error", *second, 0);
    EXPECT_TRUE(stored()[1].status.error);
    ASSERT_EQ(request(), execute_of(*third, 0));
    dialogs.buttons = {Button::Yes};
    main->encode_video();
    ASSERT_EQ(request(), (std::vector<std::string>{"cancel"}));
    reply("cancelled", *third, 0);
    EXPECT_TRUE(stored()[2].status.cancelled);
    // Nothing the run walks was reordered or replaced on the way.
    EXPECT_EQ(sources(), order);
    ASSERT_EQ(app.korvane.conversion_list.size(), 3u);
    EXPECT_EQ(app.korvane.conversion_list[0], first);
    EXPECT_EQ(app.korvane.conversion_list[1], second);
    EXPECT_EQ(app.korvane.conversion_list[2], third);
}

TEST_F(Conversion, AVideoAboutToStartAsksBeforeAFileWithContentIsOverwritten) {
    count_replies();
    struct Case {
        const char* what;
        std::optional<std::string> content;  // of the output before Convert; none: no file
        std::deque<Button> answers;
        bool asked;
        bool started;  // else cancelled, and the next one runs
    };
    const Case cases[] = {
        {"no file", std::nullopt, {}, false, true},
        {"an empty file", "", {}, false, true},
        {"content, overwritten", "earlier work", {Button::Yes}, true, true},
        {"content, kept", "earlier work", {Button::No}, true, false},
        {"content, question closed", "earlier work", {Button::Closed}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        auto video = queue(std::string("start ") + c.what);
        auto next = queue(std::string("next ") + c.what);
        const fs::path out = *video->video_settings.output_path;
        if (c.content) kvtest::write_file(out, *c.content);
        dialogs.buttons = c.answers;
        main->encode_video();
        expect_overwrite_question(dialogs.of_kind<korvane::QuestionRequest>(), c.asked, out);
        EXPECT_EQ(request(), execute_of(c.started ? *video : *next, 0));
        EXPECT_EQ(video->status.cancelled, !c.started);
        if (!c.started) {
            // Written at once, like every status of a run.
            const auto stored = korvane::get_queue(app.korvane.queue_path);
            ASSERT_FALSE(stored.empty());
            EXPECT_TRUE(stored[0].status.cancelled);
        }
        if (c.content) {
            EXPECT_EQ(kvtest::read_file(out), *c.content);
        }
        // Kept is not a cancel of the worker: nothing offers to delete the file.
        reply("complete", c.started ? *video : *next, 0);
        if (!c.started) {
            EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>().size(), 1u);
        }
        if (c.started) {
            ASSERT_EQ(request(), execute_of(*next, 0));
            reply("complete", *next, 0);
        }
        EXPECT_FALSE(encoding());
    }
}

TEST_F(Conversion, OutputsThisWindowWroteOrWasAllowedToOverwriteAreNotAskedAgain) {
    count_replies();
    auto questions = [&] { return dialogs.of_kind<korvane::QuestionRequest>().size(); };

    // Allowed by the checks before queueing: Convert does not ask again.
    load(*main, kvtest::h264_clip());
    kvtest::write_file(main->output_video(), "earlier work");
    dialogs.buttons = {Button::Yes};
    ASSERT_EQ(main->add_to_queue(), std::optional<bool>(true));
    EXPECT_EQ(questions(), 1u);
    const auto loaded = app.korvane.conversion_list.back();
    main->encode_video();
    ASSERT_EQ(request(), execute_of(*loaded, 0));
    EXPECT_EQ(questions(), 1u);
    reply("complete", *loaded, 0);

    // A video of two commands whose first writes the output: the second goes without a word.
    auto two = queue("two", 2);
    main->encode_video();
    ASSERT_EQ(request(), execute_of(*two, 0));
    kvtest::write_file(*two->video_settings.output_path, "first pass");
    reply("complete", *two, 0);
    EXPECT_EQ(request(), execute_of(*two, 1));
    reply("complete", *two, 1);
    EXPECT_EQ(questions(), 1u);

    // Written by this window's run and kept after a cancel: retried without a question,
    // unless the file changed since.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed since" : "as the run left it");
        dialogs.requests.clear();
        app.korvane.conversion_list.clear();
        auto video = queue(changed ? "changed" : "unchanged");
        main->encode_video();
        ASSERT_EQ(request(), execute_of(*video, 0));
        kvtest::write_file(*video->video_settings.output_path, "partial");
        dialogs.buttons = {Button::Yes, Button::No};  // stop it, keep the file
        main->encode_video();
        ASSERT_EQ(request(), (std::vector<std::string>{"cancel"}));
        reply("cancelled", *video, 0);
        ASSERT_EQ(questions(), 2u);
        if (changed) kvtest::write_file(*video->video_settings.output_path, "someone else's");
        main->video_options->queue->retry_video(video->uuid);
        dialogs.buttons = {Button::Yes};
        main->encode_video();
        EXPECT_EQ(request(), execute_of(*video, 0));
        EXPECT_EQ(questions(), changed ? 3u : 2u);
        reply("complete", *video, 0);
    }
}

TEST_F(Conversion, AKeptOutputBetweenVideosLetsTheRunGoOnOrEnd) {
    count_replies();
    auto first = queue("first");
    auto kept = queue("kept");
    auto last = queue("last");
    kvtest::write_file(*kept->video_settings.output_path, "earlier work");
    main->encode_video();
    ASSERT_EQ(request(), execute_of(*first, 0));
    dialogs.buttons = {Button::No};
    reply("complete", *first, 0);
    EXPECT_TRUE(kept->status.cancelled);
    EXPECT_EQ(request(), execute_of(*last, 0));
    EXPECT_TRUE(encoding());
    reply("complete", *last, 0);
    EXPECT_FALSE(encoding());
    EXPECT_EQ(dialogs.of_kind<korvane::InformationRequest>().size(), 1u);

    // Resuming a paused queue asks as well; kept, nothing is left to start.
    kept->status.clear();
    EXPECT_FALSE(main->send_next_video());
    EXPECT_TRUE(kept->status.cancelled);
    EXPECT_FALSE(encoding());
    EXPECT_FALSE(sent_by_now());
    EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>().size(), 2u);
}

TEST_F(Conversion, AFailureShowsTheToolsLastLinesAndRemovesOnlyTheEmptyFileItMade) {
    count_replies();
    struct Case {
        const char* what;
        std::optional<std::string> before;  // the output before the command; none: no file
        std::optional<std::string> after;   // what the failed command left; none: nothing
        std::string lines;                  // the reply's fourth element
        std::string details;                // the dialog's
        bool left;                          // an output file after the failure
    };
    const Case cases[] = {
        {"an empty file it made", std::nullopt, "", "Cannot determine format\nConversion failed!",
         "<p>Cannot determine format<br>Conversion failed!</p>", false},
        {"an empty file that was there", "", "", "Conversion failed!", "<p>Conversion failed!</p>", true},
        {"a file with content it made", std::nullopt, "half", "No space left on device",
         "<p>No space left on device</p>", true},
        {"nothing made, nothing said", std::nullopt, std::nullopt, "", "", false},
        // The tool's words are text, whatever they hold.
        {"marked-up words", std::nullopt, std::nullopt, "Could not open '<b>a&b</b>.mkv'",
         "<p>Could not open '&lt;b&gt;a&amp;b&lt;/b&gt;.mkv'</p>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        auto video = queue(c.what);
        const fs::path out = *video->video_settings.output_path;
        if (c.before) kvtest::write_file(out, *c.before);
        main->encode_video();
        ASSERT_EQ(request(), execute_of(*video, 0));
        if (c.after) kvtest::write_file(out, *c.after);
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        std::vector<std::string> message{"error", video->uuid, video->video_settings.conversion_commands[0].uuid};
        if (!c.lines.empty()) message.push_back(c.lines);
        reply_raw(message);
        EXPECT_EQ(fs::exists(out), c.left);
        const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, "There was an error during conversion and the queue has stopped");
        EXPECT_EQ(errors[0].details, c.details);
        EXPECT_EQ(log.text().find("ERROR|The failed command ended with:\n" + c.lines) != std::string::npos,
                  !c.lines.empty())
            << log.text();
    }
}

TEST_F(Conversion, LoadingAQueueIsRefusedWhileAVideoEncodesAndItsRepliesCarryOn) {
    count_replies();
    auto running = queue("running");
    auto waiting = queue("waiting");
    const fs::path picked = sandbox.root() / "picked.yaml";
    korvane::save_queue(std::vector<Video>{}, picked);
    main->encode_video();
    ASSERT_EQ(request(), execute_of(*running, 0));

    auto* queue_tab = main->video_options->queue;
    dialogs.paths = {{picked}};
    dialogs.buttons = {Button::Yes};
    queue_tab->load_queue_button->click();
    EXPECT_EQ(texts_of(dialogs.of_kind<korvane::ErrorRequest>()),
              std::vector<std::string>{"A queue cannot be loaded while a video is encoding"});
    EXPECT_TRUE(dialogs.of_kind<korvane::FileRequest>().empty());
    ASSERT_EQ(app.korvane.conversion_list.size(), 2u);
    EXPECT_EQ(app.korvane.conversion_list[0], running);

    // The run goes on as the worker answers.
    reply("complete", *running, 0);
    EXPECT_TRUE(running->status.complete);
    ASSERT_EQ(request(), execute_of(*waiting, 0));
    reply("complete", *waiting, 0);
    EXPECT_FALSE(encoding());

    // Once the run has ended the file is taken.
    dialogs.requests.clear();
    queue_tab->load_queue_button->click();
    EXPECT_EQ(dialogs.of_kind<korvane::FileRequest>().size(), 1u);
    EXPECT_TRUE(dialogs.of_kind<korvane::ErrorRequest>().empty());
    EXPECT_TRUE(app.korvane.conversion_list.empty());
}

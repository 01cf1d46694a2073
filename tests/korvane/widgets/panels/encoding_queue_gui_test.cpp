// The queue tab on the real main widget, with a scripted worker queue (the
// test reads what the tab sends) and a fake after-done starter: nothing here
// runs a system action.
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/common/elided.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "korvane/base/stored_files.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/resources.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/outcome_journal.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Button = korvane::ScriptedDialogService::Button;
using korvane::Video;
using tarvik::Platform;
using Texts = std::vector<std::string>;

namespace {

struct Started {
    std::string command;
    fs::path folder;
};

class QueueTab : public kvtest::MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        app.korvane.worker_queue = korvane::MessageQueue::create();
        main = make_main();
        queue = main->video_options->queue;
        fake_after_done(Platform::Linux);
    }
    void TearDown() override {
        main.reset();
        MainScene::TearDown();
    }

    void fake_after_done(Platform p) {
        queue->use_after_done([this](const std::string& c, const fs::path& f) { started.push_back({c, f}); }, p,
                              sandbox.root() / "after_done_logs");
    }

    // A queued video with `commands` command lines and its own output file.
    std::shared_ptr<Video> video(const std::string& name, int commands = 1) {
        auto v = std::make_shared<Video>();
        v->source = sandbox.root() / (name + ".mkv");
        v->work_path = sandbox.root() / ("temp_" + name);
        v->video_settings.output_path = sandbox.root() / (name + "-out.mkv");
        for (int i = 1; i <= commands; ++i) {
            korvane::Command c;
            c.command = "ffmpeg -i \"" + name + ".mkv\" pass" + std::to_string(i);
            v->video_settings.conversion_commands.push_back(c);
        }
        return v;
    }
    std::shared_ptr<Video> queued(const std::string& name, int commands = 1) {
        auto v = video(name, commands);
        app.korvane.conversion_list.push_back(v);
        return v;
    }

    // Sources of the queue in memory and in the queue file.
    Texts names() const {
        Texts out;
        for (const auto& v : app.korvane.conversion_list) out.push_back(v->source.stem().string());
        return out;
    }
    Texts stored() const {
        Texts out;
        for (const auto& v : korvane::get_queue(app.korvane.queue_path)) out.push_back(v.source.stem().string());
        return out;
    }
    std::vector<korvane::EncodeItem*> rows() const { return queue->rows<korvane::EncodeItem>(); }

    // What the tab has put on the work queue by now, in order. It sends from
    // this thread only, so once that has reached the pipe nothing more can come.
    std::vector<Texts> requests() {
        std::vector<Texts> out;
        EXPECT_TRUE(app.korvane.worker_queue->flush());
        while (true) {
            auto m = app.korvane.worker_queue->get(0ms);
            if (!m.is_list()) return out;
            out.push_back(m.list);
        }
    }

    std::unique_ptr<kvtest::CountingMain> main;
    korvane::EncodingQueue* queue = nullptr;
    std::vector<Started> started;
};

bool shown(QWidget* w) { return w && !w->isHidden(); }

}  // namespace

TEST_F(QueueTab, EachRowShowsItsStatusAndOnlyTheButtonsThatApply) {
    struct Case {
        const char* name;
        korvane::Status status;
        std::string text;
        bool edit;   // remove and reload
        bool watch;  // Watch and Open Directory
        bool retry;
    };
    korvane::Status running;
    running.running = true;
    running.current_command = 1;
    korvane::Status errored_and_complete;
    errored_and_complete.error = errored_and_complete.complete = true;
    korvane::Status complete;
    complete.complete = true;
    korvane::Status cancelled;
    cancelled.cancelled = true;
    const std::vector<Case> cases = {
        {"running", running, "Encoding command 2 of 3", false, false, false},
        {"failed", errored_and_complete, "Encoding errored", true, false, false},
        {"done", complete, "Encoding complete", true, true, false},
        {"cancelled", cancelled, "Cancelled", true, false, true},
        {"ready", {}, "Ready to encode", true, false, false},
    };
    for (const auto& c : cases) queued(c.name, 3)->status = c.status;
    queue->new_source();
    const auto all = rows();
    ASSERT_EQ(all.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto* row = all[i];
        EXPECT_EQ(row->status->text().toStdString(), c.text) << c.name;
        EXPECT_EQ(row->title->text().toStdString(), std::string(c.name) + "-out.mkv");
        EXPECT_EQ(shown(row->widgets.cancel_button), c.edit) << c.name;
        EXPECT_EQ(shown(row->widgets.reload_button), c.edit) << c.name;
        EXPECT_EQ(shown(row->watch_button), c.watch) << c.name;
        EXPECT_EQ(shown(row->open_button), c.watch) << c.name;
        EXPECT_EQ(shown(row->widgets.retry_button), c.retry) << c.name;
        // Only the ends have a move they cannot make.
        EXPECT_EQ(row->widgets.up_button->isEnabled(), i != 0);
        EXPECT_EQ(row->widgets.down_button->isEnabled(), i + 1 != cases.size());
    }
    // A title set on the video wins over the output's name.
    app.korvane.conversion_list[0]->video_settings.video_title = "My Film";
    queue->new_source();
    EXPECT_EQ(rows()[0]->title->text(), "My Film");

    kvtest::ScopedEnv docker("KV_DOCKERMODE", "yes");
    queue->new_source();
    EXPECT_FALSE(shown(rows()[2]->watch_button));
    EXPECT_FALSE(shown(rows()[2]->open_button));
}

// The title takes the room its row has, and ends in "…" only where the row
// has no more; a short name keeps the title's least width.
TEST_F(QueueTab, ALongOutputNameEndsInAnEllipsisAndTheTooltipHasItAll) {
    const std::string name(120, 'n');
    auto long_one = queued("long_" + name);
    long_one->video_settings.video_encoder_settings = korvane::x265Settings{};
    queued("short");
    queue->new_source();
    // As wide as the window is at its start.
    main->resize(1350, 700);
    main->show();
    main->video_options->show_queue();
    QCoreApplication::processEvents();
    auto tooltip = [](QLabel* label) {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(label, &help);
        return label->toolTip().toStdString();
    };
    QLabel* title = rows()[0]->title;
    const std::string full = "long_" + name + "-out.mkv";
    const QString shown = title->text();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…"))) << shown.toStdString();
    EXPECT_TRUE(full.starts_with(shown.chopped(1).toStdString())) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    EXPECT_GT(title->width(), 300);
    // Cut short by its own hand, which the text-fit check knows.
    EXPECT_TRUE(title->property(korvane::elides_text).toBool());
    EXPECT_EQ(rows()[1]->title->width(), 300);
    // No room is left over in the row: the reload button follows the status.
    const QWidget* frame = rows()[0]->frame;
    const int status_end = rows()[0]->status->mapTo(frame, QPoint(rows()[0]->status->width(), 0)).x();
    const int reload_at = rows()[0]->widgets.reload_button->mapTo(frame, QPoint()).x();
    EXPECT_LT(reload_at - status_end, 40) << "the row keeps " << reload_at - status_end << " px to spare";
    const std::string tip = tooltip(title);
    EXPECT_TRUE(tip.starts_with(full + "\n\n")) << tip;
    // Then the settings, as for every row.
    EXPECT_NE(tip.find(korvane::dump_yaml(long_one->video_settings.video_encoder_settings->dump())), std::string::npos)
        << tip;
    // A name that fits is shown whole, and its tooltip is the settings alone.
    EXPECT_EQ(rows()[1]->title->text().toStdString(), "short-out.mkv");
    EXPECT_EQ(tooltip(rows()[1]->title), "");
    main->hide();
}

TEST_F(QueueTab, TheQueueFileIsWrittenAtEachChangeAndNotDuringARun) {
    auto a = queued("a");
    auto b = queued("b");
    auto c = queued("c");
    queue->new_source();
    EXPECT_EQ(stored(), (Texts{"a", "b", "c"}));

    // A move reaches the queue and its file.
    queue->move_down(rows()[0]);
    EXPECT_EQ(names(), (Texts{"b", "a", "c"}));
    EXPECT_EQ(stored(), (Texts{"b", "a", "c"}));
    // The queue keeps its own records: what the main window holds stays the queue's.
    EXPECT_EQ(app.korvane.conversion_list[1], a);

    // The remove button of a row.
    rows()[2]->widgets.cancel_button->click();
    EXPECT_EQ(stored(), (Texts{"b", "a"}));

    // A retry is written with the record made ready.
    a->status.cancelled = true;
    a->status.current_command = 1;
    queue->retry_video(a->uuid);
    EXPECT_TRUE(a->status.ready());
    EXPECT_EQ(a->status.current_command, 0);
    const auto saved = korvane::get_queue(app.korvane.queue_path);
    EXPECT_TRUE(saved[1].status.ready());

    // During a run: statuses change, rows are rebuilt, nothing moves or goes, and nothing is written.
    app.korvane.currently_encoding = true;
    const auto before = kvtest::read_file(app.korvane.queue_path);
    b->status.running = true;
    {
        // The rebuild at every start of a video asks for no reorder; one asked for is refused.
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        queue->new_source();
        EXPECT_EQ(log.text().find("Reorder queue called while encoding"), std::string::npos) << log.text();
        queue->reorder();
        EXPECT_NE(log.text().find("WARNING|Reorder queue called while encoding"), std::string::npos);
    }
    EXPECT_EQ(rows()[0]->status->text(), "Encoding command 1 of 1");
    queue->move_down(rows()[0]);
    queue->remove_item(a->uuid);
    b->status.running = false;
    b->status.complete = true;
    queue->clear_complete();
    EXPECT_EQ(names(), (Texts{"b", "a"}));
    EXPECT_EQ(kvtest::read_file(app.korvane.queue_path), before);

    // The end of the run: the main window's rebuild writes what the run reached.
    app.korvane.currently_encoding = false;
    main->video_options->update_queue();
    const auto after = korvane::get_queue(app.korvane.queue_path);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[0].status.complete);

    // Clearing the completed ones.
    queue->clear_queue->click();
    EXPECT_EQ(names(), (Texts{"a"}));
    EXPECT_EQ(stored(), (Texts{"a"}));
}

TEST_F(QueueTab, ARebuildDuringARunShowsTheRowsAsAnyRebuildDoes) {
    auto a = queued("a");
    queued("b");
    queued("c");
    main->resize(1200, 800);
    main->video_options->show_queue();
    main->show();
    queue->new_source();
    QApplication::processEvents();
    const int idle = queue->inner_widget->height();
    EXPECT_EQ(idle, 3 * 66 + 30);

    app.korvane.currently_encoding = true;
    a->status.running = true;
    queue->new_source();
    QApplication::processEvents();
    EXPECT_EQ(queue->inner_widget->height(), idle);
    ASSERT_EQ(rows().size(), 3u);
    for (auto* row : rows()) {
        ASSERT_TRUE(row->built());
        EXPECT_TRUE(row->frame->isVisible()) << row->title->text().toStdString();
        // Wholly in view, not cut off by the list's content.
        EXPECT_EQ(row->frame->visibleRegion().boundingRect().size(), row->frame->size())
            << row->title->text().toStdString();
    }
    EXPECT_EQ(rows()[0]->status->text(), "Encoding command 1 of 1");
    EXPECT_EQ(rows()[1]->status->text(), "Ready to encode");
    app.korvane.currently_encoding = false;
    main->hide();
}

// A long queue builds the rows on screen at once and the others as they
// come into view; until then a stand-in of the row's height keeps its place.
TEST_F(QueueTab, ALongQueueBuildsItsRowsAsTheyComeIntoView) {
    constexpr int count = 80;
    for (int i = 0; i < count; ++i) queued("v" + std::to_string(i));
    main->resize(1200, 800);
    main->video_options->show_queue();
    queue->new_source();
    QApplication::processEvents();
    auto built = [&] {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            if (rows()[static_cast<std::size_t>(i)]->built()) out.push_back(i);
        return out;
    };
    auto* last = rows().back();
    ASSERT_EQ(rows().size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(rows()[0]->built());
    EXPECT_FALSE(last->built());
    EXPECT_EQ(last->title, nullptr);
    EXPECT_EQ(last->frame, nullptr);
    EXPECT_EQ(last->row_widget()->height(), 60);
    EXPECT_FALSE(last->row_widget()->isVisible());
    // Every row in the list's layout in queue order, built or not.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(queue->inner_layout->itemAt(i)->widget(), rows()[static_cast<std::size_t>(i)]->row_widget()) << i;
    const auto at_start = built();

    // Scrolled to the end: the last rows are built, in their places, the last one's down button off.
    auto* bar = queue->scroll_area->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_GT(built().size(), at_start.size());
    ASSERT_TRUE(last->built());
    EXPECT_EQ(last->title->text(), "v79-out.mkv");
    EXPECT_EQ(last->frame->parentWidget(), last->row_widget());
    EXPECT_TRUE(last->frame->isVisible());
    EXPECT_EQ(last->frame->geometry(), last->row_widget()->rect());
    EXPECT_EQ(queue->inner_layout->itemAt(count - 1)->widget(), last->row_widget());
    EXPECT_GT(last->row_widget()->y(), rows()[static_cast<std::size_t>(count - 2)]->row_widget()->y());
    EXPECT_TRUE(last->widgets.up_button->isEnabled());
    EXPECT_FALSE(last->widgets.down_button->isEnabled());
    EXPECT_TRUE(rows()[static_cast<std::size_t>(count - 2)]->widgets.down_button->isEnabled());

    // A row moved to the end, out of view, still reaches the queue and its file.
    queue->move_down(rows()[0]);
    bar->setValue(0);
    QApplication::processEvents();
    for (int i = 0; i < count - 2; ++i) queue->move_down(rows()[static_cast<std::size_t>(i + 1)]);
    EXPECT_EQ(names().back(), "v0");
    EXPECT_EQ(stored().back(), "v0");
    EXPECT_FALSE(rows()[0]->widgets.up_button->isEnabled());
    EXPECT_FALSE(rows().back()->widgets.down_button->isEnabled());

    // A rebuild builds the first screen again; a row not built is removed like any other.
    queue->new_source();
    QApplication::processEvents();
    EXPECT_FALSE(rows()[50]->built());
    queue->remove_item(rows()[50]->video->uuid);
    EXPECT_EQ(stored().size(), static_cast<std::size_t>(count - 1));
}

TEST_F(QueueTab, TheStartUpCheckKeepsCompletedVideosBesideTheRestItAsksFor) {
    auto stored_queue = [&](std::vector<std::pair<std::string, bool>> videos) {
        std::vector<Video> out;
        for (const auto& [name, complete] : videos) {
            auto v = *video(name, 2);
            v.status.complete = complete;
            v.status.error = name == "failed";
            v.status.running = name == "waiting";
            v.status.current_command = complete ? 2 : 1;
            out.push_back(v);
        }
        korvane::save_queue(out, app.korvane.queue_path);
    };
    struct Case {
        std::vector<std::pair<std::string, bool>> file;
        std::deque<Button> answers;
        bool asked;
        Texts queue;
    };
    const std::vector<Case> cases = {
        // The finished one stays, shown as finished, beside those kept; so does the failed one.
        {{{"failed", false}, {"done", true}, {"waiting", false}}, {Button::Yes}, true, {"failed", "done", "waiting"}},
        // Declining leaves an empty queue and an empty queue file.
        {{{"done", true}, {"failed", false}}, {Button::No}, true, {}},
        {{{"failed", false}}, {Button::Closed}, true, {}},
        // Only completed videos: nothing to ask.
        {{{"done", true}, {"done2", true}}, {}, false, {}},
    };
    for (const auto& c : cases) {
        stored_queue(c.file);
        main.reset();
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        dialogs.buttons = c.answers;
        main = make_main();
        const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
        EXPECT_EQ(!asked.empty(), c.asked);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].title, "Recover Queue Items");
            EXPECT_EQ(asked[0].text, "Not all items in the queue were completed\nWould you like to keep them in the queue?");
        }
        EXPECT_EQ(names(), c.queue);
        EXPECT_EQ(stored(), c.queue);
        // Each as it stood, none running any more; the one cut off resumes at its second command.
        const std::map<std::string, std::string> shown = {
            {"failed", "Encoding errored"}, {"done", "Encoding complete"}, {"waiting", "Ready to encode"}};
        for (const auto* row : main->video_options->queue->rows<korvane::EncodeItem>())
            EXPECT_EQ(row->status->text().toStdString(), shown.at(row->video->source.stem().string()));
        for (const auto& v : app.korvane.conversion_list) {
            EXPECT_FALSE(v->status.running);
            EXPECT_EQ(v->status.current_command, v->source.stem() == "done" ? 2 : 1);
        }
        for (const auto& v : korvane::get_queue(app.korvane.queue_path)) {
            EXPECT_EQ(v.status.complete, v.source.stem() == "done");
            EXPECT_EQ(v.status.error, v.source.stem() == "failed");
        }
        EXPECT_EQ(main->video_options->queue->rows<korvane::EncodeItem>().size(), c.queue.size());
    }

    // A stored queue that does not rebuild into records, or is no YAML, is not
    // taken: each is kept under a name of its own, and the user told where.
    using namespace std::string_literals;
    const std::string kept = app.korvane.queue_path.string();
    const struct {
        std::string content, copy, reason, logged;
    } unreadable[] = {
        {"queue:\n- source: 12\n  video_settings: [1, 2]\n", kept + ".bad", "Invalid",
         "ERROR|Could not load queue as it is outdated or malformed; it is kept as " + kept +
             ".bad and the queue starts without it"},
        {"queue:\n- source: /videos/sou\0rce 0.mkv\n"s, kept + ".2.bad", "The text holds a control character",
         "ERROR|Could not open queue"},
        // More videos than any queue holds: refused before a record or a row is built.
        {[] {
             std::string text = "queue:\n";
             for (std::size_t i = 0; i <= korvane::most_queued_videos; ++i) text += "- source: /videos/clip.mkv\n";
             return text;
         }(),
         kept + ".3.bad", "The queue holds 10001 videos, more than any real queue (at most 10000 are read)",
         "ERROR|Could not open queue"},
    };
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.copy);
        kvtest::write_file(app.korvane.queue_path, u.content);
        main.reset();
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        main = make_main();
        EXPECT_TRUE(app.korvane.conversion_list.empty());
        EXPECT_NE(log.text().find(u.logged), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("Deleting"), std::string::npos);
        EXPECT_EQ(kvtest::read_file(u.copy), u.content);
        const auto told = dialogs.of_kind<korvane::ErrorRequest>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].title, "Recover Queue Items");
        EXPECT_EQ(told[0].text, "The saved queue could not be read. It is kept unchanged as:\n" + u.copy);
        EXPECT_NE(told[0].details.find(u.reason), std::string::npos) << told[0].details;
        EXPECT_TRUE(dialogs.of_kind<korvane::QuestionRequest>().empty());
    }
    EXPECT_EQ(kvtest::read_file(kept + ".bad"), unreadable[0].content);  // not replaced by the second
}

TEST_F(QueueTab, AQueueCutOffMidRunComesBackWholeWithTheUnfinishedReadyWhereTheyStopped) {
    // One run finished "done"; the next one is cut off while "second" runs.
    auto done = queued("done");
    auto second = queued("second", 2);
    auto third = queued("third");
    done->status.complete = true;
    queue->new_source();
    app.korvane.currently_encoding = true;
    second->status.running = true;
    queue->new_source();
    second->status.running = false;
    second->status.current_command = 1;
    queue->save();  // as the reply to its first command writes it
    second->status.running = true;
    // The GUI process dies here: no end of the run, nothing more written.
    main.reset();
    app.korvane.conversion_list.clear();
    app.korvane.currently_encoding = false;

    dialogs.buttons = {Button::Yes};
    main = make_main();
    queue = main->video_options->queue;
    EXPECT_EQ(names(), (Texts{"done", "second", "third"}));
    EXPECT_TRUE(app.korvane.conversion_list[0]->status.complete);
    EXPECT_TRUE(app.korvane.conversion_list[1]->status.ready());
    EXPECT_EQ(app.korvane.conversion_list[1]->status.current_command, 1);
    EXPECT_TRUE(app.korvane.conversion_list[2]->status.ready());
    EXPECT_EQ(app.korvane.conversion_list[1]->uuid, second->uuid);

    // Convert goes on with the command it had not finished.
    main->encode_video();
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], second->video_settings.conversion_commands[1].uuid);
    EXPECT_EQ(rows()[1]->status->text(), "Encoding command 2 of 2");
}

// The worker journals each command's end; what the window never heard
// (closed alone, or killed) the start-up check reads back from there.
TEST_F(QueueTab, TheStartUpCheckFoldsInTheRepliesNoWindowHeard) {
    const fs::path journal = korvane::outcome_journal_file(app.korvane.queue_path);
    const std::string question = "Not all items in the queue were completed\nWould you like to keep them in the queue?";
    struct Stored {
        std::string name;
        int commands;
        bool running;
    };
    struct Case {
        const char* what;
        std::vector<Stored> file;
        // Per line: word, video name, its command's number.
        std::vector<std::tuple<std::string, std::string, int>> replies;
        bool asked;
        Texts rows;  // "<name>: <status>"
    };
    const std::vector<Case> cases = {
        {"closed alone during the first of two",
         {{"first", 1, true}, {"second", 1, false}},
         {{"complete", "first", 0}},
         true,
         {"first: Encoding complete", "second: Ready to encode"}},
        {"killed during a first pass",
         {{"passes", 2, true}, {"after", 1, false}},
         {{"complete", "passes", 0}},
         true,
         {"passes: Ready to encode", "after: Ready to encode"}},
        {"failed alone", {{"failing", 1, true}}, {{"error", "failing", 0}}, true, {"failing: Encoding errored"}},
        {"cancelled alone", {{"cancelling", 1, true}}, {{"cancelled", "cancelling", 0}}, true,
         {"cancelling: Cancelled"}},
        // Nothing left to do: nothing to ask, and the queue starts empty.
        {"the only one finished alone", {{"only", 1, true}}, {{"complete", "only", 0}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Video> file;
        for (const auto& v : c.file) {
            auto record = *video(v.name, v.commands);
            record.status.running = v.running;
            file.push_back(record);
        }
        korvane::save_queue(file, app.korvane.queue_path);
        fs::remove(journal);
        for (const auto& [word, name, command] : c.replies) {
            // A copy: clang 14 cannot capture a structured binding.
            const auto stem = name;
            const auto& v =
                *std::find_if(file.begin(), file.end(), [&](const Video& x) { return x.source.stem() == stem; });
            korvane::append_outcome(journal, {word, v.uuid, v.video_settings.conversion_commands[command].uuid});
        }
        main.reset();
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        dialogs.buttons = {Button::Yes};
        main = make_main();
        queue = main->video_options->queue;
        const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        for (const auto& q : asked) EXPECT_EQ(q.text, question);
        Texts shown;
        for (const auto* row : rows())
            shown.push_back(row->video->source.stem().string() + ": " + row->status->text().toStdString());
        EXPECT_EQ(shown, c.rows);
        // The queue file holds it now, and the journal is gone.
        const auto stored_queue = korvane::get_queue(app.korvane.queue_path);
        ASSERT_EQ(stored_queue.size(), c.rows.size());
        for (std::size_t i = 0; i < stored_queue.size(); ++i)
            EXPECT_EQ(stored_queue[i].status.current_command, app.korvane.conversion_list[i]->status.current_command);
        EXPECT_FALSE(fs::exists(journal));
    }
    // The two-pass video goes on with its second pass.
    {
        std::vector<Video> file = {*video("passes", 2)};
        file[0].status.running = true;
        korvane::save_queue(file, app.korvane.queue_path);
        const auto& passes = file[0].video_settings.conversion_commands;
        korvane::append_outcome(journal, {"complete", file[0].uuid, passes[0].uuid});
        main.reset();
        app.korvane.conversion_list.clear();
        dialogs.buttons = {Button::Yes};
        main = make_main();
        queue = main->video_options->queue;
        requests();
        main->encode_video();
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][2], passes[1].uuid);
        EXPECT_EQ(rows()[0]->status->text(), "Encoding command 2 of 2");

        // Its reply heard, the queue file holds it and the journal goes.
        korvane::append_outcome(journal, {"complete", file[0].uuid, sent[0][2]});
        config().disable_complete_message = true;
        main->status_update({"complete", QString::fromStdString(file[0].uuid), QString::fromStdString(sent[0][2])});
        EXPECT_TRUE(korvane::get_queue(app.korvane.queue_path).at(0).status.complete);
        EXPECT_FALSE(fs::exists(journal));
    }

    // A journal that cannot be read is kept aside, the user told, and the queue taken as its file says.
    std::vector<Video> file = {*video("cut", 1)};
    file[0].status.running = true;
    korvane::save_queue(file, app.korvane.queue_path);
    kvtest::write_file(journal, "[\"complete\",\"" + file[0].uuid + "\",\"cut");
    main.reset();
    app.korvane.conversion_list.clear();
    dialogs.requests.clear();
    dialogs.buttons = {Button::Yes};
    {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        main = make_main();
        queue = main->video_options->queue;
        EXPECT_NE(log.text().find("ERROR|Could not read the journal of the worker's replies: The journal's line 1 "
                                  "was cut short"),
                  std::string::npos)
            << log.text();
    }
    const auto told = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "Recover Queue Items");
    EXPECT_EQ(told[0].text,
              "The record of the conversions that ended while no window was open could not be read. It is kept "
              "unchanged as:\n" +
                  journal.string() + ".bad");
    EXPECT_NE(told[0].details.find("cut short"), std::string::npos) << told[0].details;
    EXPECT_EQ(kvtest::read_file(journal.string() + ".bad"), "[\"complete\",\"" + file[0].uuid + "\",\"cut");
    EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>().size(), 1u);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->status->text(), "Ready to encode");
    EXPECT_FALSE(fs::exists(journal));

    // One whose queue file gave no queue is kept aside with it.
    kvtest::write_file(app.korvane.queue_path, "queue: [unclosed\n");
    korvane::append_outcome(journal, {"complete", file[0].uuid, file[0].video_settings.conversion_commands[0].uuid});
    const std::string line = kvtest::read_file(journal);
    main.reset();
    app.korvane.conversion_list.clear();
    main = make_main();
    queue = main->video_options->queue;
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(kvtest::read_file(journal.string() + ".2.bad"), line);
    EXPECT_FALSE(fs::exists(journal));
}

// A folder or a FIFO where the journal belongs can be neither read nor
// written, so no command that ends while no window is open could be
// recorded: the user hears of it at the start, and it is left as it is.
TEST_F(QueueTab, AJournalThatIsNotAPlainFileIsToldAtTheStart) {
    const fs::path journal = korvane::outcome_journal_file(app.korvane.queue_path);
    std::vector<Video> file = {*video("kept", 1)};
    file[0].status.running = true;
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "FIFO");
        korvane::save_queue(file, app.korvane.queue_path);
        fs::remove_all(journal);
        if (folder) fs::create_directory(journal);
        else ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        main.reset();
        app.korvane.conversion_list.clear();
        dialogs.requests.clear();
        dialogs.buttons = {Button::Yes};
        main = make_main();
        queue = main->video_options->queue;
        const auto told = dialogs.of_kind<korvane::ErrorRequest>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].title, "Recover Queue Items");
        EXPECT_EQ(told[0].text,
                  "The record of the conversions that end while no window is open is not a plain file, so none can "
                  "be recorded until it is moved away:\n" +
                      journal.string());
        // The queue as its file says, and the journal's place untouched.
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows()[0]->status->text(), "Ready to encode");
        EXPECT_EQ(fs::symlink_status(journal).type(), folder ? fs::file_type::directory : fs::file_type::fifo);
    }
    fs::remove(journal);
}

TEST_F(QueueTab, AddingRefusesAnOutputThatAnUnfinishedVideoWrites) {
    EXPECT_FALSE(queue->add_to_queue());  // nothing loaded
    load(*main, kvtest::full_hd_clip());
    const fs::path output = main->output_video();
    struct Case {
        const char* name;
        korvane::Status status;
        bool refused;
    };
    korvane::Status complete, failed, cancelled;
    complete.complete = true;
    failed.error = true;
    cancelled.cancelled = true;
    for (const auto& c : std::vector<Case>{{"complete", complete, false},
                                           {"failed", failed, true},
                                           {"cancelled", cancelled, true},
                                           {"waiting", {}, true}}) {
        app.korvane.conversion_list.clear();
        auto other = queued(c.name);
        other->video_settings.output_path = output;
        other->status = c.status;
        // An addition is written also while a command runs.
        app.korvane.currently_encoding = true;
        try {
            EXPECT_TRUE(queue->add_to_queue());
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(names().size(), 2u);
            EXPECT_EQ(stored().size(), 2u);
        } catch (const korvane::KorvaneInternalException& e) {
            EXPECT_TRUE(c.refused) << c.name;
            EXPECT_EQ(std::string(e.what()), output.string() + " out file is already in queue");
            EXPECT_EQ(names().size(), 1u);
        }
        app.korvane.currently_encoding = false;
    }
    // A copy: later changes to the loaded video do not reach the queue.
    EXPECT_NE(app.korvane.conversion_list.back().get(), app.korvane.current_video.get());
    EXPECT_FALSE(app.korvane.conversion_list.back()->video_settings.conversion_commands.empty());
}

TEST_F(QueueTab, ReloadBringsAVideoBackIntoTheEditorAndOutOfTheQueue) {
    load(*main, kvtest::full_hd_clip());
    ASSERT_TRUE(queue->add_to_queue());
    main->clear_current_video();
    const std::string uuid = app.korvane.conversion_list[0]->uuid;
    rows()[0]->widgets.reload_button->click();
    ASSERT_TRUE(app.korvane.current_video);
    EXPECT_EQ(app.korvane.current_video->uuid, uuid);
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(stored().empty());

    // An encoder no longer offered: the main window says so and the video stays.
    auto gone = queued("gone");
    gone->video_settings.video_encoder_settings = korvane::x265Settings{};
    gone->video_settings.video_encoder_settings->name = "Not Here";
    queue->new_source();
    queue->reload_from_queue(*gone);
    EXPECT_EQ(names(), (Texts{"gone"}));
    EXPECT_FALSE(dialogs.of_kind<korvane::ErrorRequest>().empty());
}

TEST_F(QueueTab, PauseEncodeAsksFirstAndFollowsTheRunningCommand) {
    auto drawn = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    const QIcon play = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    const QIcon theme_pause(QString::fromStdString(korvane::get_icon("rezu-pause", config().theme)));
    auto paused = [&] {
        EXPECT_EQ(queue->encode_paused, queue->pause_encode->text() == "Resume Encode");
        // Unpaused it looks as at the start, with the theme's icon, however it got there.
        EXPECT_EQ(drawn(queue->pause_encode->icon()), drawn(queue->encode_paused ? play : theme_pause))
            << "paused: " << queue->encode_paused;
        return queue->encode_paused;
    };
    // Nothing running: nothing to pause, so nothing is asked or sent.
    queue->pause_encode->click();
    EXPECT_TRUE(dialogs.of_kind<korvane::QuestionRequest>().empty());
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(paused());
    EXPECT_EQ(queue->pause_encode->text(), "Pause Encode");

    auto a = queued("a", 2);
    auto b = queued("b");
    queue->new_source();
    main->encode_video();
    ASSERT_EQ(requests().size(), 1u);
    auto reply = [&](const std::shared_ptr<Video>& v, int command) {
        main->status_update({"complete", QString::fromStdString(v->uuid),
                             QString::fromStdString(v->video_settings.conversion_commands[command].uuid)});
    };

    dialogs.buttons = {Button::No};
    queue->pause_encode->click();
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(paused());
    const auto warning = dialogs.of_kind<korvane::QuestionRequest>().back();
    EXPECT_EQ(warning.title, "Pause Warning");
    EXPECT_EQ(warning.text,
              "WARNING: This feature is not provided by the encoder software directly<br><br>It is NOT supported by "
              "VCE or NVENC encoders, it will break the encoding<br><br>Are you sure you want to continue?");

    dialogs.buttons = {Button::Yes};
    queue->pause_encode->click();
    EXPECT_EQ(requests(), (std::vector<Texts>{{"pause encode"}}));
    EXPECT_TRUE(paused());
    queue->pause_encode->click();  // no question to resume
    EXPECT_EQ(requests(), (std::vector<Texts>{{"resume encode"}}));
    EXPECT_FALSE(paused());

    // The command ended before the pause reached it: the worker starts the
    // next one unpaused, and the button says so.
    dialogs.buttons = {Button::Yes};
    queue->pause_encode->click();
    requests();
    reply(a, 0);
    const auto next = requests();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0][0], "execute");
    EXPECT_FALSE(paused());

    // The same at the end of the run.
    config().disable_complete_message = true;
    dialogs.buttons = {Button::Yes};
    queue->pause_encode->click();
    requests();
    reply(a, 1);
    requests();
    reply(b, 0);
    EXPECT_FALSE(app.korvane.currently_encoding);
    EXPECT_FALSE(paused());
    EXPECT_TRUE(requests().empty());

    // A run that ends while the question is open is not paused afterwards.
    struct EndsTheRun : korvane::ScriptedDialogService {
        std::function<void()> meanwhile;
        std::optional<std::string> question(const korvane::QuestionRequest& r) override {
            meanwhile();
            buttons = {Button::Yes};
            return ScriptedDialogService::question(r);
        }
    } ending;
    auto run_again = [&] {
        for (const auto& v : {a, b}) v->status.clear();
        queue->new_source();
        main->encode_video();
        requests();
    };
    run_again();
    ending.meanwhile = [&] {
        reply(a, 0);
        reply(a, 1);
        reply(b, 0);
    };
    {
        korvane::ScopedDialogService use_ending(ending);
        queue->pause_encode->click();
    }
    EXPECT_EQ(ending.of_kind<korvane::QuestionRequest>().size(), 1u);
    EXPECT_FALSE(app.korvane.currently_encoding);
    EXPECT_FALSE(paused());
    for (const auto& sent : requests()) EXPECT_NE(sent[0], "pause encode");

    // A cancel resets the button with no resume sent.
    run_again();
    dialogs.buttons = {Button::Yes};
    queue->pause_encode->click();
    requests();
    dialogs.buttons = {Button::Yes};
    main->encode_video();
    EXPECT_EQ(requests(), (std::vector<Texts>{{"cancel"}}));
    EXPECT_FALSE(paused());
}

TEST_F(QueueTab, PauseQueueHoldsTheNextVideoAndResumingStartsIt) {
    auto a = queued("a");
    queue->new_source();
    queue->pause_queue->click();
    EXPECT_TRUE(app.korvane.conversion_paused);
    EXPECT_EQ(queue->pause_queue->text(), "Resume Queue");
    // Convert refuses while paused.
    main->encode_video();
    EXPECT_TRUE(requests().empty());

    queue->pause_queue->click();
    EXPECT_FALSE(app.korvane.conversion_paused);
    EXPECT_EQ(queue->pause_queue->text(), "Pause Queue");
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], "execute");
    EXPECT_EQ(sent[0][1], a->uuid);
    EXPECT_TRUE(app.korvane.currently_encoding);
}

TEST_F(QueueTab, EachPriorityChoiceIsSentAndNormalIsShownAtEveryStart) {
    EXPECT_EQ(queue->priority_widget->currentText(), "Normal");
    EXPECT_TRUE(requests().empty());  // the choice made at start sends nothing
    Texts items;
    for (int i = 0; i < queue->priority_widget->count(); ++i)
        items.push_back(queue->priority_widget->itemText(i).toStdString());
    EXPECT_EQ(items, (Texts{"Realtime", "High", "Above Normal", "Normal", "Below Normal", "Idle"}));
    for (const char* level : {"High", "Idle", "Realtime"}) {
        queue->priority_widget->setCurrentText(level);
        EXPECT_EQ(requests(), (std::vector<Texts>{{"priority", level}})) << level;
    }
    main.reset();
    main = make_main();
    EXPECT_EQ(main->video_options->queue->priority_widget->currentText(), "Normal");
}

TEST_F(QueueTab, AfterConversionChoicesPerPlatformAndTheirRun) {
    config().custom_after_run_scripts = {{"Backup", "rsync -a /videos /backup"}, {"shutdown", "my-shutdown"}};
    auto items = [&] {
        Texts out;
        for (int i = 0; i < queue->after_done_combo->count(); ++i)
            out.push_back(queue->after_done_combo->itemText(i).toStdString());
        return out;
    };
    struct Case {
        Platform platform;
        Texts items;
    };
    for (const auto& c : std::vector<Case>{
             {Platform::Windows, {"None", "Backup", "hibernate", "logout", "restart", "shutdown"}},
             {Platform::Linux, {"None", "Backup", "hibernate", "logout", "restart", "shutdown", "sleep"}},
             {Platform::MacOS, {"None", "Backup", "restart", "shutdown"}},
         }) {
        fake_after_done(c.platform);
        EXPECT_EQ(items(), c.items);
        EXPECT_EQ(queue->after_done_combo->currentText(), "None");
        EXPECT_FALSE(queue->after_done_action());
    }
    // macOS runs the Linux command.
    queue->after_done_combo->setCurrentText("restart");
    EXPECT_EQ(queue->after_done_action(), R"(shutdown -r 1 "Korvane conversion complete, rebooting")");
    // The user's script of an action's name replaces it.
    queue->after_done_combo->setCurrentText("shutdown");
    EXPECT_EQ(queue->after_done_action(), "my-shutdown");

    // "None": nothing starts at the end of a run.
    queue->after_done_combo->setCurrentText("None");
    main->end_encoding();
    EXPECT_TRUE(started.empty());

    // A run that is cancelled, and one that stops on an error, both start it.
    queue->after_done_combo->setCurrentText("Backup");
    auto a = queued("a");
    auto b = queued("b");
    queue->new_source();
    config().disable_complete_message = true;
    for (const auto& [video, word] : {std::pair{a, "cancelled"}, std::pair{b, "error"}}) {
        main->encode_video();
        requests();
        ASSERT_TRUE(video->status.running);
        main->status_update({word, QString::fromStdString(video->uuid),
                             QString::fromStdString(video->video_settings.conversion_commands[0].uuid)});
        EXPECT_FALSE(app.korvane.currently_encoding);
    }
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].command, "rsync -a /videos /backup");
    EXPECT_EQ(started[0].folder, sandbox.root() / "after_done_logs");
    // The choice stays after a run.
    EXPECT_EQ(queue->after_done_combo->currentText(), "Backup");
}

TEST_F(QueueTab, SavingAndLoadingAQueueFileTheUserPicks) {
    auto a = queued("a");
    auto b = queued("b");
    b->status.complete = true;
    queue->new_source();
    const fs::path picked = sandbox.root() / "picked.yaml";

    dialogs.paths = {{picked}};
    queue->save_queue_button->click();
    const auto save = dialogs.of_kind<korvane::FileRequest>().back();
    EXPECT_EQ(save.caption, "Save Queue");
    EXPECT_EQ(save.filter, "Korvane Queue File (*.yaml)");
    EXPECT_EQ(dialogs.of_kind<korvane::InformationRequest>().back().text, "Queue saved to " + picked.string());
    ASSERT_EQ(korvane::get_queue(picked).size(), 2u);

    // A file that does not exist: said so, nothing changes.
    const auto before = kvtest::read_file(app.korvane.queue_path);
    dialogs.paths = {{sandbox.root() / "missing.yaml"}};
    dialogs.buttons = {Button::Yes};
    queue->load_queue_button->click();
    EXPECT_EQ(dialogs.of_kind<korvane::ErrorRequest>().back().text, "That file doesn't exist");
    EXPECT_EQ(names(), (Texts{"a", "b"}));
    EXPECT_EQ(kvtest::read_file(app.korvane.queue_path), before);

    // A queue that is not empty is replaced only when the user agrees.
    dialogs.paths = {{picked}};
    dialogs.buttons = {Button::No};
    queue->load_queue_button->click();
    const auto overwrite = dialogs.of_kind<korvane::QuestionRequest>().back();
    EXPECT_EQ(overwrite.title, "Overwrite existing queue?");
    EXPECT_EQ(overwrite.text,
              "This will remove all items in the queue currently\nIt will update it with the contents of:\n\n " +
                  picked.string() + "\n\nAre you sure you want to proceed?");
    EXPECT_EQ(names(), (Texts{"a", "b"}));

    // An empty queue takes the file at once: completed videos kept, the rest made ready.
    app.korvane.conversion_list.clear();
    queue->new_source();
    a->status.error = true;
    const auto asked = dialogs.of_kind<korvane::QuestionRequest>().size();
    dialogs.paths = {{picked}};
    queue->load_queue_button->click();
    EXPECT_EQ(dialogs.of_kind<korvane::QuestionRequest>().size(), asked);
    EXPECT_EQ(names(), (Texts{"a", "b"}));
    EXPECT_TRUE(app.korvane.conversion_list[0]->status.ready());
    EXPECT_TRUE(app.korvane.conversion_list[1]->status.complete);
    EXPECT_EQ(stored(), (Texts{"a", "b"}));

    // A file that is not YAML counts as an empty queue.
    kvtest::write_file(picked, "queue: [unclosed\n");
    dialogs.paths = {{picked}};
    dialogs.buttons = {Button::Yes};
    queue->load_queue_button->click();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(stored().empty());
}

// A save that fails tells the user why, once until a save succeeds again;
// one the user asked for is told each time, with the file's name.
TEST_F(QueueTab, AFailedSaveIsToldWithItsReason) {
    queued("a");
    queue->new_source();
    const std::string before = kvtest::read_file(app.korvane.queue_path);
    // Past the most a queue holds: written, it would not be read back.
    auto& list = app.korvane.conversion_list;
    while (list.size() <= korvane::most_queued_videos) list.push_back(video("more"));
    const std::string reason = "The queue holds 10001 videos, more than are read back (at most 10000)";
    dialogs.requests.clear();
    {
        kvtest::LogCapture log;
        EXPECT_FALSE(queue->save());
        EXPECT_FALSE(queue->save());
        // Each failure logs the first videos and their count, not the whole queue.
        int bounded = 0;
        for (const auto& r : log.records())
            if (r.message.starts_with("[{\"source\":") &&
                r.message.ends_with("of the 10001 videos of the queue; the rest are left out)") &&
                r.message.size() < 300 * 1024)
                ++bounded;
        EXPECT_EQ(bounded, 2);
        EXPECT_EQ(log.count("ERROR:Could not save queue! YamlError: " + reason), 2) << log.text().substr(0, 500);
    }
    auto told = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "The queue could not be saved:");
    EXPECT_EQ(told[0].details, reason);
    EXPECT_EQ(kvtest::read_file(app.korvane.queue_path), before);

    const fs::path picked = sandbox.root() / "picked.yaml";
    dialogs.paths = {{picked}};
    queue->save_queue_button->click();
    told = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].text, "The queue could not be saved to " + picked.string());
    EXPECT_EQ(told[1].details, reason);
    EXPECT_TRUE(dialogs.of_kind<korvane::InformationRequest>().empty());
    EXPECT_FALSE(fs::exists(picked));

    // Saved again, the next failure is news.
    list.resize(1);
    EXPECT_TRUE(queue->save());
    while (list.size() <= korvane::most_queued_videos) list.push_back(video("more"));
    EXPECT_FALSE(queue->save());
    EXPECT_EQ(dialogs.of_kind<korvane::ErrorRequest>().size(), 3u);
}

TEST_F(QueueTab, TitleTooltipShowsTheEncoderSettingsWhenAskedFor) {
    auto film = queued("film");
    film->video_settings.video_encoder_settings = korvane::x265Settings{};
    queued("bare");
    queue->new_source();
    auto* title = rows()[0]->title;
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), title->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(title, &help);
    const auto yaml = korvane::dump_yaml(film->video_settings.video_encoder_settings->dump());
    EXPECT_FALSE(yaml.empty());
    EXPECT_EQ(title->toolTip().toStdString(), yaml);
    // Without encoder settings there is nothing to show.
    auto* bare = rows()[1]->title;
    QHelpEvent other(QEvent::ToolTip, QPoint(1, 1), bare->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(bare, &other);
    EXPECT_TRUE(bare->toolTip().isEmpty());
}

// A name typed without ".yaml" is saved with it, so Load Queue's filter shows it.
TEST_F(QueueTab, SaveQueueGivesATypedNameTheQueueFilesExtension) {
    queued("a");
    queue->new_source();
    dialogs.paths = {{sandbox.root() / "myqueue"}};
    queue->save_queue_button->click();
    EXPECT_EQ(dialogs.of_kind<korvane::FileRequest>().back().suffix, ".yaml");
    EXPECT_FALSE(fs::exists(sandbox.root() / "myqueue"));
    ASSERT_EQ(korvane::get_queue(sandbox.root() / "myqueue.yaml").size(), 1u);
}

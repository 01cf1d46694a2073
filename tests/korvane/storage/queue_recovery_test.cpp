/*
 * Takes a saved queue and the outcome journal beside it through recovery after a run that was cut
 * off. The tests lay down a queue file and a journal, sound or damaged, then call read() on a
 * recovery object and end with written(), or with failed() where reading threw. The fixture shares
 * one temporary folder, the two paths and a list of notices that the recovery's callback fills.
 * The order of calls matters: the journal must still exist after read(), and goes only when
 * written() is called.
 */
#include "korvane/storage/queue_recovery.h"

#include <gtest/gtest.h>

#include "korvane/worker/outcome_journal.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using korvane::RecoveryNotice;
using korvane::Video;

namespace {

struct Recovery : ::testing::Test {
    kvtest::TempDir dir;
    fs::path queue_file = dir / "queue.yaml";
    // Members are initialised in the order they are declared, so the folder comes first, then the
    // queue file in it, then the journal's path derived from that.
    fs::path journal = korvane::outcome_journal_file(queue_file);
    std::vector<RecoveryNotice> told;

    // The callback keeps a pointer to this fixture, so the object returned must not outlive the
    // test. Its notices pile up in `told` until a test clears it.
    korvane::QueueRecovery recovery(bool with_journal = true) {
        return {queue_file, with_journal ? std::optional<fs::path>(journal) : std::nullopt,
                [this](const RecoveryNotice& n) { told.push_back(n); }};
    }

    // A stored video with `commands` commands, left running by a run that was cut off.
    static Video video(const std::string& name, int commands = 1) {
        Video v;
        v.source = "/videos/" + name + ".mkv";
        v.video_settings.output_path = "/videos/" + name + "-out.mkv";
        v.video_settings.conversion_commands.resize(static_cast<std::size_t>(commands));
        v.status.running = true;
        return v;
    }
    void complete_in_journal(const Video& v, int command = 0) {
        // at() throws for a command the video does not have, so a wrong index stops the test
        // instead of writing a stray record.
        korvane::append_outcome(journal, {"complete", v.uuid, v.video_settings.conversion_commands.at(command).uuid});
    }
};

// Gives one text per video, such as "passes at 1", so a single comparison covers order, flags and
// current command. A flag that is off adds no word: "first at 0" also proves that the stored
// `running` was cleared.
std::vector<std::string> states(const std::vector<Video>& videos) {
    std::vector<std::string> out;
    for (const auto& v : videos)
        out.push_back(v.source.stem().string() + (v.status.running ? " running" : "") +
                      (v.status.complete ? " complete" : "") + " at " + std::to_string(v.status.current_command));
    return out;
}

}  // namespace

TEST_F(Recovery, TheJournalIsFoldedInAndGoesOnceTheQueueFileIsWritten) {
    const std::vector<Video> stored = {video("first"), video("passes", 2), video("waiting")};
    korvane::save_queue(stored, queue_file);
    // The same record means two things: "first" has one command, so it is complete at 1, while
    // "passes" has two and comes back unfinished, with its second still to run.
    complete_in_journal(stored[0]);
    complete_in_journal(stored[1]);
    auto r = recovery();
    EXPECT_EQ(states(r.read()),
              (std::vector<std::string>{"first complete at 1", "passes at 1", "waiting at 0"}));
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(fs::exists(journal));  // until the queue file holds what came back
    r.written();
    EXPECT_FALSE(fs::exists(journal));
}

TEST_F(Recovery, AQueueWithNothingLeftToDoComesBackEmpty) {
    const std::vector<Video> stored = {video("only")};
    korvane::save_queue(stored, queue_file);
    complete_in_journal(stored[0]);
    auto r = recovery();
    // In the test above the completed video stays in the list because others still wait. Here
    // every video is complete, so the list comes back empty.
    EXPECT_TRUE(r.read().empty());
    r.written();
    EXPECT_FALSE(fs::exists(journal));
}

// A queue the user picks has no journal: the start's is left to the start.
TEST_F(Recovery, APickedQueueFileLeavesTheJournalAlone) {
    const std::vector<Video> stored = {video("first"), video("second")};
    korvane::save_queue(stored, queue_file);
    complete_in_journal(stored[0]);
    auto r = recovery(false);
    // Had the journal been folded in, "first" would read as complete at 1.
    EXPECT_EQ(states(r.read()), (std::vector<std::string>{"first at 0", "second at 0"}));
    r.written();
    EXPECT_TRUE(fs::exists(journal));
}

TEST_F(Recovery, AJournalThatCannotBeUsedIsKeptAsideOrLeftAndTold) {
    const std::vector<Video> stored = {video("first"), video("second")};
    // A record with the right start that ends inside its third text, without closing quote,
    // bracket or line end.
    const std::string cut = "[\"complete\",\"" + stored[0].uuid + "\",\"cut";
    const std::string unread_text =
        "The record of the conversions that ended while no window was open could not be read. It is kept "
        "unchanged as:\n";
    const std::string not_plain_text =
        "The record of the conversions that end while no window is open is not a plain file, so none can be "
        "recorded until it is moved away:\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> lay;
        std::vector<RecoveryNotice> told;
        bool kept_as_bad;  // the journal's text is in its copy
        bool goes;         // the journal goes once the queue file is written
    };
    const Case cases[] = {
        {"cut short", [&](const fs::path& j) { kvtest::write_file(j, cut); },
         {{unread_text + journal.string() + ".bad", "The journal's line 1 was cut short"}}, true, true},
        {"a folder", [](const fs::path& j) { fs::create_directory(j); }, {{not_plain_text + journal.string(), ""}},
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        korvane::save_queue(stored, queue_file);
        // The cases share one folder, so what the last one left must go first. remove_all is
        // needed because the journal may be a folder.
        fs::remove_all(journal);
        fs::remove(journal.string() + ".bad");
        told.clear();
        c.lay(journal);
        auto r = recovery();
        // The queue as its file says.
        EXPECT_EQ(states(r.read()), (std::vector<std::string>{"first at 0", "second at 0"}));
        ASSERT_EQ(told.size(), c.told.size());
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].text, c.told[i].text);
            // An empty expected detail is found in any text, so the folder case asks nothing of
            // the details.
            EXPECT_NE(told[i].details.find(c.told[i].details), std::string::npos) << told[i].details;
        }
        EXPECT_EQ(fs::exists(journal.string() + ".bad"), c.kept_as_bad);
        if (c.kept_as_bad) {
            EXPECT_EQ(kvtest::read_file(journal.string() + ".bad"), cut);
        }
        r.written();
        EXPECT_EQ(fs::exists(journal), !c.goes);
    }
}

// The replies of a queue file that gave no queue belong to that queue: the
// journal is kept aside with it, whether the file is no YAML (no queue at
// all) or holds records that do not load (a failure).
TEST_F(Recovery, AnUnreadableQueueFileKeepsItsJournalAside) {
    const std::string kept = queue_file.string() + ".bad";
    const std::string told_text = "The saved queue could not be read. It is kept unchanged as:\n" + kept;
    struct Case {
        const char* what;
        std::string content;
        bool fails;
        std::string logged;
    };
    const Case cases[] = {
        {"no YAML", "queue: [unclosed\n", false, ""},
        {"records that do not load", "queue:\n- source: 12\n  video_settings: [1, 2]\n", true,
         "ERROR|Could not load queue as it is outdated or malformed; it is kept as " + kept +
             " and the queue starts without it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : {journal, fs::path(kept), fs::path(journal.string() + ".bad")}) fs::remove(f);
        told.clear();
        kvtest::write_file(queue_file, c.content);
        // This video is in no queue file. The record is needed only for its bytes, which are read
        // now because recovery takes the journal away from this path.
        complete_in_journal(video("first"));
        const std::string line = kvtest::read_file(journal);
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        auto r = recovery();
        // Either way out must match `fails`: a read that returns has to be empty and is followed
        // by written(), a read that throws is followed by failed(). The checks after the block
        // hold for both.
        try {
            EXPECT_TRUE(r.read().empty());
            EXPECT_FALSE(c.fails);
            r.written();
        } catch (const std::exception&) {
            EXPECT_TRUE(c.fails);
            r.failed();
        }
        EXPECT_EQ(kvtest::read_file(kept), c.content);
        EXPECT_EQ(kvtest::read_file(journal.string() + ".bad"), line);
        ASSERT_FALSE(told.empty());
        // Only the last notice is compared, so others may come before it.
        EXPECT_EQ(told.back().text, told_text);
        if (!c.logged.empty()) {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        }
    }
}

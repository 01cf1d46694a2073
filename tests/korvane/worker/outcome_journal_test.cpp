/*
 * Checks the journal that records how each command ended, one JSON list to a line, and the folding
 * of those lines into the queue. append_outcome writes a line, read_outcomes returns either every
 * outcome or a reason in unreadable, and fold_outcomes applies them to the videos and returns how
 * many took effect. Folding must be repeatable: a start may be cut short after the queue was
 * changed but before the journal is removed, so a second fold of the same lines has to return 0
 * and leave the queue alone.
 */
#include "korvane/worker/outcome_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/test_support.h"
#include "tarvik/errors.h"

namespace fs = std::filesystem;
using korvane::Response;

namespace {

using Outcomes = std::vector<std::vector<std::string>>;

// Turns outcomes into plain lists so that they can be compared, and printed by a failing check, as
// a whole.
Outcomes lists(const std::vector<Response>& outcomes) {
    Outcomes out;
    for (const auto& o : outcomes) out.push_back(o.to_list());
    return out;
}

// A queued video whose commands are named "<name>-1", "<name>-2", ...
korvane::Video video(const std::string& name, int commands) {
    korvane::Video v;
    v.uuid = name;
    for (int i = 1; i <= commands; ++i) {
        korvane::Command c;
        c.command = "ffmpeg pass" + std::to_string(i);
        c.uuid = name + "-" + std::to_string(i);
        v.video_settings.conversion_commands.push_back(c);
    }
    return v;
}

}  // namespace

TEST(OutcomeJournal, LivesBesideTheQueueFile) {
    EXPECT_EQ(korvane::outcome_journal_file("/data/Korvane/queue.yaml"), fs::path("/data/Korvane/queue.journal"));
}

TEST(OutcomeJournal, AppendedOutcomesReadBackInOrderWithoutTheirErrorLines) {
    kvtest::TempDir dir;
    const fs::path journal = dir / "queue.journal";
    // A journal that does not exist yet counts as an empty one, not as an unreadable one.
    EXPECT_TRUE(korvane::read_outcomes(journal).outcomes.empty());
    EXPECT_FALSE(korvane::read_outcomes(journal).unreadable);

    korvane::append_outcome(journal, {"complete", "video-1", "command-1"});
    // The error text has a line break in it and is left out of the file, so the outcome still
    // takes one line and reads back with three elements.
    korvane::append_outcome(journal, {"error", "video-1", "command-2", "Conversion failed!\nsecond line"});
    korvane::append_outcome(journal, {"cancelled", "vidéo \"2\"", "command-3"});
    EXPECT_EQ(kvtest::read_file(journal),
              "[\"complete\",\"video-1\",\"command-1\"]\n"
              "[\"error\",\"video-1\",\"command-2\"]\n"
              "[\"cancelled\",\"vidéo \\\"2\\\"\",\"command-3\"]\n");
    const auto read = korvane::read_outcomes(journal);
    EXPECT_FALSE(read.unreadable);
    EXPECT_EQ(lists(read.outcomes), (Outcomes{{"complete", "video-1", "command-1"},
                                              {"error", "video-1", "command-2"},
                                              {"cancelled", "vidéo \"2\"", "command-3"}}));

    // Never written through a link.
    const fs::path elsewhere = dir / "elsewhere";
    kvtest::write_file(elsewhere, "");
    fs::create_symlink(elsewhere, dir / "linked.journal");
    EXPECT_THROW(korvane::append_outcome(dir / "linked.journal", {"complete", "v", "c"}), tarvik::OSError);
    // The throw alone would not prove the target was spared, so the linked file is read to see
    // that it is still empty.
    EXPECT_EQ(kvtest::read_file(elsewhere), "");
}

TEST(OutcomeJournal, ADamagedJournalIsUnreadableAsAWhole) {
    using namespace std::string_literals;
    const std::string good = "[\"complete\",\"v\",\"c\"]\n";
    // A good first line does not rescue a bad second one. The s suffix on the second case keeps
    // its zero byte, where a plain literal would end the string there. Columns count from 1: the
    // bracket, the quoted "complete", the comma, a quote and the v fill 1 to 14, so the zero byte
    // is at 15. The last case holds only newlines, yet the reason must be its size and not its
    // first line, so the size is judged first.
    const struct {
        std::string text, reason;
    } cases[] = {
        {good + "[\"complete\",\"v\",\"c\"]", "line 2 was cut short"},
        {good + "[\"complete\",\"v\0\",\"c\"]\n"s, "control character (byte 0x00) at line 2, column 15"},
        {good + "[\"started\",\"v\",\"c\"]\n", "line 2 is not an outcome"},
        {"[\"complete\",\"v\"]\n", "line 1 is not an outcome"},
        {"[\"complete\",\"v\",\"c\",\"more\"]\n", "line 1 is not an outcome"},
        {"[\"complete\",\"\",\"c\"]\n", "line 1 is not an outcome"},
        {"[\"complete\",\"v\",7]\n", "line 1 is not an outcome"},
        {"complete v c\n", "line 1 is not an outcome"},
        {good + "\n", "line 2 is not an outcome"},
        {std::string(korvane::most_journal_bytes + 1, '\n'), "far more than any such file"},
    };
    kvtest::TempDir dir;
    const fs::path journal = dir / "queue.journal";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        kvtest::write_file(journal, c.text);
        const auto read = korvane::read_outcomes(journal);
        // It has to be an ASSERT, since the next line dereferences the optional and would be
        // undefined on an empty one.
        ASSERT_TRUE(read.unreadable);
        EXPECT_NE(read.unreadable->find(c.reason), std::string::npos) << *read.unreadable;
        EXPECT_TRUE(read.outcomes.empty());
    }
    // Nor can a folder or a FIFO in its place, and neither waits or is written
    // to; an append says why, for the worker's log line.
    fs::remove(journal);
    // The plain file of the last case was removed just above, because a folder cannot be created
    // where a file stands.
    fs::create_directory(journal);
    const fs::path fifo = dir / "fifo.journal";
    // A plain blocking open of a FIFO waits until someone opens its other end. Nobody does here,
    // so a read or append that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [place, why] : {std::pair{journal, "it is a folder, not a plain file"},
                                     std::pair{fifo, "it is a FIFO, not a plain file"}}) {
        SCOPED_TRACE(why);
        EXPECT_EQ(korvane::read_outcomes(place).unreadable, "The journal is not a plain file");
        try {
            korvane::append_outcome(place, {"complete", "v", "c"});
            // Reached only when the append did not throw. Without it a silent success would pass,
            // as the check on the message sits in the catch.
            ADD_FAILURE() << "appended";
        } catch (const tarvik::OSError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not write " + place.string() + ": " + why);
        }
    }
    // Any other failure gives the system's reason.
    const fs::path plain = dir / "plain";
    // A plain file stands where the journal's folder should be, so the system itself refuses the
    // path with "Not a directory".
    kvtest::write_file(plain, "");
    try {
        korvane::append_outcome(plain / "queue.journal", {"complete", "v", "c"});
        ADD_FAILURE() << "appended";
    } catch (const tarvik::OSError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not write " + (plain / "queue.journal").string() + ": Not a directory");
    }
}

// Identifiers come back as they were queued: bytes that are not UTF-8, and
// DEL, which a stored file may not hold raw, are written so the reader takes them.
TEST(OutcomeJournal, IdentifiersComeBackByteForByte) {
    kvtest::TempDir dir;
    const fs::path journal = dir / "queue.journal";
    // The first literal is split before the 1 because a hex escape takes every hex digit that
    // follows: "\x7F1" would be read as one number too large for a char.
    const Outcomes written = {{"complete", "video\x7F" "1", "command\x7F"},
                              {"error", "v\xFF\xFE", "c \"\x80\" \\ \n"},
                              {"cancelled", "vidéo", "\xC3"}};
    for (const auto& o : written) korvane::append_outcome(journal, Response::from_list(o));
    const std::string text = kvtest::read_file(journal);
    // The reader refuses raw control characters, so DEL must reach the file in an escaped form.
    // The comparison at the end then shows that the escape is undone on reading.
    EXPECT_EQ(text.find('\x7F'), std::string::npos) << text;
    EXPECT_NE(text.find("\"vidéo\""), std::string::npos) << text;  // valid UTF-8 as it always was
    const auto read = korvane::read_outcomes(journal);
    EXPECT_EQ(read.unreadable, std::nullopt);
    EXPECT_EQ(lists(read.outcomes), written);
}

TEST(OutcomeJournal, FoldingSetsEachNamedVideoAsItStandsAndOnlyOnce) {
    // As the queue file holds them when the window is lost mid-run.
    const auto fresh = [] {
        std::vector<korvane::Video> q = {video("two-pass", 2), video("one", 1), video("failing", 1),
                                         video("cancelling", 2), video("done", 1)};
        for (auto& v : q) v.status.running = true;
        // The fifth video had finished before the run was lost, so its running mark is cleared and
        // its one command is counted.
        q[4].status = {};
        q[4].status.complete = true;
        q[4].status.current_command = 1;
        return q;
    };
    // Gives one word to each video, and the first flag set in this order wins: a video that is
    // both complete and running shows as complete. The number after "at" is current_command, the
    // count of commands already done.
    const auto states = [](const std::vector<korvane::Video>& q) {
        std::vector<std::string> out;
        for (const auto& v : q) {
            const auto& s = v.status;
            const std::string at = " at " + std::to_string(s.current_command);
            out.push_back(s.complete    ? "complete" + at
                          : s.error     ? "failed" + at
                          : s.cancelled ? "cancelled" + at
                          : s.running   ? "running" + at
                                        : "ready" + at);
        }
        return out;
    };
    const std::vector<std::string> untouched = {"running at 0", "running at 0", "running at 0", "running at 0",
                                                "complete at 1"};
    // The applied field is the number of outcomes that changed a video, which can be lower than
    // the number of lines in the journal.
    struct Case {
        const char* what;
        std::vector<Response> outcomes;
        std::size_t applied;
        std::vector<std::string> after;
    };
    // In "each kind", two-pass has two commands, so the end of its first moves it from 0 to 1 and
    // leaves it ready, no longer running, while one goes from 0 to 1 of 1 and is complete. An
    // error or a cancel ends the video but leaves its count at 0, as that command was not
    // finished.
    const std::vector<Case> cases = {
        {"nothing", {}, 0, untouched},
        {"each kind",
         {{"complete", "two-pass", "two-pass-1"},
          {"complete", "one", "one-1"},
          {"error", "failing", "failing-1"},
          {"cancelled", "cancelling", "cancelling-1"}},
         4,
         {"ready at 1", "complete at 1", "failed at 0", "cancelled at 0", "complete at 1"}},
        {"both passes",
         {{"complete", "two-pass", "two-pass-1"}, {"complete", "two-pass", "two-pass-2"}},
         2,
         {"complete at 2", "running at 0", "running at 0", "running at 0", "complete at 1"}},
        // What the queue file holds already, or names no queued video, changes nothing.
        {"already counted or unknown",
         {{"complete", "two-pass", "two-pass-2"},
          {"complete", "gone", "gone-1"},
          {"error", "done", "done-1"},
          {"complete", "one", "two-pass-1"}},
         0,
         untouched},
        // A video that failed or was cancelled takes nothing after it.
        {"after an end",
         {{"error", "failing", "failing-1"},
          {"complete", "failing", "failing-1"},
          {"cancelled", "cancelling", "cancelling-1"},
          {"complete", "cancelling", "cancelling-1"}},
         2,
         {"running at 0", "running at 0", "failed at 0", "cancelled at 0", "complete at 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new queue for every case, because folding changes the videos in place.
        auto queue = fresh();
        EXPECT_EQ(korvane::fold_outcomes(queue, c.outcomes), c.applied);
        EXPECT_EQ(states(queue), c.after);
        // A journal folded a second time (the window went before it removed it) changes nothing more.
        EXPECT_EQ(korvane::fold_outcomes(queue, c.outcomes), 0u);
        EXPECT_EQ(states(queue), c.after);
    }
}

// A journal whose lines are out of the order the worker writes them (damaged,
// or edited by hand) must not count a command done that never ran after the
// one before it, however often the start that folds it is cut short.
TEST(OutcomeJournal, ASecondFoldChangesNothingWhateverTheJournalsOrder) {
    // Takes all five status fields side by side, so a change in a flag that the words of the other
    // test would hide is still noticed.
    const auto state = [](const std::vector<korvane::Video>& q) {
        std::vector<std::tuple<int, bool, bool, bool, bool>> out;
        for (const auto& v : q) {
            const auto& s = v.status;
            out.emplace_back(s.current_command, s.complete, s.error, s.cancelled, s.running);
        }
        return out;
    };
    // The case seen: the second pass's end written before the first's.
    {
        std::vector<korvane::Video> q = {video("v0", 3)};
        const std::vector<Response> journal = {{"complete", "v0", "v0-2"}, {"complete", "v0", "v0-1"}};
        korvane::fold_outcomes(q, journal);
        const auto once = state(q);
        // The video stands at 0, so the end of v0-2 is not the one it waits for, and the v0-1
        // after it must not count either. Had v0-1 been taken, the first fold would leave 1, and a
        // second would then accept v0-2 and move on to 2.
        EXPECT_EQ(std::get<0>(once[0]), 0);
        EXPECT_EQ(korvane::fold_outcomes(q, journal), 0u);
        EXPECT_EQ(state(q), once);
    }
    // The seed is fixed so that a failing round comes up again with the same number on the next
    // run.
    std::mt19937 random(20261217);
    // Gives a number from 0 to n - 1, so n must be at least 1.
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const char* words[] = {"complete", "complete", "complete", "error", "cancelled"};
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        std::vector<korvane::Video> queue;
        const int videos = 1 + below(3);
        for (int i = 0; i < videos; ++i) {
            auto v = video("v" + std::to_string(i), 1 + below(4));
            auto& s = v.status;
            const int commands = static_cast<int>(v.video_settings.conversion_commands.size());
            // Can equal the number of commands, and exactly then the video is complete. With 3
            // commands the draw is 0 to 3, and 3 means done.
            s.current_command = below(commands + 1);
            s.complete = s.current_command == commands;
            if (!s.complete) {
                // Of six equal draws, 0 is an error, 1 a cancel, 2 and 3 leave the video ready,
                // and 4 and 5 leave it running, so at most one of these flags is set.
                const int end = below(6);
                s.error = end == 0;
                s.cancelled = end == 1;
                s.running = end > 3;
            }
            queue.push_back(v);
        }
        // Lines in any order, some naming no queued video or command.
        std::vector<Response> journal;
        // Makes 0 to 8 lines. With two videos queued the names run from v0 to v2, so v2 is
        // unknown. The video and the command's prefix are drawn apart and may disagree, and
        // command 0 never exists because numbering starts at 1.
        for (int n = below(9); n > 0; --n)
            journal.push_back({words[below(5)], "v" + std::to_string(below(videos + 1)),
                               "v" + std::to_string(below(videos + 1)) + "-" + std::to_string(below(5))});
        korvane::fold_outcomes(queue, journal);
        const auto once = state(queue);
        EXPECT_EQ(korvane::fold_outcomes(queue, journal), 0u);
        EXPECT_EQ(state(queue), once);
    }
}

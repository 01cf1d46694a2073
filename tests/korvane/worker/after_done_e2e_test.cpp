// The after-done command through the real runner: the system shell, its
// folder, its output on the log queue. Only the user's own harmless scripts
// run here, never a system action.
#include "korvane/worker/after_done.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "korvane/worker/message_queue.h"
#include "support/test_support.h"
#include "support/worker_harness.h"
#include "tarvik/string_manipulation_text.h"

using namespace std::chrono_literals;

namespace {

// Log-queue texts until one equals `last`, or nothing comes for five seconds.
std::vector<std::string> texts_until(korvane::MessageQueue& queue, const std::string& last) {
    std::vector<std::string> texts;
    while (true) {
        auto m = queue.get(5000ms);
        if (!m.is_text()) break;
        texts.push_back(m.text);
        if (m.text.find(last) != std::string::npos) break;
    }
    return texts;
}

}  // namespace

TEST(AfterDoneE2E, TheScriptRunsInItsFolderThroughTheShellAndOutlivesTheCall) {
    kvtest::TempDir dir;
    const auto folder = dir / "Korvane" / "after_done_logs";  // made when missing
    auto queue = korvane::MessageQueue::create();
    korvane::AfterDone after(korvane::background_after_done(queue), folder);
    after.set_after_done("notify", {{"notify", "sleep 0.3; pwd; echo \"after $((20 + 1))\""}});
    after.run_after_done();  // returns at once; the runner stays while the script sleeps

    // Line by line, or as the rest at the end: whichever the reader saw first.
    std::vector<std::string> lines;
    for (const auto& text : texts_until(*queue, "after 21"))
        for (auto line : tarvik::text::split_lines(text)) lines.emplace_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{folder.string(), "after 21"}));
    // Once the script has ended its two output files are gone.
    for (int i = 0; i < 100 && !std::filesystem::is_empty(folder); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(AfterDoneE2E, EachEndOfARunStartsItAgainAndAStillRunningScriptOutlivesTheWindow) {
    kvtest::TempDir dir;
    auto queue = korvane::MessageQueue::create();
    pid_t lingering = 0;
    {
        korvane::AfterDone after(korvane::background_after_done(queue), dir.path());
        after.set_after_done("count", {{"count", "echo run; exec sleep 0.2"}});
        after.run_after_done();
        after.run_after_done();
        // Two scripts at once: the second does not end the first.
        for (int seen = 0; seen < 2;) {
            auto m = queue->get(5000ms);
            ASSERT_TRUE(m.is_text());
            if (m.text == "run") ++seen;
        }
        // One still running when the window (and with it the choice) goes.
        after.set_after_done("pid", {{"pid", "echo pid:$$; sleep 1; echo done > finished.txt"}});
        after.run_after_done();
        for (const auto& t : texts_until(*queue, "pid:"))
            if (t.starts_with("pid:")) lingering = std::stoi(t.substr(4));
        ASSERT_GT(lingering, 0);
    }
    // Not ended with the runners: it goes on and finishes its work.
    EXPECT_EQ(::kill(lingering, 0), 0);
    EXPECT_NE(kvtest::process_state(lingering), 'Z');
    // The shell makes the file before it writes to it: wait for the line itself.
    auto finished = [&] {
        return std::filesystem::exists(dir / "finished.txt") ? kvtest::read_file(dir / "finished.txt") : std::string();
    };
    for (int i = 0; i < 1000 && finished() != "done\n"; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(finished(), "done\n");
}

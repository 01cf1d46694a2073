/*
 * Checks how an after-done choice becomes a command and when that command is started. The list of
 * choices and the lookup of a command take the platform as an argument, so one machine can check
 * the tables of all three. The fixture then drives the object that keeps the choice: setting a
 * choice looks up its command at once, and each end of a run hands that command to a runner. The
 * runner here only records what it is given, so no shutdown or logout ever reaches the system.
 */
#include "korvane/worker/after_done.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "korvane/models/exceptions.h"
#include "support/log_capture.h"
#include "support/worker_harness.h"
#include "tarvik/log.h"

using korvane::TextMap;
using tarvik::Platform;
using Names = std::vector<std::string>;

TEST(AfterDone, ItemsPerPlatformAndTheUsersScriptsSorted) {
    struct Case {
        Platform platform;
        TextMap scripts;
        Names items;
    };
    // The order of each list is part of the check, since vectors are compared element by element.
    // "None" comes first and is not sorted with the rest: "Backup" would otherwise stand before
    // it.
    const std::vector<Case> cases = {
        {Platform::Windows, {}, {"None", "hibernate", "logout", "restart", "shutdown"}},
        {Platform::Linux, {}, {"None", "hibernate", "logout", "restart", "shutdown", "sleep"}},
        {Platform::MacOS, {}, {"None", "restart", "shutdown"}},
        // Code-point order: upper case first, names beyond ASCII last; a script
        // named like an action is listed once.
        {Platform::Linux,
         {{"zip logs", "zip -r logs.zip ."}, {"shutdown", "my-shutdown"}, {"Backup", "rsync -a"}, {"Écran", "x"}},
         {"None", "Backup", "hibernate", "logout", "restart", "shutdown", "sleep", "zip logs", "Écran"}},
        {Platform::MacOS, {{"None", "echo"}, {"Notify", "say done"}}, {"None", "Notify", "restart", "shutdown"}},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::after_done_items(c.scripts, c.platform), c.items);
}

// Three outcomes are told apart: "None" gives no command (nullopt), a known choice gives its text,
// and an unknown one throws.
TEST(AfterDone, CommandOfEachChoice) {
    const TextMap scripts = {{"shutdown", "my-shutdown --now"}, {"Backup", "rsync -a ~/videos /backup"}};
    struct Case {
        std::string choice;
        Platform platform;
        TextMap scripts;
        std::optional<std::string> command;
    };
    const std::vector<Case> cases = {
        {"None", Platform::Linux, scripts, std::nullopt},
        {"shutdown", Platform::Linux, {}, R"(shutdown -h 1 "Korvane conversion complete, shutting down")"},
        {"restart", Platform::Linux, {}, R"(shutdown -r 1 "Korvane conversion complete, rebooting")"},
        {"logout", Platform::Linux, {}, "logout"},
        {"sleep", Platform::Linux, {}, "pm-suspend"},
        {"hibernate", Platform::Linux, {}, "pm-hibernate"},
        {"shutdown", Platform::Windows, {}, "shutdown /s"},
        {"restart", Platform::Windows, {}, "shutdown /r"},
        {"logout", Platform::Windows, {}, "shutdown /l"},
        {"hibernate", Platform::Windows, {}, "shutdown /h"},
        // macOS runs the Linux commands.
        {"shutdown", Platform::MacOS, {}, R"(shutdown -h 1 "Korvane conversion complete, shutting down")"},
        {"restart", Platform::MacOS, {}, R"(shutdown -r 1 "Korvane conversion complete, rebooting")"},
        // The user's script wins over the action of its name.
        {"shutdown", Platform::Linux, scripts, "my-shutdown --now"},
        {"shutdown", Platform::Windows, scripts, "my-shutdown --now"},
        {"Backup", Platform::Windows, scripts, "rsync -a ~/videos /backup"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvane::after_done_command(c.choice, c.scripts, c.platform), c.command) << c.choice;

    // A name can be valid on one platform only: "sleep" gives pm-suspend on Linux but has no entry
    // on Windows. "Backup" is known only while the user's scripts contain it.
    EXPECT_THROW(korvane::after_done_command("sleep", {}, Platform::Windows), korvane::KorvaneError);
    EXPECT_THROW(korvane::after_done_command("Backup", {}, Platform::Linux), korvane::KorvaneError);
}

namespace {

// One call of the runner; the defaulted equality lets a whole vector of calls be compared at once.
struct Started {
    std::string command;
    std::filesystem::path folder;
    friend bool operator==(const Started&, const Started&) = default;
};

class AfterDoneRun : public ::testing::Test {
protected:
    // The runner captures the fixture by pointer, so the returned object must not be used after
    // the test's fixture is gone.
    korvane::AfterDone make(Platform p) {
        return korvane::AfterDone(
            [this](const std::string& command, const std::filesystem::path& folder) {
                started.push_back({command, folder});
            },
            folder, p);
    }

    const std::filesystem::path folder = "/data/Korvane/after_done_logs";
    // Calls in the order they came, so a command started twice shows up as two entries.
    std::vector<Started> started;
};

}  // namespace

TEST_F(AfterDoneRun, NothingRunsWithoutAChoice) {
    kvtest::LogCapture log("korvane");
    auto after = make(Platform::Linux);
    EXPECT_EQ(after.after_done_action(), std::nullopt);
    after.run_after_done();
    after.set_after_done("sleep", {});
    // Going back to "None" has to clear the "sleep" set just before; otherwise the next run would
    // still start pm-suspend.
    after.set_after_done("None", {});
    after.run_after_done();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(log.find("Running after done action"));
}

TEST_F(AfterDoneRun, TheChoiceRunsAtEveryEndOfARun) {
    kvtest::LogCapture log("korvane");
    auto after = make(Platform::Linux);
    after.set_after_done("sleep", {});
    after.run_after_done();
    // Running does not use up the choice: the second end of a run starts the same command again.
    after.run_after_done();
    EXPECT_EQ(started, (std::vector<Started>{{"pm-suspend", folder}, {"pm-suspend", folder}}));
    auto record = log.find("Running after done action: pm-suspend");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->level, tarvik::logging::INFO);

    // Emptied so that the next comparison sees only the call made after the new choice.
    started.clear();
    // The script text must arrive unchanged, with its quotes and $HOME still in place, because
    // expanding them is the shell's work.
    after.set_after_done("Backup", {{"Backup", "rsync -a \"$HOME/videos\" /backup"}});
    after.run_after_done();
    EXPECT_EQ(started, (std::vector<Started>{{"rsync -a \"$HOME/videos\" /backup", folder}}));
}

TEST_F(AfterDoneRun, AnUnknownChoiceIsLoggedPassedOnAndKeepsTheEarlierOne) {
    kvtest::LogCapture log("korvane");
    auto after = make(Platform::Windows);
    after.set_after_done("logout", {});
    // "sleep" has no Windows command, so the lookup fails before the stored command is replaced
    // and "shutdown /l" stays in force.
    EXPECT_THROW(after.set_after_done("sleep", {}), korvane::KorvaneError);
    auto record = log.find("Exception in 'set_after_done': ");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->level, tarvik::logging::ERROR);
    EXPECT_FALSE(record->has_exception);  // no traceback
    EXPECT_NE(record->message.find("sleep"), std::string::npos);
    EXPECT_EQ(after.after_done_action(), "shutdown /l");
}

#include "korvane/worker/conversion_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "korvane/base/paths.h"
#include "korvane/worker/outcome_journal.h"
#include "support/test_support.h"
#include "support/worker_harness.h"
#include "tarvik/log.h"

using kvtest::fake_encoder;
using kvtest::WorkerHarness;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

Strings reply(const std::string& status, const std::string& video = "video-1",
              const std::string& command = "command-1") {
    return {status, video, command};
}

std::vector<std::filesystem::path> temp_output_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().filename().string().rfind("encoder_", 0) == 0) files.push_back(f.path());
    return files;
}

bool wait_state(pid_t pid, char state) {
    for (int i = 0; i < 400; ++i) {
        if (kvtest::process_state(pid) == state) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

}  // namespace

TEST(Worker, LinesInOrderThenBothRestsThenStopTimer) {
    WorkerHarness h;
    h.start();
    h.execute(fake_encoder({"out:o1 first", "outcr:o2 progress 1", "outcr:o3 progress 2", "outcrlf:o4 crlf   ",
                            "err:e1 warning", "outraw:o5 bad \\xff byte\\n", "out:", "out:   ", "sleep:0.5",
                            "outraw:o6 tail without end"}),
              "video-1", "command-1", "My Film");
    const auto logs = h.logs_until("STOP_TIMER");
    ASSERT_GE(logs.size(), 4u);
    EXPECT_EQ(logs.front(), "CLEAR_WINDOW:video-1:command-1");
    EXPECT_EQ(logs.back(), "STOP_TIMER");
    const std::string rest_out = logs[logs.size() - 3], rest_err = logs[logs.size() - 2];
    EXPECT_EQ(rest_out, "o6 tail without end");
    EXPECT_EQ(rest_err, "");
    // Written half a second before the end, so each came as a line of its own, in
    // the order of its stream.
    Strings out_lines, err_lines;
    for (auto it = logs.begin() + 1; it != logs.end() - 3; ++it) (it->rfind("o", 0) == 0 ? out_lines : err_lines).push_back(*it);
    EXPECT_EQ(out_lines, (Strings{"o1 first", "o2 progress 1", "o3 progress 2", "o4 crlf", "o5 bad \xEF\xBF\xBD byte"}))
        << ::testing::PrintToString(logs);
    EXPECT_EQ(err_lines, Strings{"e1 warning"});
    EXPECT_EQ(h.status(), reply("complete"));

    // The conversion log holds the run and the output; the temporary files are gone.
    std::vector<std::filesystem::path> conversion_logs;
    for (const auto& f : std::filesystem::directory_iterator(korvane::logs_dir())) conversion_logs.push_back(f.path());
    ASSERT_EQ(conversion_logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(conversion_logs[0].filename().string(),
                                 std::regex(R"(vane_conversion_My Film_\d{4}-\d\d-\d\dT\d\d\.\d\d\.\d\d\.log)")));
    const std::string log_text = kvtest::read_file(conversion_logs[0]);
    EXPECT_TRUE(std::regex_search(log_text, std::regex(R"(\d\d:\d\d:\d\d,\d{3} - Running command: )")));
    EXPECT_NE(log_text.find(" - o2 progress 1\n"), std::string::npos);
    EXPECT_NE(log_text.find(" - o6 tail without end\n"), std::string::npos);
    EXPECT_TRUE(temp_output_files(h.home.workdir()).empty());
}

TEST(Worker, TheCommandHoldsNoDescriptorOfTheConversionLog) {
    WorkerHarness h;
    h.start();
    // The shell names the target of each descriptor it was given.
    h.execute("sh -c 'for f in /proc/$$/fd/*; do readlink $f; done; true'");
    const auto logs = h.logs_until("STOP_TIMER");
    EXPECT_EQ(h.status(), reply("complete"));
    ASSERT_TRUE(std::any_of(logs.begin(), logs.end(),
                            [](const std::string& m) { return m.find("encoder_output_") != std::string::npos; }))
        << ::testing::PrintToString(logs);
    for (const auto& m : logs) EXPECT_EQ(m.find("vane_conversion_"), std::string::npos) << m;
}

TEST(Worker, OutcomeOfACommand) {
    struct Case {
        std::vector<std::string> actions;
        std::string status;
        std::string said;  // an error's last error lines, the reply's fourth element
    };
    const Case cases[] = {
        {{"out:fine", "exit:0"}, "complete", ""},
        {{"err:[out] Conversion failed!", "exit:0"}, "error", "[out] Conversion failed!"},
        {{"err:x Error during output y", "sleep:0.2"}, "error", "x Error during output y"},
        // Only the error output's lines count.
        {{"out:Conversion failed!"}, "complete", ""},
        // Said in the last breath, it is in the rest and counts just the same.
        {{"errraw:Conversion failed!"}, "error", "Conversion failed!"},
        {{"exit:1"}, "error", ""},
        // Lines passed one by one and the rest at the end, the last five of them.
        {{"err:one", "err:two", "err:three", "out:not this", "err:four", "sleep:0.1", "err:five",
          "errraw:six\\rseven", "exit:255"},
         "error", "three\nfour\nfive\nsix\nseven"},
        // Killed by a signal nobody in the worker sent.
        {{"signal:KILL"}, "error", ""},
        {{"signal:SEGV"}, "error", ""},
        {{"signal:TERM"}, "error", ""},
    };
    WorkerHarness h;
    h.start();
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "command-" + std::to_string(++n);
        std::string command = "\"" + kvtest::fixture_tool("fake_encoder").string() + "\"";
        for (const auto& a : c.actions) command += " \"" + a + "\"";
        h.execute(command, "video-1", id);
        auto expected = reply(c.status, "video-1", id);
        if (!c.said.empty()) expected.push_back(c.said);
        EXPECT_EQ(h.status(), expected) << ::testing::PrintToString(c.actions);
        h.logs_until("STOP_TIMER");
    }
}

TEST(Worker, CancelKillsTheWholeTreeAndStopsTheTimerBeforeTheRests) {
    WorkerHarness h;
    h.start();
    const auto pid_file = h.home.root() / "grandchild.pid";
    h.execute(fake_encoder({"grandchild:" + pid_file.string(), "out:started", "outraw:partial", "sleep:30"}));
    ASSERT_TRUE(h.log_starting("started"));
    const pid_t grandchild = std::stoi(kvtest::read_file(pid_file));
    ASSERT_NE(kvtest::process_state(grandchild), '?');

    h.put({"cancel"});
    EXPECT_EQ(h.status(), reply("cancelled"));
    EXPECT_EQ(h.next_log(), "STOP_TIMER");
    EXPECT_EQ(h.next_log(), "partial");
    EXPECT_EQ(h.next_log(), "");
    EXPECT_TRUE(h.capture.wait_for("Killing worker process "));
    EXPECT_TRUE(h.capture.find("Cancel has been requested, killing encoding"));
    // The grandchild is gone (or a zombie waiting for whoever inherited it).
    for (int i = 0; i < 200 && kvtest::process_state(grandchild) != '?' && kvtest::process_state(grandchild) != 'Z'; ++i)
        std::this_thread::sleep_for(10ms);
    const char state = kvtest::process_state(grandchild);
    EXPECT_TRUE(state == '?' || state == 'Z') << state;

    // A cancel outcome stays cancelled: nothing more arrives for that command.
    EXPECT_EQ(h.status(300ms), std::nullopt);
}

// Each command's end is on disk before its reply: a reply that no window
// hears still reaches the next start.
TEST(Worker, EachCommandsEndIsJournalledBeforeItsReply) {
    WorkerHarness h;
    h.start();
    const auto journalled = [&] {
        std::vector<Strings> out;
        const auto read = korvane::read_outcomes(h.journal);
        EXPECT_FALSE(read.unreadable) << *read.unreadable;
        for (const auto& o : read.outcomes) out.push_back(o.to_list());
        return out;
    };
    h.execute(fake_encoder({"out:fine"}), "video-1", "command-1");
    ASSERT_EQ(h.status(), reply("complete", "video-1", "command-1"));
    EXPECT_EQ(journalled(), (std::vector<Strings>{reply("complete", "video-1", "command-1")}));

    h.execute(fake_encoder({"err:Conversion failed!"}), "video-1", "command-2");
    ASSERT_EQ(h.status(), (Strings{"error", "video-1", "command-2", "Conversion failed!"}));
    h.execute(fake_encoder({"out:working", "sleep:30"}), "video-2", "command-3");
    ASSERT_TRUE(h.log_starting("working"));
    h.put({"cancel"});
    ASSERT_EQ(h.status(), reply("cancelled", "video-2", "command-3"));
    // A cancel with nothing running ends no command.
    h.put({"cancel"});
    ASSERT_EQ(h.status(), reply("cancelled", "video-2", "command-3"));
    // The GUI gone, the running command's end is journalled all the same.
    h.execute(fake_encoder({"out:alone", "sleep:0.3"}), "video-3", "command-4");
    ASSERT_TRUE(h.log_starting("alone"));
    h.end_gui();
    ASSERT_TRUE(h.wait_worker());
    EXPECT_EQ(journalled(), (std::vector<Strings>{reply("complete", "video-1", "command-1"),
                                                  reply("error", "video-1", "command-2"),
                                                  reply("cancelled", "video-2", "command-3"),
                                                  reply("complete", "video-3", "command-4")}));
}

TEST(Worker, AJournalThatCannotBeWrittenIsLoggedWithWhyAndTheReplyStillSent) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "FIFO");
        WorkerHarness h;
        if (folder) std::filesystem::create_directories(h.journal);
        else ASSERT_EQ(::mkfifo(h.journal.c_str(), 0600), 0);
        h.start();
        h.execute(fake_encoder({"out:fine"}));
        EXPECT_EQ(h.status(), reply("complete"));
        const auto record = h.capture.find("Could not record the command's end for the next start: ");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->message, "Could not record the command's end for the next start: Could not write " +
                                       h.journal.string() + ": it is " + (folder ? "a folder" : "a FIFO") +
                                       ", not a plain file");
    }
}

TEST(Worker, CancelWhileIdleStillReplies) {
    WorkerHarness h;
    h.start();
    h.put({"cancel"});
    EXPECT_EQ(h.status(), (Strings{"cancelled", "", ""}));
    EXPECT_EQ(h.next_log(), "STOP_TIMER");
}

TEST(Worker, PauseAndResumeShowAsProcessStates) {
    WorkerHarness h;
    h.start();
    // Pause and resume with no child do nothing at all.
    h.put({"pause encode"});
    h.put({"resume encode"});
    h.execute(fake_encoder({"pid", "spin:20"}));
    auto pid = h.child_pid();
    ASSERT_TRUE(pid);
    h.put({"pause encode"});
    EXPECT_TRUE(wait_state(*pid, 'T'));
    h.put({"resume encode"});
    EXPECT_TRUE(wait_state(*pid, 'R'));
    EXPECT_TRUE(h.capture.find("Command worker received request to pause current encode"));
    EXPECT_TRUE(h.capture.wait_for("Command worker received request to resume paused encode"));
    EXPECT_FALSE(h.capture.find("Could not pause command"));
    EXPECT_FALSE(h.capture.find("Could not resume command"));

    h.put({"cancel"});
    EXPECT_EQ(h.status(), reply("cancelled"));
    // The child has ended but is still the runner's: pausing it now fails and is logged.
    ASSERT_TRUE(h.capture.wait_for("Killing worker process"));
    std::this_thread::sleep_for(100ms);
    h.put({"pause encode"});
    h.put({"resume encode"});
    auto paused = h.capture.wait_for("Could not pause command");
    ASSERT_TRUE(paused);
    EXPECT_TRUE(paused->has_exception);
    EXPECT_TRUE(h.capture.wait_for("Could not resume command"));
}

TEST(Worker, PriorityIsRememberedAndAppliedToTheChild) {
    WorkerHarness h;
    h.start();
    h.put({"priority", "Below Normal"});
    h.execute(fake_encoder({"pid", "sleep:30"}));
    auto pid = h.child_pid();
    ASSERT_TRUE(pid);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(*pid)), 10);
    EXPECT_TRUE(h.capture.find("Set command priority to Below Normal"));

    h.put({"priority", "Idle"});  // nice 20 is the system's 19
    EXPECT_TRUE(h.capture.wait_for("Set command priority to Idle"));
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(*pid)), 19);

    h.put({"priority", "Bogus"});
    auto failed = h.capture.wait_for("Could not set process priority to Bogus");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->has_exception);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(*pid)), 19);
    h.put({"cancel"});
    EXPECT_EQ(h.status(), reply("cancelled"));
    h.logs_until("STOP_TIMER");

    // The unknown name is remembered too and fails again at the next start.
    h.execute(fake_encoder({"out:x"}), "video-1", "command-2");
    EXPECT_EQ(h.status(), reply("complete", "video-1", "command-2"));
    int failures = 0;
    for (const auto& r : h.capture.records())
        if (r.message == "Could not set process priority to Bogus") ++failures;
    EXPECT_EQ(failures, 2);
}

TEST(Worker, StartFailuresAreErrorsAndKeepTheTemporaryFiles) {
    struct Case {
        std::string what;
        std::string command;
        std::string logged;
        bool with_trace;
        std::string replied;  // how the reply's text begins
    };
    kvtest::IsolatedHome scratch;
    const auto plain = scratch.root() / "not_executable";
    kvtest::write_file(plain, "#!/bin/sh\necho hi\n");
    const std::string unsplit = "The command line could not be split into arguments: No closing quotation";
    const std::string permission =
        "Could not encode video due to permissions error.Please make sure encoder is executable and you have "
        "permissions to run it.Otherwise try running Korvane as an administrator.";
    const Case cases[] = {
        {"missing program", "/nowhere/encoder -i x", "Could not start worker process", true,
         "Could not start worker process: "},
        {"missing program on the search path", "no-such-encoder-kv -i x", "Could not start worker process", true,
         "Could not start worker process: "},
        // Nothing was started: the reply says what is wrong with the line.
        {"unclosed quote", "ffmpeg -i \"x.mkv", unsplit, false, unsplit},
        {"empty command", "", "Could not start worker process", true, "Could not start worker process: "},
        {"not executable", "\"" + plain.string() + "\" -i x", permission, false, "[Errno 13]"},
    };
    for (const auto& c : cases) {
        WorkerHarness h;
        h.start();
        h.execute(c.command);
        // The reply says why, as the log does.
        const auto replied = h.status();
        ASSERT_TRUE(replied) << c.what;
        const Strings& status = *replied;
        ASSERT_EQ(status.size(), 4u) << c.what;
        EXPECT_EQ(Strings(status.begin(), status.begin() + 3), reply("error")) << c.what;
        EXPECT_TRUE(status[3].starts_with(c.replied))
            << c.what << ": " << status[3];
        auto logs = h.logs_until("STOP_TIMER");
        // No reader started, so no rest messages.
        EXPECT_EQ(logs, (Strings{"CLEAR_WINDOW:video-1:command-1", "STOP_TIMER"})) << c.what;
        auto record = h.capture.find(c.logged);
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->message, c.logged);
        EXPECT_EQ(record->level, tarvik::logging::ERROR);
        EXPECT_EQ(record->has_exception, c.with_trace) << c.what;
        EXPECT_TRUE(h.capture.find("Error detected while converting"));
        auto files = temp_output_files(h.home.workdir());
        ASSERT_EQ(files.size(), 2u) << c.what;
        for (const auto& f : files) EXPECT_EQ(std::filesystem::file_size(f), 0u);
    }
}

TEST(Worker, MalformedRequestsAreLoggedAndIgnored) {
    WorkerHarness h;
    h.start();
    h.put({"priority"});
    h.put(Strings{});
    h.put({"execute", "video-1"});
    h.put({"make coffee"});
    h.work->put("execute");
    for (const char* word : {"pause", "resume", "ignore error", "stop on error"}) h.put({word});
    h.execute(fake_encoder({"out:still here"}));
    EXPECT_EQ(h.status(), reply("complete"));
    // Only the real command was answered.
    EXPECT_EQ(h.status(200ms), std::nullopt);
    EXPECT_TRUE(h.capture.find("Ignoring work request [\"priority\"]"));
    EXPECT_TRUE(h.capture.find("Ignoring an empty work request"));
    EXPECT_TRUE(h.capture.find("Ignoring work request [\"execute\",\"video-1\"]"));
    EXPECT_TRUE(h.capture.find("Ignoring unknown work request: [\"make coffee\"]"));
    EXPECT_TRUE(h.capture.find("Ignoring a work request that is not a list: execute"));
    EXPECT_FALSE(h.capture.find("\"pause\""));
    EXPECT_FALSE(h.worker_failed());
}

TEST(Worker, ANewExecuteReplacesTheRunningCommandAndOnlyItsOutcomeCounts) {
    WorkerHarness h;
    h.start();
    // The first command keeps writing failure lines until it is ended.
    h.execute("sh -c \"echo first; while :; do echo Conversion failed! >&2; sleep 0.005; done\"", "video-1",
              "command-1");
    ASSERT_TRUE(h.log_starting("first"));
    ASSERT_TRUE(h.log_starting("Conversion failed!"));
    h.execute(fake_encoder({"sleep:0.3", "out:second"}), "video-1", "command-2");
    EXPECT_EQ(h.status(), reply("complete", "video-1", "command-2"));
    EXPECT_EQ(h.status(200ms), std::nullopt);
}

TEST(Worker, EndsWhenTheGuiEndsWhileIdle) {
    WorkerHarness h;
    h.start();
    h.end_gui();
    ASSERT_TRUE(h.wait_worker());
    EXPECT_TRUE(h.capture.find("Conversion worker shutting down"));
    EXPECT_FALSE(h.worker_failed());
}

TEST(Worker, FinishesTheRunningCommandWhenTheGuiEnds) {
    WorkerHarness h;
    h.start();
    h.execute(fake_encoder({"out:working", "sleep:0.4", "out:done"}));
    ASSERT_TRUE(h.log_starting("working"));
    h.end_gui();
    ASSERT_TRUE(h.wait_worker());
    EXPECT_TRUE(h.capture.find("The GUI might have died, but I'm going to keep converting!"));
    EXPECT_EQ(h.status(), reply("complete"));
    EXPECT_TRUE(h.log_starting("STOP_TIMER"));
    EXPECT_TRUE(std::any_of(h.seen.begin(), h.seen.end(),
                            [](const std::string& m) { return m.find("done") != std::string::npos; }));
}

TEST(Worker, ResumesASuspendedCommandWhenTheGuiEnds) {
    WorkerHarness h;
    h.start();
    // It runs until it is continued after its pause, and ends with an error
    // should that not come.
    h.execute(fake_encoder({"watchcont", "pid", "awaitcont:60", "out:done"}));
    auto pid = h.child_pid();
    ASSERT_TRUE(pid);
    h.put({"pause encode"});
    ASSERT_TRUE(wait_state(*pid, 'T'));
    h.end_gui();
    ASSERT_TRUE(h.wait_worker());
    EXPECT_EQ(h.status(), reply("complete"));
}

TEST(Worker, EndsAfterACancelThatCameAfterTheGuiEnded) {
    WorkerHarness h;
    h.start();
    h.execute(fake_encoder({"out:working", "sleep:30"}));
    ASSERT_TRUE(h.log_starting("working"));
    h.end_gui();
    ASSERT_TRUE(h.capture.wait_for("The GUI might have died"));
    // A cancel still on its way when the GUI ended leaves the worker idle with nobody to serve.
    h.put({"cancel"});
    EXPECT_EQ(h.status(), reply("cancelled"));
    ASSERT_TRUE(h.wait_worker());
}

TEST(Worker, ConsoleInterruptWhileWaitingRepliesExit) {
    korvane::clear_console_interrupt();
    WorkerHarness h;
    h.start();
    h.execute(fake_encoder({"out:x"}));
    EXPECT_EQ(h.status(), reply("complete"));
    korvane::notify_console_interrupt();
    EXPECT_EQ(h.status(), Strings{"exit"});
    EXPECT_TRUE(h.wait_worker());
    korvane::clear_console_interrupt();
}

TEST(Worker, AFailureOfTheLoopItselfIsLoggedAndPassedOn) {
    WorkerHarness h;
    h.start();
    // Without the logs folder the conversion log cannot be opened.
    std::filesystem::remove_all(korvane::logs_dir());
    h.execute(fake_encoder({"out:x"}));
    ASSERT_TRUE(h.wait_worker());
    EXPECT_TRUE(h.worker_failed());
    auto record = h.capture.find("Exception in 'queue_worker': ");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->has_exception);
    EXPECT_NE(record->message.find(" - args: ("), std::string::npos);
}

// Also for a later command of the same worker, whose output watch follows others.
TEST(Worker, ALineArrivesWhileTheChildStillRuns) {
    WorkerHarness h;
    h.start();
    for (const std::string id : {"command-1", "command-2", "command-3"}) {
        h.execute(fake_encoder({"out:hello " + id, "sleep:30"}), "video-1", id);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(h.log_starting("hello " + id, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        h.put({"cancel"});
        EXPECT_EQ(h.status(), reply("cancelled", "video-1", id));
    }
}

// While the child prints nothing the worker sleeps: no looking at its files
// every few milliseconds, also after earlier commands have come and gone.
TEST(Worker, AQuietChildCostsNoProcessorTime) {
    WorkerHarness h;
    h.start();
    for (const std::string id : {"earlier-1", "earlier-2"}) {
        h.execute(fake_encoder({"out:x"}), "video-1", id);
        EXPECT_EQ(h.status(), reply("complete", "video-1", id));
    }
    h.execute(fake_encoder({"out:started", "sleep:1.5", "out:done"}));
    ASSERT_TRUE(h.log_starting("started", 5s));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(1s);
    getrusage(RUSAGE_SELF, &after);
    auto micros = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000LL + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    // A sanitizer's runtime makes each wake-up cost several times as much; the
    // wake-ups below are counted in every build.
    if (!kvtest::instrumented_build()) {
        EXPECT_LT(micros(after) - micros(before), 10000);
    }
    // Wake-ups: the worker loop's own 50 ms wait for requests makes some 20 a
    // second; a reader that looked every 10 ms would add a hundred.
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 60);
    ASSERT_TRUE(h.log_starting("done", 5s));
    EXPECT_EQ(h.status(), reply("complete"));
}

// Closing an inotify instance waits for the kernel's grace period (several
// milliseconds, up to tens under load), which every command's reply would wait
// for: the worker's commands share one output watch instead. While the third
// command runs, the process holds one instance, watching that command's two
// files with watch numbers that follow the earlier commands' ones.
TEST(Worker, CommandsShareOneOutputWatch) {
    WorkerHarness h;
    h.start();
    for (const std::string id : {"command-1", "command-2"}) {
        h.execute("/bin/true", "video-1", id);
        EXPECT_EQ(h.status(), reply("complete", "video-1", id));
    }
    h.execute(fake_encoder({"out:running", "sleep:30"}), "video-1", "command-3");
    ASSERT_TRUE(h.log_starting("running", 5s));
    std::vector<std::vector<int>> instances;  // the watch numbers of each inotify instance
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec).string() != "anon_inode:inotify") continue;
        std::vector<int> watches;
        std::istringstream info(kvtest::read_file("/proc/self/fdinfo/" + e.path().filename().string()));
        for (std::string word; info >> word;)
            if (word.starts_with("wd:")) watches.push_back(std::stoi(word.substr(3)));
        instances.push_back(watches);
    }
    h.put({"cancel"});
    EXPECT_EQ(h.status(), reply("cancelled", "video-1", "command-3"));
    ASSERT_EQ(instances.size(), 1u);
    ASSERT_EQ(instances[0].size(), 2u);
    EXPECT_GT(*std::min_element(instances[0].begin(), instances[0].end()), 4);
}

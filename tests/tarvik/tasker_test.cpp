/*
 * Drives the task runner through real forked processes and checks what comes back over its pipe
 * queues, its state report, its log and its hooks. A small scripted task writes time-stamped start
 * and end lines, so a test can tell from the results alone which tasks ran, overlapped or were cut
 * short. Hooks run inside the loop and let a test queue commands or take readings at a known point
 * of a pass. Tests that leave tasks or a background loop running declare a guard after the runner,
 * so the processes are ended before the runner is destroyed. Time bounds are chosen well below the
 * length of the long tasks, so waiting for one of them shows up as a failure.
 */
#include "tarvik/tasker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

#include "support/log_capture.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik_test_helpers.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using tarvik::ForkedProcess;
using tarvik::Tasker;
using tarvik::TaskerOptions;
using tarvik::TaskKwargs;
using tarvik::ipc::PipeQueue;

namespace {

using steady = std::chrono::steady_clock;

// A whole number of nanoseconds, so it can travel as text in a result and be read back exactly by
// result_time.
long long mono_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch()).count();
}

// A task is "name ms": it puts "start name <pid> <ns>", sleeps ms and puts
// "end name <ns>" (the monotonic clock is shared by all processes). A task
// starting with "echo " is put back unchanged; a "tag" value is reported.
class Script : public Tasker {
public:
    using Tasker::Tasker;

    // Runs in the task's own process: changes to members here would not reach the test, so
    // whatever a test needs to know must go through `results`.
    void perform_task(const std::string& task, PipeQueue& results, const TaskKwargs& kwargs) const override {
        // Tested before parsing, because an echo task may hold NUL and newline bytes that the
        // word-by-word reading below would not preserve.
        if (task.rfind("echo ", 0) == 0) {
            results.put(task);
            return;
        }
        std::istringstream in(task);
        std::string name;
        // "a 200" gives the name a and 200 ms. The name must be a single word, since the number is
        // read right after the first space.
        int ms = 0;
        in >> name >> ms;
        // Put before the sleep, so a task killed midway leaves a "start" line with no matching
        // "end"; several tests rely on that difference.
        results.put("start " + name + " " + std::to_string(::getpid()) + " " + std::to_string(mono_ns()));
        // The value is written as JSON text: a tag of {"x", 1} for task a becomes `tag a ["x",1]`.
        if (auto it = kwargs.find("tag"); it != kwargs.end()) results.put("tag " + name + " " + it->second.dump());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        results.put("end " + name + " " + std::to_string(mono_ns()));
    }

    // The counter goes up before the callback, so the callback sees a count that includes the
    // current pass. The callback may queue commands, which the loop can then pick up.
    void hook_pre_command() override {
        ++pre_command;
        if (on_pre_command) on_pre_command(*this);
    }
    void hook_post_command() override { ++post_command; }
    void hook_pre_task() override { ++pre_task; }
    // Fires once a task has been started, not when it has ended: the new slot is already in
    // busy_tasks, and post_task already counts it.
    void hook_post_task() override {
        ++post_task;
        if (on_post_task) on_post_task(*this);
    }

    // Plain members, so they belong to one process. They are useful when main_loop runs in the
    // test itself; a loop started with run() counts in its own copy.
    int pre_command = 0, post_command = 0, pre_task = 0, post_task = 0;
    std::function<void(Script&)> on_pre_command, on_post_task;

    // Asks each process instead of trusting the length of busy_tasks, which is the loop's own
    // bookkeeping. A busy id without a record throws from at().
    int alive_busy() {
        int n = 0;
        for (const auto& id : busy_tasks)
            if (auto& r = current_tasks.at(id); r.proc && r.proc->alive()) ++n;
        return n;
    }
};

// Ends whatever task processes the loop of this process left running, so no
// child outlives the test holding its output pipes.
struct StopAtEnd {
    // Held by reference, so the guard has to be declared after the runner: locals are destroyed in
    // reverse order and stop() still needs a live object.
    Tasker& t;
    ~StopAtEnd() { t.stop(); }
};

// Results until none arrives for `quiet` seconds.
std::vector<std::string> results_of(Tasker& t, double quiet = 0.5) {
    std::vector<std::string> out;
    while (true) {
        try {
            // The timeout starts afresh for each result, so `quiet` limits the gap between results
            // and not the total time. It must be longer than the longest silence expected from
            // tasks still running.
            out.push_back(t.get(quiet));
        } catch (const tarvik::QueueEmpty&) {
            return out;
        }
    }
}

// The results whose first two words are `kind name`.
bool has_result(const std::vector<std::string>& results, const std::string& kind, const std::string& name) {
    // Matches whole words: "end a" fits "end a 950" but not "end ab 950", because either the text
    // stops there or a space must follow.
    const std::string prefix = kind + " " + name;
    return std::any_of(results.begin(), results.end(), [&](const std::string& r) {
        return r == prefix || r.rfind(prefix + " ", 0) == 0;
    });
}

// Time stamp of the first matching result, or -1 if there is none. As -1 is earlier than a real
// time, a "happened before" check means something only when the result is known to exist.
long long result_time(const std::vector<std::string>& results, const std::string& kind, const std::string& name) {
    for (const auto& r : results) {
        if (r.rfind(kind + " " + name + " ", 0) != 0) continue;
        // The stamp is the last word in both forms: "start a 41 900" gives 900, skipping the pid,
        // and "end a 950" gives 950.
        return std::stoll(r.substr(r.rfind(' ') + 1));
    }
    return -1;
}

double seconds_since(steady::time_point t) { return std::chrono::duration<double>(steady::now() - t).count(); }

}  // namespace

// --- the forked process handle ---------------------------------------------

TEST(ForkedProcess, ReturnCodesAndNoSignalAfterReaping) {
    struct Case {
        const char* name;
        std::function<int()> work;
        // A normal exit gives the function's return value, an escaped exception gives 1, and death
        // by signal gives the negated signal number, so SIGKILL (9) reads as -9.
        int code;
    };
    const std::vector<Case> cases = {
        {"returns 0", [] { return 0; }, 0},
        {"returns 3", [] { return 3; }, 3},
        {"throws", []() -> int { throw std::runtime_error("boom"); }, 1},
        {"killed by a signal", [] { ::raise(SIGKILL); return 0; }, -SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The work runs in the child, so raising SIGKILL or throwing there leaves the test process
        // untouched.
        ForkedProcess p = ForkedProcess::start(c.work);
        ASSERT_TRUE(p.valid());
        // This wait also reaps the child. The code is kept in the handle, which is why
        // returncode() can still answer afterwards.
        EXPECT_EQ(p.wait_for(5s), c.code);
        EXPECT_FALSE(p.alive());
        EXPECT_EQ(p.returncode(), c.code);
        // Reaped: its pid may belong to someone else now.
        EXPECT_THROW(p.terminate(), tarvik::ProcessError);
        EXPECT_THROW(p.kill(), tarvik::ProcessError);
    }
    // A handle that holds no process behaves like a reaped one: not alive, and signalling it
    // throws.
    ForkedProcess none;
    EXPECT_FALSE(none.alive());
    EXPECT_THROW(none.terminate(), tarvik::ProcessError);
}

// A forked child inherits the signal mask. If SIGTERM stayed blocked in it, the signal would
// remain pending, the child would sleep its 5 seconds, and the 3 second wait would run out without
// a code.
TEST(ForkedProcess, TerminateEndsAChildEvenWhenTheParentBlocksTheSignal) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, &old);
    // Forked while the signal is still blocked; restoring the mask first would leave nothing to
    // test.
    ForkedProcess p = ForkedProcess::start([] {
        std::this_thread::sleep_for(5s);
        return 0;
    });
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_TRUE(p.alive());
    p.terminate();
    EXPECT_EQ(p.wait_for(3s), -SIGTERM);
}

// --- construction, state, queues -------------------------------------------

TEST(Tasker, StartsWithFreeEmptySlotsAndTheInitialTasksQueued) {
    // The explicit length 7 keeps the NUL inside the second task; built from a plain C string it
    // would end at "se".
    Tasker t({.tasks = {"first", std::string("se\0cond", 7)}, .task_kwargs = {{"level", 3}}});
    EXPECT_EQ(t.max_tasks, 4);
    ASSERT_EQ(t.free_tasks.size(), 4u);
    EXPECT_TRUE(t.busy_tasks.empty());
    // The third group must begin with 4 (the version) and the fourth with 8, 9, a or b (the
    // variant).
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> ids;
    for (const auto& id : t.free_tasks) {
        EXPECT_TRUE(std::regex_match(id, uuid4)) << id;
        ASSERT_TRUE(t.current_tasks.count(id));
        EXPECT_TRUE(t.current_tasks.at(id).empty());
        ids.insert(id);
    }
    // A set drops duplicates, so four entries mean the four ids are distinct.
    EXPECT_EQ(ids.size(), 4u);
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(t.get_state().dump(),
              R"({"started":false,"paused":false,"stopped":false,"tasks":4,"busy_tasks":0,"free_tasks":4})");
    EXPECT_EQ(t.task_kwargs.at("level"), 3);
    // Compares addresses: the runner must use the shared logger itself, not another one of the
    // same name.
    EXPECT_EQ(&t.log, &tarvik::logging::get_logger("tarvik"));
    EXPECT_EQ(t.task_queue->get(2s).data, "first");
    EXPECT_EQ(t.task_queue->get(2s).data, std::string("se\0cond", 7));
}

// Zero slots is a legal size and gives a runner with no records, while a negative size is refused
// in the constructor. A supplied task queue is used as is, and a result queue is still made when
// none is given.
TEST(Tasker, SuppliedQueuesLoggerAndRefusedSize) {
    auto tasks = PipeQueue::create();
    Tasker t({.max_tasks = 0, .task_queue = tasks, .logger = "tarvik.tasker-test"});
    EXPECT_EQ(t.task_queue, tasks);
    EXPECT_NE(t.result_queue, nullptr);
    EXPECT_EQ(t.log.name(), "tarvik.tasker-test");
    EXPECT_TRUE(t.current_tasks.empty());
    Tasker unnamed({.logger = ""});
    EXPECT_EQ(unnamed.log.name(), "tarvik");
    EXPECT_THROW(Tasker({.max_tasks = -1}), tarvik::ValueError);
}

TEST(Tasker, GetWaitsForAResultOrFailsAfterItsTimeout) {
    Tasker t;
    t.result_queue->put("r1");
    EXPECT_EQ(t.get(), "r1");
    const auto start = steady::now();
    EXPECT_THROW(t.get(0.3), tarvik::QueueEmpty);
    // The timeout is in seconds and may be fractional; the bound sits 10 ms under it to allow for
    // rounding.
    EXPECT_GE(seconds_since(start), 0.29);
    t.result_queue->put("r2");
    EXPECT_EQ(t.get(2), "r2");
}

TEST(Tasker, PauseUnpauseAndStopFlags) {
    Script t;
    t.pause();
    EXPECT_TRUE(t.get_state()["paused"]);
    t.unpuase();
    EXPECT_FALSE(t.get_state()["paused"]);
    // Slots without processes: nothing to terminate, nothing fails.
    EXPECT_NO_THROW(t.stop());
    EXPECT_TRUE(t.get_state()["stopped"]);
    // The end flag stays set: a loop started again ends at its first pass.
    t.main_loop();
    // One pre-command call and no post-command call show where the end flag is checked: after the
    // first hook and before the second.
    EXPECT_EQ(t.pre_command, 1);
    EXPECT_EQ(t.post_command, 0);
}

TEST(Tasker, BasePerformTaskFailsAndFreesEachSlotWithoutResults) {
    // With a single slot, both tasks must pass through it, so the second can start only if the
    // failure of the first gave the slot back.
    Tasker t({.tasks = {"a", "b"}, .max_tasks = 1});
    EXPECT_THROW(t.perform_task("x", *t.result_queue, {}), tarvik::NotImplementedError);
    kvtest::LogCapture cap{"tarvik"};
    t.main_loop(true);
    EXPECT_THROW(t.get(0.3), tarvik::QueueEmpty);
    ASSERT_EQ(t.free_tasks.size(), 1u);
    EXPECT_TRUE(t.busy_tasks.empty());
    // Freeing a slot keeps its process handle, so the exit code of the last task can still be read
    // here: 1, from the exception thrown in the child.
    auto& record = t.current_tasks.at(t.free_tasks[0]);
    ASSERT_TRUE(record.proc);
    EXPECT_EQ(record.proc->returncode(), 1);
    EXPECT_TRUE(cap.has("DEBUG:Starting task on " + t.free_tasks[0]));
}

TEST(Tasker, RunIsRefusedOnWindows) {
    Tasker t;
    try {
        // The platform is an argument, so the refusal can be checked on other systems. It comes
        // before a process is started, hence the empty background_process below.
        t.run(tarvik::Platform::Windows);
        FAIL() << "no failure";
    } catch (const tarvik::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "Please run main_loop, backgrounding not supported on Windows");
    }
    EXPECT_FALSE(t.background_process);
}

// --- resizing ----------------------------------------------------------------

TEST(TaskerResize, DirectCallsOnIdleSlots) {
    using Size = std::variant<long long, std::string>;
    struct Case {
        // Numbers and text go to separate overloads of change_task_size; the variant lets one
        // table cover both.
        Size size;
        bool ok;
        // Expected after the call. A refused size leaves the runner paused with its slots
        // untouched, and size 0 is accepted but also pauses it.
        bool paused;
        size_t slots;
        std::string log;
    };
    // Each case starts from the default 4 slots, so going to 0 logs an offset of 4. Spaces around
    // a number are accepted, but "3.5" is refused outright and not cut down to 3.
    const std::vector<Case> cases = {
        {2LL, true, false, 2, "DEBUG:Task size changed to 2"},
        {6LL, true, false, 6, "DEBUG:Task size changed to 6"},
        {4LL, true, false, 4, "DEBUG:Task size changed to 4"},
        {std::string("3"), true, false, 3, "DEBUG:About to change task size to 3"},
        {std::string(" 5 "), true, false, 5, "DEBUG:Task size changed to 5"},
        {0LL, true, true, 0, "DEBUG:Reducing size offset by 4"},
        {std::string("eight"), false, true, 4, "ERROR:Cannot change task size, non integer size provided"},
        {std::string("3.5"), false, true, 4, "ERROR:Cannot change task size, non integer size provided"},
        {std::string(""), false, true, 4, "ERROR:Cannot change task size, non integer size provided"},
        {std::string("-1"), false, true, 4, "ERROR:Cannot change task size, less than 0 size provided"},
        {-1LL, false, true, 4, "ERROR:Cannot change task size, less than 0 size provided"},
    };
    for (const auto& c : cases) {
        // The quotes make blanks visible in the failure label, as in ' 5 '.
        const std::string label = std::visit([](const auto& v) { return (testing::Message() << "'" << v << "'").GetString(); }, c.size);
        SCOPED_TRACE(label);
        kvtest::LogCapture cap{"tarvik"};
        Tasker t;
        const auto before = t.free_tasks;
        const bool ok = std::visit([&](const auto& v) { return t.change_task_size(v); }, c.size);
        EXPECT_EQ(ok, c.ok);
        auto s = t.get_state();
        EXPECT_EQ(s["paused"], c.paused) << cap.text();
        EXPECT_EQ(s["tasks"], c.slots);
        EXPECT_EQ(s["free_tasks"], c.slots);
        EXPECT_EQ(s["busy_tasks"], 0);
        EXPECT_EQ(t.max_tasks, static_cast<long long>(c.slots));
        EXPECT_TRUE(cap.has(c.log)) << cap.text();
        // Shrinking drops the first free slots, growing appends new ones.
        if (c.ok && c.slots < 4) {
            // Compares with the tail of the old list: going from 4 to 3 must leave old entries 2,
            // 3 and 4 in their order. For 0 slots both ranges are empty and the check passes.
            EXPECT_TRUE(std::equal(t.free_tasks.begin(), t.free_tasks.end(), before.end() - c.slots));
        }
        if (c.slots > 4) {
            // Going from 4 to 6, the first four ids must be the old ones in the same places.
            EXPECT_TRUE(std::equal(before.begin(), before.end(), t.free_tasks.begin()));
        }
    }
}

TEST(TaskerResize, ZeroThenPositiveGivesNewSlotsAndResumes) {
    Tasker t;
    const auto old = t.free_tasks;
    ASSERT_TRUE(t.change_task_size(0));
    EXPECT_EQ(t.get_state().dump(),
              R"({"started":false,"paused":true,"stopped":false,"tasks":0,"busy_tasks":0,"free_tasks":0})");
    ASSERT_TRUE(t.change_task_size(2));
    EXPECT_FALSE(t.get_state()["paused"]);
    ASSERT_EQ(t.free_tasks.size(), 2u);
    // Growing again from zero must not bring back an id that was dropped earlier.
    for (const auto& id : t.free_tasks) EXPECT_EQ(std::count(old.begin(), old.end(), id), 0);
}

// The shrink from 4 to 2 needs two free slots. Task a frees one after about 300 ms and b the other
// after about 700 ms, while c and d keep theirs, so the resize can finish only once b has ended.
TEST(TaskerResize, ShrinkWaitsForRunningTasksAndKeepsTheRest) {
    Script t({.tasks = {"a 300", "b 700", "c 8000", "d 8000"}});
    StopAtEnd guard{t};
    bool asked = false;
    std::optional<nlohmann::ordered_json> state;
    int alive = -1;
    long long resized_at = 0;
    t.on_post_task = [&](Script& s) {
        // Asks once, and only when the four slots are busy; with an idle slot the shrink could
        // finish without waiting for b.
        if (!asked && s.busy_tasks.size() == 4) {
            asked = true;
            s.command_queue->put("change task size 2");
        }
    };
    t.on_pre_command = [&](Script& s) {
        // True on the first pass after the resize took effect. The readings are taken before
        // "stop" is queued, since handling it terminates c and d.
        if (s.max_tasks == 2 && !state) {
            resized_at = mono_ns();
            state = s.get_state();
            alive = s.alive_busy();
            s.command_queue->put("stop");
        }
    };
    const auto start = steady::now();
    t.main_loop();
    EXPECT_LT(seconds_since(start), 5);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(state);
    // "started" is false although the loop ran, because main_loop was called directly and not
    // through run().
    EXPECT_EQ(state->dump(),
              R"({"started":false,"paused":false,"stopped":false,"tasks":2,"busy_tasks":2,"free_tasks":0})");
    EXPECT_EQ(alive, 2);
    const auto results = results_of(t);
    // The two short tasks had ended before the resize returned; the long ones
    // kept running until the stop.
    ASSERT_TRUE(has_result(results, "end", "b"));
    EXPECT_LT(result_time(results, "end", "b"), resized_at);
    EXPECT_TRUE(has_result(results, "end", "a"));
    EXPECT_TRUE(has_result(results, "start", "c"));
    EXPECT_FALSE(has_result(results, "end", "c"));
    EXPECT_FALSE(has_result(results, "end", "d"));
}

// A shrink waiting on tasks that never end still gives way to the end of the runner.
TEST(TaskerResize, ShrinkGivesUpWhenTheRunnerEnds) {
    enum class End { StopCommand, FlagFromAnotherProcess, TimeLimit };
    struct Case {
        const char* name;
        End end;
        // Whether this process's own tasks get terminated. Only the stop command does that here;
        // the other two endings leave them running for the guard to stop.
        bool tasks_terminated;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"stop command", End::StopCommand, true, "INFO:Ending main loop"},
        {"end flag set by another process", End::FlagFromAnotherProcess, false, "INFO:Ending main loop"},
        {"run_until passes", End::TimeLimit, false, "INFO:Time limit reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LogCapture cap{"tarvik"};
        TaskerOptions o{.tasks = {"x 8000", "y 8000"}, .max_tasks = 2};
        // Leaves 1.5 seconds for both tasks to start and the shrink to begin waiting before the
        // limit passes.
        if (c.end == End::TimeLimit) o.run_until = std::chrono::system_clock::now() + 1500ms;
        Script t(std::move(o));
        StopAtEnd guard{t};
        std::optional<ForkedProcess> helper;
        t.on_post_task = [&](Script& s) {
            // Waits until both slots are busy, so the shrink by one finds no free slot and has to
            // wait on an 8 second task.
            if (s.post_task != 2) return;
            s.command_queue->put("change task size 1");
            // Queued behind the resize, so it takes effect in time only if the waiting resize
            // itself looks at the command queue.
            if (c.end == End::StopCommand) s.command_queue->put("stop");
            if (c.end == End::FlagFromAnotherProcess)
                helper = ForkedProcess::start([&s] {
                    // Gives the loop time to enter the waiting resize, so the flag is raised
                    // during the wait and not before it.
                    std::this_thread::sleep_for(300ms);
                    s.stop();
                    return 0;
                });
        };
        const auto start = steady::now();
        t.main_loop();
        EXPECT_LT(seconds_since(start), 5);
        // No further task was started and the old size stands, so an abandoned shrink changes
        // nothing.
        EXPECT_EQ(t.post_task, 2);
        EXPECT_EQ(t.max_tasks, 2);
        EXPECT_TRUE(cap.has("DEBUG:Reducing size offset by 1")) << cap.text();
        EXPECT_TRUE(cap.has("WARNING:Task size change to 1 abandoned, the runner is ending")) << cap.text();
        EXPECT_FALSE(cap.has("DEBUG:Task size changed to 1"));
        EXPECT_TRUE(cap.has(c.log)) << cap.text();
        if (helper) {
            EXPECT_EQ(helper->wait_for(3s), 0);
        }
        // stop() in another process reaches only the flag, never this process's children.
        for (const auto& id : t.busy_tasks) {
            auto& proc = *t.current_tasks.at(id).proc;
            // Terminated tasks get up to 3 seconds to end. For the others the 0 ms wait is a mere
            // poll that must come back empty, showing they still run.
            EXPECT_EQ(c.tasks_terminated, proc.wait_for(c.tasks_terminated ? 3000ms : 0ms).has_value());
        }
    }
}

// --- commands -----------------------------------------------------------------

TEST(TaskerCommands, CommandsFromTheQueue) {
    struct Case {
        std::vector<std::string> commands;
        bool paused_before;
        bool paused;
        long long slots;
        std::string log;  // empty: no warning or error
    };
    // Commands ignore case, and "stop" is found inside a longer sentence, yet "unpause" must not
    // be taken for "pause". "eight" is turned away while the command is parsed, so nothing is
    // paused; "-1" parses, reaches the resize and is refused there, which leaves the runner
    // paused.
    const std::vector<Case> cases = {
        {{"unpause", "stop"}, true, false, 4, ""},
        {{"Pause", "stop"}, false, true, 4, ""},
        {{"please stop now"}, false, false, 4, ""},
        {{"change task size 8", "stop"}, false, false, 8, "DEBUG:Task size changed to 8"},
        {{"CHANGE TASK SIZE 2", "stop"}, false, false, 2, "DEBUG:Task size changed to 2"},
        {{"change task size eight", "stop"}, false, false, 4,
         "WARNING:Received improperly formatted command tasking 'change task size eight' - 'eight' is not a whole "
         "number"},
        {{"change task size -1", "stop"}, false, true, 4, "ERROR:Cannot change task size, less than 0 size provided"},
        {{"hello", "stop"}, false, false, 4, "WARNING:Received an unknown command 'hello'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands.front());
        kvtest::LogCapture cap{"tarvik"};
        Script t;
        if (c.paused_before) t.pause();
        for (const auto& command : c.commands) t.command_queue->put(command);
        // The commands have to be waiting before the loop starts: a pass that found the queue
        // empty would raise pre_command and upset the count checked below.
        t.command_queue->flush();
        const auto start = steady::now();
        t.main_loop();
        EXPECT_LT(seconds_since(start), 3);
        auto s = t.get_state();
        EXPECT_TRUE(s["stopped"]);
        EXPECT_EQ(s["paused"], c.paused);
        EXPECT_EQ(s["tasks"], c.slots);
        EXPECT_EQ(t.max_tasks, c.slots);
        // One command is taken per pass, so two commands make exactly two passes. This holds while
        // paused too, or "unpause" and "stop" would not be read.
        EXPECT_EQ(t.pre_command, static_cast<int>(c.commands.size()));
        if (!c.log.empty()) {
            EXPECT_TRUE(cap.has(c.log)) << cap.text();
        } else {
            EXPECT_EQ(cap.text().find("WARNING:"), std::string::npos) << cap.text();
        }
        EXPECT_TRUE(cap.has("INFO:Ending main loop"));
    }
}

// The order within a pass is command, time limit, tasks. "pause" is carried out, the limit then
// ends the loop, and the resize and the task "a 0" stay unread in their queues.
TEST(TaskerCommands, PastTimeLimitEndsTheFirstPassAfterOneCommand) {
    kvtest::LogCapture cap{"tarvik"};
    Script t({.tasks = {"a 0"}, .run_until = std::chrono::system_clock::now() - 1s});
    t.command_queue->put("pause");
    t.command_queue->put("change task size 8");
    t.command_queue->flush();
    t.main_loop();
    EXPECT_TRUE(t.get_state()["paused"]);
    EXPECT_EQ(t.max_tasks, 4);
    EXPECT_EQ(t.pre_command, 1);
    EXPECT_EQ(t.pre_task, 0);
    const std::string text = cap.text();
    const auto limit = text.find("INFO:Time limit reached\n");
    ASSERT_NE(limit, std::string::npos) << text;
    // The search begins at the limit message, so the closing message must come after it.
    EXPECT_NE(text.find("INFO:Ending main loop\n", limit), std::string::npos);
    EXPECT_EQ(t.task_queue->get(1s).data, "a 0");
}

// --- the loop ------------------------------------------------------------------

TEST(TaskerLoop, RunsTasksInParallelSlotsWithTheirNamedValues) {
    kvtest::LogCapture cap{"tarvik"};
    // The s suffix keeps the full length including the NUL. Together with the newline and the byte
    // 0xff this checks that tasks and results carry raw bytes unchanged.
    const std::string binary = "echo \0\n\xff\x01 bytes"s;
    Script t({.tasks = {"a 200", "b 200", "c 200", binary},
              .max_tasks = 2,
              .task_kwargs = {{"tag", {"x", 1}}}});
    StopAtEnd guard{t};
    std::set<std::string> slots_used;
    t.on_post_task = [&](Script& s) {
        // A slot is appended to busy_tasks when its task starts, so the last entry is the one just
        // filled.
        const auto& record = s.current_tasks.at(s.busy_tasks.back());
        ASSERT_TRUE(record.proc);
        EXPECT_TRUE(record.start_time);
        slots_used.insert(s.busy_tasks.back());
        EXPECT_LE(s.busy_tasks.size(), 2u);
    };
    t.main_loop(true);
    // The loop returns once the queue is empty, perhaps with tasks still asleep. Their 200 ms fits
    // within the 0.5 seconds of silence allowed here, so their last lines are collected too.
    auto results = results_of(t);
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_TRUE(has_result(results, "start", name)) << name;
        EXPECT_TRUE(has_result(results, "end", name)) << name;
        EXPECT_EQ(std::count(results.begin(), results.end(), std::string("tag ") + name + R"( ["x",1])"), 1) << name;
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), binary), 1);
    EXPECT_EQ(t.pre_task, 4);
    EXPECT_EQ(t.post_task, 4);
    EXPECT_GT(t.post_command, 0);
    // Four tasks went through two slot ids, so slots are reused and both were put to work.
    EXPECT_EQ(slots_used.size(), 2u);
    for (const auto& id : slots_used) EXPECT_TRUE(cap.has("DEBUG:Starting task on " + id));
    // a and b ran side by side: b started before a ended.
    EXPECT_LT(result_time(results, "start", "b"), result_time(results, "end", "a"));
}

TEST(TaskerLoop, PauseHoldsTheLoopUntilItsTimeLimit) {
    kvtest::LogCapture cap{"tarvik"};
    Script t({.tasks = {"a 0"}, .run_until = std::chrono::system_clock::now() + 1200ms});
    t.pause();
    const auto start = steady::now();
    t.main_loop();
    const double took = seconds_since(start);
    EXPECT_GE(took, 1.1);
    EXPECT_LT(took, 3);
    // Passes of 0.5 seconds: the pre-command hook runs, nothing after it.
    EXPECT_GE(t.pre_command, 3);
    // With the limit at 1.2 seconds, passes begin near 0, 0.5, 1.0 and 1.5, and the fourth finds
    // the limit passed. The lower bound of 3 leaves room for timing.
    EXPECT_LE(t.pre_command, 4);
    EXPECT_EQ(t.post_command, 0);
    EXPECT_EQ(t.pre_task, 0);
    EXPECT_TRUE(cap.has("INFO:Time limit reached"));
    EXPECT_EQ(t.task_queue->get(1s).data, "a 0");
}

TEST(TaskerLoop, StopAtEmptyEndsWhileOtherTasksStillRun) {
    // The second slot stays free, which lets the loop look for another task and find the queue
    // empty while the first is still busy.
    Script t({.tasks = {"long 8000"}, .max_tasks = 2});
    StopAtEnd guard{t};
    const auto start = steady::now();
    t.main_loop(true);
    EXPECT_LT(seconds_since(start), 1.5);
    EXPECT_EQ(t.busy_tasks.size(), 1u);
    EXPECT_EQ(t.get_state()["free_tasks"], 1);
    auto& proc = *t.current_tasks.at(t.busy_tasks[0]).proc;
    EXPECT_TRUE(proc.alive());
    t.stop();
    // Here the task is a direct child of the test process, so stop() can signal it.
    EXPECT_EQ(proc.wait_for(3s), -SIGTERM);
}

TEST(TaskerLoop, TaskPastItsTimeoutIsTerminatedAndTheSlotRunsTheNext) {
    kvtest::LogCapture cap{"tarvik"};
    // With one slot, "quick" cannot start until "long" is out of the way; it finishes well within
    // the limit below only because the timeout cuts the 8 second task off at 0.4.
    Script t({.tasks = {"long 8000", "quick 0"}, .max_tasks = 1, .task_timeout = 0.4});
    StopAtEnd guard{t};
    std::vector<std::string> slots;
    t.on_post_task = [&](Script& s) { slots.push_back(s.busy_tasks.back()); };
    const auto start = steady::now();
    t.main_loop(true);
    EXPECT_LT(seconds_since(start), 3);
    const auto results = results_of(t);
    EXPECT_TRUE(has_result(results, "start", "long"));
    EXPECT_FALSE(has_result(results, "end", "long"));
    EXPECT_TRUE(has_result(results, "end", "quick"));
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0], slots[1]);
    EXPECT_EQ(cap.text().find("ERROR:"), std::string::npos) << cap.text();
}

// A pid the system gave to a new process after the slot's process was reaped
// must not be hit by stop().
TEST(TaskerLoop, StopNeverSignalsAReapedSlotProcess) {
    Script t({.tasks = {"a 0"}, .max_tasks = 1});
    t.main_loop(true);
    auto& record = t.current_tasks.at(t.free_tasks.at(0));
    ASSERT_TRUE(record.proc);
    ASSERT_EQ(record.proc->returncode(), 0);  // reaped by the loop
    const pid_t old_pid = record.proc->pid();

    std::optional<ForkedProcess> stranger;
    // Another process may take the wanted pid between the write and the fork, so the placement is
    // tried up to 20 times.
    for (int attempt = 0; attempt < 20 && !stranger; ++attempt) {
        // On Linux the next process in this pid namespace gets the first free number after the one
        // written, so writing old_pid - 1 aims at old_pid.
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        // Flushing makes the write happen now, so a refusal for lack of rights shows in the stream
        // state and leads to the skip below.
        if (!(last << old_pid - 1 << std::flush)) break;
        last.close();
        ForkedProcess p = ForkedProcess::start([] {
            std::this_thread::sleep_for(5s);
            return 0;
        });
        if (p.pid() == old_pid) {
            stranger = std::move(p);
        } else {
            // A child that landed on another pid is ended and reaped before the next try, so
            // failed attempts don't pile up.
            p.kill();
            p.wait_for(3s);
        }
    }
    if (!stranger) GTEST_SKIP() << "could not place a new process on pid " << old_pid;
    t.stop();
    // Gives a wrongly sent signal time to arrive before the check.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(stranger->alive());
    stranger->kill();
    EXPECT_EQ(stranger->wait_for(3s), -SIGKILL);
}

// --- the background loop -----------------------------------------------------------

namespace {
// Ends a background loop and its tasks at the end of a test.
struct EndBackground {
    Tasker& t;
    ~EndBackground() {
        // Nothing to do if run() was not reached or the loop has already ended.
        if (!t.background_process || !t.background_process->alive()) return;
        // Uses the command and not t.stop(): the tasks are children of the loop's process, so that
        // process has to terminate them. The kill below is for a loop that doesn't answer.
        t.command_queue->put("stop");
        if (!t.background_process->wait_for(3s)) t.background_process->kill();
    }
};
}  // namespace

TEST(TaskerBackground, CommandsReachTheRunningLoop) {
    Script t({.max_tasks = 2});
    t.run();
    EndBackground guard{t};
    EXPECT_TRUE(t.get_state()["started"]);

    t.put("one 0");
    EXPECT_EQ(t.get(3).rfind("start one ", 0), 0u);
    EXPECT_EQ(t.get(3).rfind("end one ", 0), 0u);

    t.command_queue->put("pause");
    // The command is carried out in another process, so the shared flag is polled for up to 40 x
    // 50 ms, or 2 seconds.
    for (int i = 0; i < 40 && !t.get_state()["paused"]; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(t.get_state()["paused"]);
    t.put("two 0");
    // The wait of 0.8 seconds is longer than one paused pass of 0.5, so the loop had a chance to
    // take the task and left it queued.
    EXPECT_THROW(t.get(0.8), tarvik::QueueEmpty);
    t.command_queue->put("unpause");
    EXPECT_EQ(t.get(3).rfind("start two ", 0), 0u);
    EXPECT_EQ(t.get(3).rfind("end two ", 0), 0u);

    // One slot: the next three tasks run one after another.
    t.command_queue->put("change task size 1");
    t.command_queue->flush();
    // Lets the loop finish shrinking first; tasks put too early could still be started in two
    // slots.
    std::this_thread::sleep_for(400ms);
    for (const char* task : {"p 300", "q 300", "r 300"}) t.put(task);
    std::vector<std::string> results;
    // Three tasks give a start and an end line each, hence six results.
    for (int i = 0; i < 6; ++i) results.push_back(t.get(4));
    std::vector<std::pair<long long, long long>> spans;
    for (const char* name : {"p", "q", "r"}) spans.emplace_back(result_time(results, "start", name), result_time(results, "end", name));
    std::sort(spans.begin(), spans.end());
    // After sorting by start time, checking neighbours is enough: each task must start no earlier
    // than the previous one ended.
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_GE(spans[i].first, spans[i - 1].second);
    // The caller's own copy of the slots never changes.
    EXPECT_EQ(t.get_state()["tasks"], 2);

    t.command_queue->put("stop");
    EXPECT_EQ(t.background_process->wait_for(3s), 0);
    auto s = t.get_state();
    EXPECT_FALSE(s["started"]);
    EXPECT_TRUE(s["stopped"]);
}

// The caller's stop() reaches the loop's process, which is its child, but not the task, which is a
// child of the loop. The task outlives the loop and still writes its "end" line to the shared
// result queue.
TEST(TaskerBackground, CallerStopEndsTheLoopButNotItsTasks) {
    Script t({.max_tasks = 1});
    t.run();
    EndBackground guard{t};
    t.put("mid 700");
    EXPECT_EQ(t.get(3).rfind("start mid ", 0), 0u);
    t.stop();
    // A loop spinning on its busy slot may see the end flag before the signal lands.
    const auto code = t.background_process->wait_for(3s);
    ASSERT_TRUE(code);
    EXPECT_TRUE(*code == -SIGTERM || *code == 0) << *code;
    EXPECT_FALSE(t.get_state()["started"]);
    EXPECT_EQ(t.get(3).rfind("end mid ", 0), 0u);
}

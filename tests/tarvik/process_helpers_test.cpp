#include "tarvik/process_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/test_support.h"
#include "tarvik/errors.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kvtest::TempDir;
// A one-element brace list would also make the text form of a command; name the list form.
using Argv = std::vector<std::string>;

namespace {
bool process_gone(pid_t pid, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}
}  // namespace

TEST(Run, ReturnCodeIsReturnedNotRaised) {
    auto r = tarvik::run({"sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(r.returncode, 3);
    EXPECT_EQ(r.stdout_, "out");
    EXPECT_EQ(r.stderr_, "err");
    EXPECT_EQ(std::get<std::vector<std::string>>(r.args), (std::vector<std::string>{"sh", "-c", "printf out; printf err >&2; exit 3"}));
    try {
        r.check_returncode();
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::CalledProcessError& e) {
        EXPECT_EQ(e.returncode, 3);
        EXPECT_EQ(e.output, "out");
        EXPECT_EQ(e.stderr_, "err");
        EXPECT_NE(std::string(e.what()).find("returned non-zero exit status 3"), std::string::npos);
    }
    EXPECT_NO_THROW(tarvik::run(Argv{"true"}).check_returncode());
    EXPECT_EQ(tarvik::run({"sh", "-c", "kill -TERM $$"}).returncode, -SIGTERM);
}

TEST(Run, ShellInputAndWorkingFolder) {
    TempDir t;
    auto r = tarvik::run("cat; echo \"$0\" >&2; pwd", {.input = std::string("fed\n"), .shell = true, .cwd = t.path()});
    EXPECT_EQ(r.stdout_, "fed\n" + t.path().string() + "\n");
    EXPECT_EQ(r.stderr_, "/bin/sh\n");
    // Without the shell a text is a program name, never a command line.
    EXPECT_THROW(tarvik::run("echo hi"), tarvik::FileNotFoundError);
    // Large input to a child that reads none of it neither blocks nor ends this process.
    auto ignored = tarvik::run(Argv{"true"}, {.input = std::string(1 << 20, 'x')});
    EXPECT_EQ(ignored.returncode, 0);
}

TEST(Run, EnvironmentRules) {
    kvtest::ScopedEnv parent("KV_PARENT_ONLY", "p");
    kvtest::ScopedEnv shared("KV_SHARED", "parent");
    const std::map<std::string, std::string> env = {{"KV_SHARED", "child"}, {"KV_EXTRA", "x"}};
    const std::string show = "printf '%s|%s|%s' \"${KV_PARENT_ONLY-unset}\" \"$KV_SHARED\" \"$KV_EXTRA\"";

    auto merged = tarvik::run({"sh", "-c", show}, {.copy_local_env = true, .env = env});
    EXPECT_EQ(merged.stdout_, "p|child|x");
    auto only = tarvik::run({"/bin/sh", "-c", show}, {.env = env});
    EXPECT_EQ(only.stdout_, "unset|child|x");
    auto exact = tarvik::run(Argv{"/usr/bin/env"}, {.env = env});
    EXPECT_EQ(exact.stdout_, "KV_EXTRA=x\nKV_SHARED=child\n");
    auto inherited = tarvik::run({"sh", "-c", show});
    EXPECT_EQ(inherited.stdout_, "p|parent|");
}

TEST(Run, UncapturedStreamsGoToOurOwn) {
    testing::internal::CaptureStdout();
    auto r = tarvik::run({"sh", "-c", "printf shown"}, {.capture_stdout = false});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown");
    EXPECT_FALSE(r.stdout_.has_value());
    EXPECT_EQ(r.stderr_, "");
}

TEST(Run, TimeoutKillsTheWholeGroupAndKeepsWhatWasCaptured) {
    TempDir t;
    const auto pidfile = t / "grandchild.pid";
    const auto start = std::chrono::steady_clock::now();
    try {
        // The background sleep holds the output pipe open unless the whole group dies.
        tarvik::run({"sh", "-c", "sleep 30 & echo $! > \"$1\"; printf started; wait", "sh", pidfile.string()},
                    {.timeout = 0.3});
        ADD_FAILURE() << "no time-out";
    } catch (const tarvik::TimeoutExpired& e) {
        EXPECT_DOUBLE_EQ(e.timeout, 0.3);
        EXPECT_EQ(e.output, "started");
        EXPECT_NE(std::string(e.what()).find("timed out after 0.3 seconds"), std::string::npos);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const pid_t grandchild = std::stoi(kvtest::read_file(pidfile));
    EXPECT_TRUE(process_gone(grandchild, 3s));
}

TEST(Run, TimeoutAlsoCoversAChildThatClosedItsOutputs) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(tarvik::run({"sh", "-c", "exec >&- 2>&-; sleep 30"}, {.timeout = 0.3}), tarvik::TimeoutExpired);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NO_THROW(tarvik::run(Argv{"true"}, {.timeout = 10.0}));
}

TEST(Run, ProgramThatCannotStart) {
    EXPECT_THROW(tarvik::run(Argv{"no-such-program-kv"}), tarvik::FileNotFoundError);
    EXPECT_THROW(tarvik::run(tarvik::CommandArgs(std::vector<std::string>{})), tarvik::ValueError);
}

// ---------------------------------------------------------------- run_in_pool

TEST(RunInPool, ResultsFollowTheItemsInThreadsAndProcesses) {
    const std::vector<int> items = {1, 2, 3, 4, 5};
    auto twice = [](int x) { return 2 * x; };
    for (bool threaded : {true, false}) {
        EXPECT_EQ(tarvik::run_in_pool(twice, items, {.threaded = threaded}), (std::vector<int>{2, 4, 6, 8, 10}))
            << "threaded " << threaded;
        EXPECT_EQ(tarvik::run_in_pool(twice, items, {.threaded = threaded, .processes = 1}),
                  (std::vector<int>{2, 4, 6, 8, 10}));
    }
    // Named arguments bound to every call.
    auto scale = [](int x, int factor, const std::string& tag) { return tag + std::to_string(x * factor); };
    EXPECT_EQ(tarvik::run_in_pool(scale, items, {.threaded = false}, 3, std::string("n")),
              (std::vector<std::string>{"n3", "n6", "n9", "n12", "n15"}));
    EXPECT_TRUE(tarvik::run_in_pool(twice, std::vector<int>{}).empty());
}

TEST(RunInPool, EveryItemIsProcessedAndTheFirstFailurePassesOn) {
    std::vector<int> items(20);
    for (int i = 0; i < 20; ++i) items[i] = i;
    std::atomic<int> calls{0};
    auto target = [&](int x) {
        ++calls;
        if (x == 3) throw tarvik::ValueError("three");
        return x;
    };
    EXPECT_THROW(tarvik::run_in_pool(target, items), tarvik::ValueError);
    EXPECT_EQ(calls.load(), 20);

    calls = 0;
    auto handle = tarvik::run_in_pool_async(target, items);
    EXPECT_EQ(calls.load(), 20);
    EXPECT_TRUE(handle.ready());
    EXPECT_FALSE(handle.successful());
    EXPECT_THROW(handle.get(), tarvik::ValueError);
    auto fine = tarvik::run_in_pool_async([](int x) { return x + 1; }, std::vector<int>{1, 2});
    EXPECT_TRUE(fine.successful());
    EXPECT_EQ(fine.get(), (std::vector<int>{2, 3}));
}

TEST(RunInPool, WorkerProcessFailuresComeBackWithTheirText) {
    TempDir t;
    const std::vector<std::string> items = {"a", "b", "bad", "c"};
    auto target = [&](const std::string& name) {
        kvtest::write_file(t / name, name);  // the proof that the worker processed the item
        if (name == "bad") throw tarvik::ValueError("bad item");
        return name + "!";
    };
    try {
        tarvik::run_in_pool(target, items, {.threaded = false, .processes = 2});
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::ProcessError& e) {
        EXPECT_STREQ(e.what(), "bad item");
    }
    for (const auto& name : items) EXPECT_TRUE(fs::exists(t / name)) << name;
    // Results that cannot travel between processes are refused before any worker starts.
    struct Opaque {
        int v;
    };
    EXPECT_THROW(tarvik::run_in_pool([](int x) { return Opaque{x}; }, std::vector<int>{1}, {.threaded = false}),
                 tarvik::TypeError);
}

TEST(RunInPool, WorkerPipesDoNotLeakIntoOtherPrograms) {
    // A program another thread starts meanwhile must not hold a worker's result pipe open.
    auto inheritable_pipes = [](int) {
        int count = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(e.path().filename().string());
            std::error_code ec;
            const auto target = fs::read_symlink(e.path(), ec);
            if (fd <= 2 || ec || !target.string().starts_with("pipe:")) continue;
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) ++count;
        }
        return count;
    };
    // Pipes this test process was itself started with are in the worker too.
    const int before = inheritable_pipes(0);
    EXPECT_EQ(tarvik::run_in_pool(inheritable_pipes, std::vector<int>{1}, {.threaded = false, .processes = 1}),
              std::vector<int>{before});
}

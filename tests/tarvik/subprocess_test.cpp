#include "tarvik/subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/ipc.h"

namespace sp = tarvik::subprocess;
using namespace std::chrono_literals;

namespace {
char proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}
}  // namespace

TEST(Subprocess, RunCollectsOutputsAndCode) {
    auto r = sp::run({"sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.returncode, 3);
    EXPECT_FALSE(r.timed_out);
}

TEST(Subprocess, ArgumentsAreNeverShellWords) {
    auto r = sp::run({"printf", "%s|", "a b", "$(echo x)", "'q'"});
    EXPECT_EQ(r.out, "a b|$(echo x)|'q'|");
}

TEST(Subprocess, InputAndWorkingFolder) {
    kvtest::TempDir dir;
    auto r = sp::run({"sh", "-c", "cat; pwd"}, {.cwd = dir.path(), .input = std::string("hello\n")});
    EXPECT_EQ(r.out, "hello\n" + dir.path().string() + "\n");
}

TEST(Subprocess, StartFailuresHaveTheirKinds) {
    kvtest::TempDir dir;
    kvtest::write_file(dir / "plain.txt", "not a program");
    EXPECT_THROW(sp::run({"no-such-program-kv"}), tarvik::FileNotFoundError);
    EXPECT_THROW(sp::run({(dir / "missing").string()}), tarvik::FileNotFoundError);
    EXPECT_THROW(sp::run({(dir / "plain.txt").string()}), tarvik::PermissionError);
    EXPECT_THROW(sp::run({"true"}, {.cwd = dir / "nowhere"}), tarvik::FileNotFoundError);
}

TEST(Subprocess, TimeoutKillsTheWholeGroup) {
    const auto start = std::chrono::steady_clock::now();
    // The shell's own child keeps the pipes open unless the group dies.
    auto r = sp::run({"sh", "-c", "sleep 30 & sleep 30; echo never"}, {.timeout = 300ms});
    EXPECT_TRUE(r.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(r.out, "");
}

TEST(Subprocess, TimeoutAlsoCoversAChildThatClosedItsOutputs) {
    const auto start = std::chrono::steady_clock::now();
    auto r = sp::run({"sh", "-c", "exec >&- 2>&-; sleep 30"}, {.timeout = 300ms});
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.returncode, -SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Subprocess, InputTheChildNeverReadsDoesNotEndThisProcess) {
    // More than a pipe holds, to a child that exits at once: the write meets a closed pipe.
    auto r = sp::run({"true"}, {.input = std::string(1 << 20, 'x')});
    EXPECT_EQ(r.returncode, 0);
    EXPECT_FALSE(r.timed_out);
}

TEST(Subprocess, SignalsStateAndPriority) {
    auto child = sp::Child::spawn({.argv = {"sleep", "30"}});
    ASSERT_TRUE(child.alive());
    child.suspend();
    for (int i = 0; i < 100 && proc_state(child.pid()) != 'T'; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(proc_state(child.pid()), 'T');
    child.resume();
    for (int i = 0; i < 100 && proc_state(child.pid()) == 'T'; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_NE(proc_state(child.pid()), 'T');
    child.set_priority(10);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(child.pid())), 10);
    child.kill_tree();
    EXPECT_EQ(child.wait(), -9);
    // Reaped: never signalled again.
    EXPECT_THROW(child.suspend(), tarvik::ProcessError);
    EXPECT_THROW(child.kill(), tarvik::ProcessError);
}

TEST(Subprocess, AssigningOverAnEndedChildReapsIt) {
    auto child = sp::Child::spawn({.argv = {"true"}});
    const pid_t old = child.pid();
    for (int i = 0; i < 400 && proc_state(old) != 'Z'; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(proc_state(old), 'Z');
    child = sp::Child::spawn({.argv = {"true"}});
    EXPECT_EQ(proc_state(old), '?');  // gone, not left behind as a zombie
    EXPECT_EQ(child.wait(), 0);
}

TEST(Subprocess, RedirectToFiles) {
    kvtest::TempDir dir;
    auto child = sp::Child::spawn({.argv = {"sh", "-c", "echo a; echo b >&2"},
                                   .out = sp::Redirect::file(dir / "o"),
                                   .err = sp::Redirect::file(dir / "e")});
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(kvtest::read_file(dir / "o"), "a\n");
    EXPECT_EQ(kvtest::read_file(dir / "e"), "b\n");
}

TEST(Utf8, InvalidBytesAreReplacedOrDropped) {
    EXPECT_EQ(sp::to_valid_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(sp::to_valid_utf8("a\xff" "b", true), "ab");
    EXPECT_EQ(sp::to_valid_utf8("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(sp::to_valid_utf8("\xC0\xAF", true), "");  // overlong
    EXPECT_EQ(sp::to_valid_utf8("\xE2\x82", true), "");  // cut short
}

TEST(PipeQueue, FramesFromTwoProcessesStayWhole) {
    auto q = tarvik::ipc::PipeQueue::create();
    const std::vector<std::string> remote = {"one", "", std::string(200000, 'x'), "two"};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A second writer process sharing the queue through its descriptors.
        auto mine = tarvik::ipc::PipeQueue::adopt(q->fds());
        for (const auto& m : remote) mine->put(m);
        mine->close_writer();
        _exit(0);
    }
    for (int i = 0; i < 50; ++i) q->put(std::string(5000, 'l'));
    std::vector<std::string> from_child;
    int local = 0;
    for (size_t i = 0; i < remote.size() + 50; ++i) {
        auto r = q->get(5s);
        ASSERT_TRUE(r) << i;
        if (r.data == std::string(5000, 'l')) ++local;
        else from_child.push_back(r.data);
    }
    EXPECT_EQ(local, 50);
    EXPECT_EQ(from_child, remote);  // one writer's frames keep their order
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(q->get(20ms).status, tarvik::ipc::GetStatus::Timeout);
    q->close_writer();
    EXPECT_EQ(q->get(1s).status, tarvik::ipc::GetStatus::Closed);
}

TEST(PipeQueue, WakeStopsABlockedReader) {
    auto q = tarvik::ipc::PipeQueue::create();
    tarvik::ipc::GetStatus status = tarvik::ipc::GetStatus::Message;
    std::thread reader([&] { status = q->get().status; });
    std::this_thread::sleep_for(50ms);
    q->wake();
    reader.join();
    EXPECT_EQ(status, tarvik::ipc::GetStatus::Woken);
}

TEST(PipeQueue, DescriptorTextRoundTrip) {
    tarvik::ipc::QueueFds f{3, 4, 5, 6};
    EXPECT_EQ(tarvik::ipc::QueueFds::from_string(f.to_string()).all(), f.all());
    EXPECT_THROW(tarvik::ipc::QueueFds::from_string("3,4"), tarvik::ValueError);
}

#include "tarvik/subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "support/processes.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/ipc.h"

namespace sp = tarvik::subprocess;
using namespace std::chrono_literals;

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
    for (int i = 0; i < 100 && kvtest::process_state(child.pid()) != 'T'; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(kvtest::process_state(child.pid()), 'T');
    child.resume();
    for (int i = 0; i < 100 && kvtest::process_state(child.pid()) == 'T'; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_NE(kvtest::process_state(child.pid()), 'T');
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
    for (int i = 0; i < 400 && kvtest::process_state(old) != 'Z'; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(kvtest::process_state(old), 'Z');
    child = sp::Child::spawn({.argv = {"true"}});
    EXPECT_EQ(kvtest::process_state(old), '?');  // gone, not left behind as a zombie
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

// The child's descriptors are wired by the spawn's own actions: a crosswise
// swap of the standard streams, error output joined to standard output, a
// kept descriptor, and a closed standard stream that stays closed.
TEST(Subprocess, TheChildsDescriptorsAreWiredAsAsked) {
    kvtest::TempDir dir;
    const auto open_file = [&](const char* name) {
        return ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    };
    const char* script = "echo out; echo err >&2";
    {
        // This process's 1 and 2 point at two files; the child gets them crosswise.
        const int a = open_file("a"), b = open_file("b");
        const int saved1 = ::dup(1), saved2 = ::dup(2);
        ::dup2(a, 1);
        ::dup2(b, 2);
        int rc = -1;
        try {
            auto child = sp::Child::spawn({.argv = {"sh", "-c", script}, .out = sp::Redirect::to_fd(2),
                                           .err = sp::Redirect::to_fd(1)});
            rc = child.wait();
        } catch (...) {
        }
        ::dup2(saved1, 1);
        ::dup2(saved2, 2);
        for (int fd : {a, b, saved1, saved2}) ::close(fd);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(kvtest::read_file(dir / "a"), "err\n");
        EXPECT_EQ(kvtest::read_file(dir / "b"), "out\n");
    }
    {
        auto child = sp::Child::spawn({.argv = {"sh", "-c", script}, .out = sp::Redirect::file(dir / "both"),
                                       .err = sp::Redirect::to_stdout()});
        EXPECT_EQ(child.wait(), 0);
        EXPECT_EQ(kvtest::read_file(dir / "both"), "out\nerr\n");
    }
    {
        const int kept = open_file("kept");
        auto child = sp::Child::spawn(
            {.argv = {"sh", "-c", "echo kept >&" + std::to_string(kept)}, .inherit_fds = {kept}});
        EXPECT_EQ(child.wait(), 0);
        ::close(kept);
        EXPECT_EQ(kvtest::read_file(dir / "kept"), "kept\n");
        // Without being named it is closed in the child.
        const int other = open_file("other");
        auto closed = sp::Child::spawn({.argv = {"sh", "-c", "echo x >&" + std::to_string(other)},
                                        .err = sp::Redirect::devnull()});
        EXPECT_NE(closed.wait(), 0);
        ::close(other);
        EXPECT_EQ(kvtest::read_file(dir / "other"), "");
    }
    {
        // This process without a standard input: the child starts, also without one.
        const int saved0 = ::dup(0);
        ::close(0);
        int rc = -1;
        try {
            auto child = sp::Child::spawn({.argv = {"sh", "-c", "cat <&0 2>/dev/null && echo open || echo closed"},
                                           .out = sp::Redirect::file(dir / "stdin")});
            rc = child.wait();
        } catch (...) {
        }
        ::dup2(saved0, 0);
        ::close(saved0);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(kvtest::read_file(dir / "stdin"), "closed\n");
    }
}

// The kernel's parent-death signal follows the thread that started the child.
TEST(Subprocess, ABoundChildEndsWithTheThreadThatStartedIt) {
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "not bound");
        sp::Child child;
        std::thread starter([&] { child = sp::Child::spawn({.argv = {"sleep", "30"}, .end_with_parent = bound}); });
        starter.join();
        const auto code = child.wait_for(bound ? 10s : 300ms);
        if (bound) {
            EXPECT_EQ(code, -SIGKILL);
        } else {
            EXPECT_EQ(code, std::nullopt);
            child.kill();
            child.wait();
        }
    }
}

// The program starts with no signal blocked, SIGPIPE at its default, and
// every other signal this process ignores still ignored, as posix_spawn
// leaves them; the signals this thread blocks (all, while it starts a
// child) are none of the child's.
TEST(Subprocess, TheChildsSignalsStartPlain) {
    const auto mask_of = [](const std::string& status, const std::string& field) {
        const auto at = status.find(field + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
    };
    const auto bit = [](int sig) { return 1ull << (sig - 1); };
    struct sigaction ignore {}, saved_pipe {}, saved_usr2 {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved_pipe);
    ::sigaction(SIGUSR2, &ignore, &saved_usr2);
    sigset_t usr1, saved_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &saved_mask);
    const auto status = sp::run({"cat", "/proc/self/status"}).out;
    EXPECT_EQ(mask_of(status, "SigBlk"), 0u) << status;
    EXPECT_EQ(mask_of(status, "SigIgn") & (bit(SIGPIPE) | bit(SIGUSR2)), bit(SIGUSR2)) << status;
    ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGPIPE, &saved_pipe, nullptr);
    ::sigaction(SIGUSR2, &saved_usr2, nullptr);
}

// A start failure names what failed: the working folder or the program.
TEST(Subprocess, AStartFailureNamesTheFolderOrTheProgram) {
    kvtest::TempDir dir;
    const struct {
        std::vector<std::string> argv;
        std::filesystem::path cwd;
        std::string named;
    } cases[] = {
        {{"true"}, dir / "nowhere", "'" + (dir / "nowhere").string() + "'"},
        {{(dir / "missing").string()}, dir.path(), "'" + (dir / "missing").string() + "'"},
        {{"./missing"}, dir.path(), "'./missing'"},
    };
    for (const auto& c : cases) {
        try {
            sp::Child::spawn({.argv = c.argv, .cwd = c.cwd});
            ADD_FAILURE() << c.named << " started";
        } catch (const tarvik::FileNotFoundError& e) {
            EXPECT_NE(std::string(e.what()).find("[Errno 2] No such file or directory: " + c.named), std::string::npos)
                << e.what();
        }
    }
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
    tarvik::ipc::QueueFds f{3, 4, 5};
    EXPECT_EQ(f.to_string(), "3,4,5");
    EXPECT_EQ(tarvik::ipc::QueueFds::from_string(f.to_string()).all(), f.all());
    for (const char* bad : {"3,4", "3,4,5,6", "3;4;5", "a,b,c", ""})
        EXPECT_THROW(tarvik::ipc::QueueFds::from_string(bad), tarvik::ValueError) << bad;
}

// Frames waiting together leave in one write, each whole and in order: many
// small ones per read, ones cut by the end of a read, and ones larger than a read.
TEST(PipeQueue, WaitingFramesLeaveTogether) {
    auto q = tarvik::ipc::PipeQueue::create();
    std::vector<std::string> sent;
    for (int i = 0; i < 20000; ++i) {
        const size_t size = i % 1000 == 999 ? 150000 : static_cast<size_t>(i % 301);
        sent.push_back("line " + std::to_string(i) + std::string(size, static_cast<char>('a' + i % 26)));
    }
    sent.push_back(std::string(300000, 'b'));  // past one write's batch
    sent.push_back("");
    for (const auto& m : sent) q->put(m);
    for (size_t i = 0; i < sent.size(); ++i) {
        auto r = q->get(5s);
        ASSERT_TRUE(r) << i;
        ASSERT_EQ(r.data, sent[i]) << i;
    }
    EXPECT_EQ(q->get(10ms).status, tarvik::ipc::GetStatus::Timeout);
}

// A writer killed while it holds the lock does not stop the others.
TEST(PipeQueue, AWriterThatDiesHoldingTheLockDoesNotBlockTheOthers) {
    auto q = tarvik::ipc::PipeQueue::create();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Takes the lock through a write the reader cannot take whole yet, then dies.
        auto mine = tarvik::ipc::PipeQueue::adopt(q->fds());
        mine->put(std::string(1 << 20, 'x'));
        ::pause();
        _exit(0);
    }
    // Once its frame has begun to arrive, the child is blocked in its write, holding the lock.
    int waiting = 0;
    for (int i = 0; i < 1000 && waiting < 4; ++i) {
        std::this_thread::sleep_for(5ms);
        ASSERT_EQ(::ioctl(q->fds().read_fd, FIONREAD, &waiting), 0);
    }
    ASSERT_GE(waiting, 4);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The dead writer's frame is cut short, so nothing more reads whole; but our write gets through.
    bool flushed = false;
    std::thread writer([&] {
        q->put("after");
        flushed = q->flush(5s);
    });
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(q->get(100ms));  // drains the pipe
    writer.join();
    EXPECT_TRUE(flushed);
}

// A queue that cannot be made whole leaves no descriptor open.
TEST(PipeQueue, CreateThatFailsClosesWhatItOpened) {
    namespace fs = std::filesystem;
    auto open_fds = [] {
        std::vector<int> listed, fds;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) listed.push_back(std::stoi(e.path().filename()));
        // Without the listing's own descriptor, closed by now.
        for (int fd : listed)
            if (::fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
        std::sort(fds.begin(), fds.end());
        return fds;
    };
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // The pipe, the lock, the wake pipe: five descriptors; fail at each of them.
    for (int free_slots = 0; free_slots < 5; ++free_slots) {
        const auto before = open_fds();
        rlim_t limit = 0;
        for (int free = 0; free <= free_slots; ++limit)
            if (!std::binary_search(before.begin(), before.end(), static_cast<int>(limit))) ++free;
        rlimit lowered = saved;
        lowered.rlim_cur = limit - 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        bool failed = false;
        try {
            tarvik::ipc::PipeQueue::create();
        } catch (const tarvik::OSError&) {
            failed = true;
        }
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_TRUE(failed) << free_slots;
        EXPECT_EQ(open_fds(), before) << free_slots;
    }
}

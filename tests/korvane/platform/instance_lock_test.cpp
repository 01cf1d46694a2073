#include "korvane/platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvane/platform/process.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using korvane::platform::InstanceLock;
using korvane::platform::lock_holder;

namespace {

std::string own_id() { return std::to_string(::getpid()) + "\n"; }

}  // namespace

TEST(InstanceLock, OneHolderAtATimeAndARefusalLeavesTheFileAsItWas) {
    kvtest::TempDir dir;
    const fs::path file = dir / "data/Korvane/korvane.lock";  // the folders are made

    auto held = InstanceLock::try_acquire(file);
    ASSERT_TRUE(held);
    EXPECT_EQ(kvtest::read_file(file), own_id());
    EXPECT_EQ(lock_holder(file), ::getpid());

    // Another open of the file, as a second start makes it, is refused and writes nothing.
    const auto written = fs::last_write_time(file);
    EXPECT_FALSE(InstanceLock::try_acquire(file));
    EXPECT_EQ(kvtest::read_file(file), own_id());
    EXPECT_EQ(fs::last_write_time(file), written);

    // Let go, it is free; the next holder replaces a longer id the last one left.
    held.reset();
    kvtest::write_file(file, "4194304999\n");
    auto again = InstanceLock::try_acquire(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(kvtest::read_file(file), own_id());

    // A move keeps it held.
    InstanceLock moved = std::move(*again);
    again.reset();
    EXPECT_FALSE(InstanceLock::try_acquire(file));
}

TEST(InstanceLock, AHolderKilledLeavesItFree) {
    kvtest::TempDir dir;
    const fs::path file = dir / "korvane.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        auto lock = InstanceLock::try_acquire(file);
        const char told = lock ? '1' : '0';
        if (::write(ready[1], &told, 1) != 1) ::_exit(2);
        while (true) ::pause();
    }
    ::close(ready[1]);
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(told, '1');

    EXPECT_FALSE(InstanceLock::try_acquire(file));
    EXPECT_EQ(lock_holder(file), holder);

    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(InstanceLock::try_acquire(file));
}

// A child inherits the lock only as a bound child of a process that shares
// it: what such a command leaves running then keeps refusing new starts.
TEST(InstanceLock, OnlyABoundChildKeepsItAfterItsHolderLetsGo) {
    namespace platform = korvane::platform;
    struct Case {
        const char* name;
        bool bound;
        bool shared;
        bool kept;
    };
    const Case cases[] = {
        {"a plain child", false, true, false},
        {"a bound child of a process that shares it", true, true, true},
        {"a bound child of a process that does not", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir dir;
        const fs::path file = dir / "korvane.lock";
        auto held = InstanceLock::try_acquire(file);
        ASSERT_TRUE(held);
        std::optional<platform::SharedWithBoundChildren> share;
        if (c.shared) share.emplace(held->descriptor());
        auto child = platform::Process::start({.argv = {"sleep", "30"}, .cwd = dir.path(),
                                               .stdout_file = dir / "out", .stderr_file = dir / "err",
                                               .bound = c.bound});
        share.reset();
        held.reset();
        EXPECT_EQ(!InstanceLock::try_acquire(file), c.kept);
        child.kill_tree();
        child.wait();
        EXPECT_TRUE(InstanceLock::try_acquire(file));
    }
}

// A name that is no plain file of its own is never used, nor written through:
// the start is refused with the file and what is wrong with it, and whatever
// the name leads to keeps its bytes.
TEST(InstanceLock, ANameThatIsNoPlainFileIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock, const fs::path& dir)> make;
        std::string reason;  // after the lock's path
    };
    const Case cases[] = {
        {"a link to a file", [](const fs::path& lock, const fs::path& dir) { fs::create_symlink(dir / "precious", lock); },
         " is a symbolic link, not a plain file"},
        {"a dangling link",
         [](const fs::path& lock, const fs::path& dir) { fs::create_symlink(dir / "elsewhere/new", lock); },
         " is a symbolic link, not a plain file"},
        {"a link to a folder",
         [](const fs::path& lock, const fs::path& dir) { fs::create_directory_symlink(dir / "elsewhere", lock); },
         " is a symbolic link, not a plain file"},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
         " is a folder, not a plain file"},
        {"a FIFO", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
         " is a FIFO, not a plain file"},
        {"a second name of a file",
         [](const fs::path& lock, const fs::path& dir) { fs::create_hard_link(dir / "precious", lock); },
         " has 2 names (a hard link), so it may be another file too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir dir;
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "elsewhere");
        kvtest::write_file(dir / "precious", "precious user data\n");
        const fs::path lock = dir / "data/korvane.lock";
        c.make(lock, dir.path());
        try {
            InstanceLock::try_acquire(lock);
            ADD_FAILURE() << "taken";
        } catch (const tarvik::OSError& e) {
            EXPECT_EQ(std::string(e.what()), lock.string() + c.reason);
        }
        EXPECT_EQ(kvtest::read_file(dir / "precious"), "precious user data\n");
        EXPECT_FALSE(fs::exists(dir / "elsewhere/new"));
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
        EXPECT_EQ(lock_holder(lock), std::nullopt);
    }
}

TEST(InstanceLock, AFileThatCannotBeOpenedRaisesWithTheSystemsReason) {
    kvtest::TempDir dir;
    kvtest::write_file(dir / "plain", "x");
    const fs::path below_a_file = dir / "plain/korvane.lock";
    try {
        InstanceLock::try_acquire(below_a_file);
        ADD_FAILURE() << "taken";
    } catch (const tarvik::OSError& e) {
        EXPECT_EQ(std::string(e.what()), "could not make the folder of " + below_a_file.string() + ": Not a directory");
    }
}

TEST(LockHolder, ReadsOnlyAProcessId) {
    kvtest::TempDir dir;
    fs::create_directories(dir / "a folder");
    struct Case {
        const char* content;  // none: no such file
        std::optional<pid_t> holder;
    };
    const std::string padded = std::string(31, '0') + "123 and more text\n";
    const std::string long_tail = "1234\n" + std::string(5000, 'x');
    const Case cases[] = {
        {"1234\n", 1234},
        {"1234", 1234},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"0\n", std::nullopt},
        {"-5\n", std::nullopt},
        {"12x\n", std::nullopt},
        {" 12\n", std::nullopt},
        {"12\n34\n", std::nullopt},
        {"1234\n\n", std::nullopt},
        {"0123\n", std::nullopt},
        {"99999999999999999999\n", std::nullopt},
        // An id followed by more text names nobody, however it is padded.
        {padded.c_str(), std::nullopt},
        {"123 and more text\n", std::nullopt},
        {long_tail.c_str(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        const fs::path file = dir / "korvane.lock";
        fs::remove(file);
        if (c.content) kvtest::write_file(file, c.content);
        EXPECT_EQ(lock_holder(file), c.holder);
    }
    EXPECT_EQ(lock_holder(dir / "a folder"), std::nullopt);
}

// Who holds the lock is read from the system, not from the file: a process
// that only has the file open is no holder, nor is this one, and a holder
// that ends is gone from the list.
TEST(LockHolders, NamesTheProcessesThatHoldTheLock) {
    using korvane::platform::lock_holders;
    kvtest::TempDir dir;
    const fs::path file = dir / "korvane.lock";
    EXPECT_TRUE(lock_holders(file).empty());  // no file yet

    // A child that takes the lock, one that only opens the file, and one that
    // holds the lock on another file.
    auto start = [&](const fs::path& path, bool lock) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            std::optional<InstanceLock> kept;
            if (lock) kept = InstanceLock::try_acquire(path);
            const char told = (lock ? kept.has_value() : ::open(path.c_str(), O_RDWR | O_CREAT, 0644) >= 0) ? '1' : '0';
            if (::write(ready[1], &told, 1) != 1) ::_exit(2);
            while (true) ::pause();
        }
        ::close(ready[1]);
        char told = 0;
        EXPECT_EQ(::read(ready[0], &told, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(told, '1');
        return pid;
    };
    auto end = [](pid_t pid) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    };
    const pid_t holder = start(file, true);
    const pid_t opener = start(file, false);
    const pid_t elsewhere = start(dir / "other.lock", true);
    kvtest::write_file(file, "1\n");  // what the file says does not count
    EXPECT_EQ(lock_holders(file), std::vector<pid_t>{holder});

    // A child started bound while the lock is shared holds it too, and keeps
    // it after the holder is gone.
    end(holder);
    EXPECT_TRUE(lock_holders(file).empty());
    auto held = InstanceLock::try_acquire(file);
    ASSERT_TRUE(held);
    EXPECT_TRUE(lock_holders(file).empty());  // this process is left out
    std::optional<korvane::platform::SharedWithBoundChildren> share(held->descriptor());
    auto child = korvane::platform::Process::start(
        {.argv = {"sleep", "30"}, .cwd = dir.path(), .stdout_file = dir / "out", .stderr_file = dir / "err", .bound = true});
    share.reset();
    held.reset();
    EXPECT_EQ(lock_holders(file), std::vector<pid_t>{child.pid()});
    child.kill_tree();
    child.wait();
    EXPECT_TRUE(lock_holders(file).empty());
    end(opener);
    end(elsewhere);
}

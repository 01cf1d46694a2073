#include "korvane/platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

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

TEST(InstanceLock, AChildProgramDoesNotInheritIt) {
    kvtest::TempDir dir;
    const fs::path file = dir / "korvane.lock";
    auto held = InstanceLock::try_acquire(file);
    ASSERT_TRUE(held);
    // Started as the runner starts an encoder, while the lock is held.
    auto child = tarvik::subprocess::Child::spawn({.argv = {"sleep", "30"}});
    held.reset();
    // An inherited descriptor would keep the lock for as long as the child lives.
    EXPECT_TRUE(InstanceLock::try_acquire(file));
    child.kill();
    child.wait();
}

TEST(InstanceLock, AFileThatCannotBeOpenedRaises) {
    kvtest::TempDir dir;
    fs::create_directories(dir / "a folder");
    kvtest::write_file(dir / "plain", "x");
    for (const fs::path& file : {dir / "a folder", dir / "plain/korvane.lock"}) {
        SCOPED_TRACE(file.string());
        EXPECT_THROW(InstanceLock::try_acquire(file), tarvik::OSError);
    }
}

TEST(LockHolder, ReadsOnlyAProcessId) {
    kvtest::TempDir dir;
    fs::create_directories(dir / "a folder");
    struct Case {
        const char* content;  // none: no such file
        std::optional<pid_t> holder;
    };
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
        {"99999999999999999999\n", std::nullopt},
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

// Every test program runs with a home folder of its own inside the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

TEST(TestEnvironment, HomeAndDataFoldersStayInsideTheBuild) {
    const std::string build = kvtest::binary_dir().string();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* v = std::getenv(var);
        ASSERT_NE(v, nullptr) << var;
        EXPECT_EQ(std::string(v).rfind(build, 0), 0u) << var << "=" << v;
    }
    for (const char* var : {"KV_CONFIG", "KV_WORKDIR", "KV_LANG", "DEVMODE"}) EXPECT_EQ(std::getenv(var), nullptr) << var;
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}

// Nothing answers on the session bus, so no test reaches the developer's desktop through it.
TEST(TestEnvironment, TheSessionBusLeadsNowhere) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus, nullptr);
    const std::string prefix = "unix:path=" + kvtest::binary_dir().string();
    ASSERT_EQ(std::string(bus).rfind(prefix, 0), 0u) << bus;
    EXPECT_FALSE(std::filesystem::exists(std::string(bus).substr(std::string("unix:path=").size()))) << bus;
}

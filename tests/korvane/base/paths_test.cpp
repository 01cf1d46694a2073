/*
 * Checks that the icons, styles and change lists are found in or beside the data folder, and that
 * a build tree is not taken for a packaged program.
 */
#include "korvane/base/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(DataLocations, PointIntoThePackagedDataFolder) {
    const fs::path data = korvane::app_data_dir();
    for (const auto& p : {korvane::main_icon(), korvane::loading_movie(), korvane::rezu_convert_icon(),
                          korvane::rezu_queue_add_icon()})
        EXPECT_TRUE(fs::is_regular_file(p)) << p;
    for (const auto* theme : {"dark", "light", "rezu"})
        EXPECT_TRUE(fs::is_regular_file(korvane::breeze_styles_path() / theme / "stylesheet.qss")) << theme;
    EXPECT_EQ(korvane::main_icon(), data / "icon.ico");
    EXPECT_EQ(korvane::changes_file(), data / "CHANGES");
    // The fallbacks: the application's own folder, then the one above it.
    const auto package = korvane::local_package_changes_file().parent_path();
    // equivalent compares what the paths lead to on disk and not their spelling, which matters
    // because the data folder can be reached through a link.
    EXPECT_TRUE(fs::equivalent(package / "data", data));
    EXPECT_EQ(korvane::local_changes_file(), package.parent_path() / "CHANGES");
}

TEST(DataLocations, ABuildTreeIsNotAPackagedBuild) {
    // The build folder only links the sources' data folder.
    EXPECT_FALSE(korvane::packaged());
    // Without a package, the base is the folder the process runs in.
    EXPECT_EQ(korvane::base_path(), fs::current_path());
}

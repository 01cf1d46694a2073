/*
 * Checks whether two paths name one file, and how separators at the end of a folder are trimmed.
 * The platform is an argument, so the rules of all three can run on one machine.
 */
#include "korvane/base/path_texts.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tarvik::Platform;

TEST(SameFile, NamesOfOneFileByEachPlatformsRules) {
    const fs::path here = fs::current_path();
    struct Case {
        fs::path a, b;
        Platform platform;
        bool same;
    };
    // Rows with relative names use the running platform because they are completed from the real
    // current folder. In the Windows row with "..", backslashes have to count as separators before
    // the step up is resolved, or "old" would not drop out.
    const Case cases[] = {
        {"/videos/out.mkv", "/videos/out.mkv", Platform::Linux, true},
        {"/videos/./out.mkv", "/videos/out.mkv", Platform::Linux, true},
        {"/videos/old/../out.mkv", "/videos//out.mkv", Platform::Linux, true},
        // Linux and macOS keep case apart, and "\" is part of a name there.
        {"/videos/Out.mkv", "/videos/out.mkv", Platform::Linux, false},
        {"/Videos/out.mkv", "/videos/out.mkv", Platform::MacOS, false},
        {"/videos\\out.mkv", "/videos/out.mkv", Platform::Linux, false},
        // A relative name is the file in the current folder.
        {"out.mkv", here / "out.mkv", tarvik::current_platform, true},
        {"sub/../out.mkv", here / "out.mkv", tarvik::current_platform, true},
        {"out.mkv", "/elsewhere/out.mkv", tarvik::current_platform, false},
        // Windows folds case and reads "\" as "/".
        {"C:/Videos/Out.MKV", "c:\\videos\\out.mkv", Platform::Windows, true},
        {"C:\\videos\\old\\..\\out.mkv", "c:/videos/out.mkv", Platform::Windows, true},
        {"C:/videos/out.mkv", "D:/videos/out.mkv", Platform::Windows, false},
        {"C:/videos/out.mkv", "C:/videos/out.mp4", Platform::Windows, false},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::same_file(c.a, c.b, c.platform), c.same) << c.a << " " << c.b;
}

TEST(OutputFolder, TrailingSeparatorsGo) {
    EXPECT_EQ(korvane::without_trailing_separators("/videos/"), "/videos");
    // Both kinds of separator go, however they are mixed at the end.
    EXPECT_EQ(korvane::without_trailing_separators("/videos\\/"), "/videos");
    EXPECT_EQ(korvane::without_trailing_separators("/videos"), "/videos");
    // The root keeps its separator, since an empty text would no longer name it.
    EXPECT_EQ(korvane::without_trailing_separators("/"), "/");
    EXPECT_EQ(korvane::without_trailing_separators(""), "");
}

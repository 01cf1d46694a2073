/*
 * Checks the path helpers: joining, making names and paths acceptable, judging whether a path is
 * valid, and testing whether one path lies below another. Most tests are tables of inputs and
 * expected text, run in a loop that prints the input when a case fails. The platform is passed as
 * an argument, so Windows rules are tested on any host without touching a Windows file system. The
 * joining tests share a fixture that changes the current folder, because a relative result is made
 * absolute against it; the others work on text alone.
 */
#include "tarvik/file_operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tarvik/errors.h"

namespace fs = std::filesystem;
using tarvik::Platform;

namespace {

// Runs each test inside a fresh current folder, so absolute results are known.
class PathsTest : public ::testing::Test {
protected:
    // The old folder is saved before the change so that TearDown can go back to it. The expected
    // results are built from the text of dir_.path(), so they hold only if the library reports the
    // current folder by that same text.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        here_ = dir_.path().string();
        here_windows_ = here_;
        std::replace(here_windows_.begin(), here_windows_.end(), '/', '\\');
    }
    // Runs before the fixture's members are destroyed, so the process has already left dir_ when
    // dir_ goes away.
    void TearDown() override { fs::current_path(old_); }

    kvtest::TempDir dir_;
    fs::path old_;
    std::string here_;          // the current folder, POSIX form
    std::string here_windows_;  // the same under Windows rules
};

// Fetches the regular expression that the library publishes for valid Windows paths, so that it
// can be compared with is_valid_path.
std::string windows_valid_pattern() {
    return tarvik::reg_exps().at("path").as_map().at("windows").as_map().at("valid").as_string();
}

}  // namespace

TEST_F(PathsTest, JoinPathsPosix) {
    struct Case {
        std::vector<std::string> parts;
        tarvik::JoinOptions options;
        std::string expected;  // "~" stands for the current folder
    };
    // Without strict, blanks around a later part and slashes at its start are removed, so "/test"
    // adds to the path. With strict a part is taken as it stands, and "/b" restarts at the root.
    // Normalising stops after the first part: "./a/../x" shrinks to x, while a later "../b" stays
    // in the result.
    const std::vector<Case> cases = {
        {{"var", "\\log", "/test"}, {}, "~/var/log/test"},
        {{"a", "b/"}, {}, "~/a/b"},
        {{"a", "../b"}, {}, "~/a/../b"},
        {{"./a/../x", "y"}, {}, "~/x/y"},  // the first part is normalised
        {{"a", "  b  "}, {}, "~/a/b"},
        {{"a", "  b  "}, {.strict = true}, "~/a/  b  "},
        {{"a", "/b"}, {.strict = true}, "/b"},
        {{"a", " /b"}, {}, "/b"},  // blank first: the slash stays and restarts at the root
        {{"/etc", "passwd"}, {}, "/etc/passwd"},
        {{"/tmp/x/"}, {}, "/tmp/x"},
        {{"/"}, {}, "/"},  // the root alone stays the root
        {{"a", "b?c"}, {.safe = true}, "~/a/b_c"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected;
        if (expected.starts_with("~")) expected = here_ + expected.substr(1);
        EXPECT_EQ(tarvik::join_paths(c.parts, c.options, Platform::Linux), expected) << c.parts.back();
    }
    // At least one part is required here, whereas join_here accepts an empty list and returns the
    // current folder.
    EXPECT_THROW(tarvik::join_paths({}, {}, Platform::Linux), tarvik::IndexError);
}

TEST_F(PathsTest, JoinHerePosix) {
    struct Case {
        std::vector<std::string> parts;
        tarvik::JoinOptions options;
        std::string expected;
    };
    // Unlike join_paths, the joined result is normalised as a whole: a, ./b/, .. and c first make
    // a/b/../c and then a/c.
    const std::vector<Case> cases = {
        {{}, {}, "~"},
        {{"a", "../b"}, {}, "~/b"},
        {{"a", "./b/", "..", "c"}, {}, "~/a/c"},
        {{"/a", "b"}, {}, "~/a/b"},  // leading slashes are cleaned off
        {{"/a", "b"}, {.strict = true}, "/a/b"},
        {{"a", " b"}, {.strict = true}, "~/a/ b"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected;
        if (expected.starts_with("~")) expected = here_ + expected.substr(1);
        EXPECT_EQ(tarvik::join_here(c.parts, c.options, Platform::Linux), expected);
    }
}

TEST_F(PathsTest, JoinWindows) {
    struct Case {
        bool here;
        std::vector<std::string> parts;
        std::string expected;
    };
    // The first field picks join_here or join_paths, which shows in the ".." cases: join_paths
    // keeps C:\base\..\x, join_here reduces C:\a\..\b to C:\b. A part with a drive of its own,
    // such as D:\b, discards all that came before it.
    const std::vector<Case> cases = {
        {false, {"var", "\\log", "/test"}, "~\\var\\log\\test"},
        {false, {"C:\\base", "sub\\"}, "C:\\base\\sub"},
        {false, {"C:/base", "..\\x"}, "C:\\base\\..\\x"},
        {false, {"C:\\"}, "C:\\"},
        {false, {"C:\\a", "D:\\b"}, "D:\\b"},
        {true, {"C:\\a\\..\\b"}, "C:\\b"},
        {true, {"a", "..", "b"}, "~\\b"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected;
        if (expected.starts_with("~")) expected = here_windows_ + expected.substr(1);
        const std::string got = c.here ? tarvik::join_here(c.parts, {}, Platform::Windows)
                                       : tarvik::join_paths(c.parts, {}, Platform::Windows);
        EXPECT_EQ(got, expected) << c.parts.front();
    }
}

TEST(SafeNames, CheckFilename) {
    struct Case {
        std::string name;
        bool ok;
    };
    // An empty name fails, but one made of blanks passes. "a.txt\n" is there because a check that
    // tolerates a final line feed would accept it.
    const std::vector<Case> cases = {
        {"", false},       {"a:b", false},  {":", false},    {"   ", true},    {"a.txt", true},
        {"~!@#$%^&()", true}, {"a/b", false},  {"a\\b", false}, {"a\nb", false}, {"a.txt\n", false},
        {"caf\xc3\xa9", false}, {"\x7f", false}, {"q?", false},   {"<x>", false},  {"a|b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tarvik::check_filename(c.name), c.ok) << c.name;
}

TEST(SafeNames, SafeFilename) {
    struct Case {
        std::string name;
        std::string replacement;
        std::string expected;
    };
    // Replacement works by character and not by byte: é takes two bytes in UTF-8 but gives one
    // "_". The replacement text goes in whole, so "__" adds two characters for one.
    const std::vector<Case> cases = {
        {"a?b*c.txt", "_", "a_b_c.txt"},
        {"", "_", ""},
        {"ok name.txt", "_", "ok name.txt"},
        {"caf\xc3\xa9.txt", "_", "caf_.txt"},
        {"\xf0\x9f\x98\x80.txt", "_", "_.txt"},  // one character, one replacement
        {"a|b", "-", "a-b"},
        {"a?b", "__", "a__b"},
        {"\xff.txt", "_", "_.txt"},  // a stray byte counts as one character
        {"tab\there", "_", "tab_here"},
    };
    for (const auto& c : cases) EXPECT_EQ(tarvik::safe_filename(c.name, c.replacement), c.expected) << c.name;
}

TEST(SafeNames, SafePath) {
    struct Case {
        Platform platform;
        std::string path;
        std::string replacement;
        std::string expected;
    };
    // Folders and the file name follow different rules: ñ passes in a folder, while é in the file
    // name becomes "_", and on Windows a point is replaced in a folder but kept in the name. Some
    // literals are split in two because the letter after a hex escape, such as the a of "and",
    // would otherwise be read as part of the escape.
    const std::vector<Case> cases = {
        {Platform::Linux, "/tmp/my:dir/a?b.txt", "-", "/tmp/my-dir/a-b.txt"},
        {Platform::Linux, "/tmp/ok/file.txt", "_", "/tmp/ok/file.txt"},
        {Platform::Linux, "/tmp/ok//file.txt", "_", "/tmp/ok//file.txt"},  // passing paths come back as given
        {Platform::Linux, "/tmp/ok/a?b.txt", "_", "/tmp/ok/a_b.txt"},
        {Platform::Linux, "/tmp/out/", "_", "/tmp/out/"},
        {Platform::Linux, "/tmp/\xc3\xb1" "and\xc3\xba/x.txt", "_", "/tmp/\xc3\xb1" "and\xc3\xba/x.txt"},
        {Platform::Linux, "/tmp/\xc3\xb1" "and\xc3\xba/\xc3\xa9.txt", "_", "/tmp/\xc3\xb1" "and\xc3\xba/_.txt"},
        {Platform::Linux, "/tmp/a*b/c?d/", "_", "/tmp/a_b/c_d/"},
        {Platform::Linux, "plain?.txt", "_", "plain_.txt"},
        {Platform::MacOS, "/Users/a:b/f.txt", "_", "/Users/a_b/f.txt"},
        {Platform::Windows, "C:\\my.dir\\file.txt", "_", "C:\\my_dir\\file.txt"},
        {Platform::Windows, "C:\\ok\\file.txt", "_", "C:\\ok\\file.txt"},
        {Platform::Windows, "C:\\ok\\a?b.txt", "_", "C:\\ok\\a_b.txt"},
        {Platform::Windows, "C:\\a:b\\f.txt", "_", "C:\\a_b\\f.txt"},
        {Platform::Windows, "C:\\\xc3\xbc" "ber\\x.txt", "_", "C:\\\xc3\xbc" "ber\\x.txt"},
        {Platform::Windows, "C:/a.b/c?.txt", "_", "C__a.b_c_.txt"},  // forward slashes only: a bare name
        {Platform::Windows, "C:\\out\\", "_", "C:\\out\\"},
        {Platform::Windows, "D:\\x/y\\f.txt", "-", "D:\\x-y\\f.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarvik::safe_path(c.path, c.replacement, c.platform), c.expected) << c.path;
}

TEST(ValidPath, WindowsRuleAgreesWithItsPattern) {
    const std::regex pattern(windows_valid_pattern());
    struct Case {
        std::string path;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"C:\\Users\\me\\file.txt", true}, {"", true},          {"C:\\", true},         {"a\\", true},
        {"\\\\server\\share", true},     {"\\\\.\\COM1x", true}, {"dir\\CONSOLE", true},  {"con", true},
        {"COM0", true},                  {"CLOCK$.txt", true},   {"a\\ b", true},         {"C:\\a\\..\\b", true},
        {"a<b", false},                  {"CON", false},         {"CON.txt", false},      {"dir\\CON", false},
        {"COM1\\x", false},              {"LPT9", false},        {"CLOCK$", false},       {"CLOCK$\\x", false},
        {" ", false},                    {" .x", false},         {"file.", false},        {"..", false},
        {"a\\\\b", false},               {"x\ty", false},        {"C:", false},           {"C:x", false},
        {"a/b", false},                  {"a*", false},          {"\\\\?\\C:\\x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvik::is_valid_path(c.path, Platform::Windows), c.valid) << c.path;
        // The function and the published pattern must give the same answer, so a change to one
        // needs the same change in the other.
        EXPECT_EQ(std::regex_match(c.path, pattern), c.valid) << c.path;
    }
}

TEST(ValidPath, PosixRule) {
    struct Case {
        std::string path;
        bool valid;
    };
    // The explicit length 3 is needed because a plain literal would end at the zero byte and test
    // just "a". The two-byte é passes, while a four-byte character and a stray byte are refused.
    const std::vector<Case> cases = {
        {"/tmp/x", true}, {"", true}, {"relative/dir/", true}, {"caf\xc3\xa9", true},
        {"\x01", true},   {std::string("a\0b", 3), false}, {"\xf0\x9f\x98\x80", false}, {"\xff", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvik::is_valid_path(c.path, Platform::Linux), c.valid) << c.path;
        EXPECT_EQ(tarvik::is_valid_path(c.path, Platform::MacOS), c.valid) << c.path;
    }
}

// How long a long path takes is measured by `make bench` (long_inputs_bench).
TEST(ValidPath, LongPathsAreJudgedWhole) {
    std::string long_valid;
    for (int i = 0; i < 5000; ++i) long_valid += "/a";
    // The refused character comes after 10000 accepted ones, so a check that gave up early would
    // wrongly return true. The Windows path below is also 10000 bytes long, 2500 times 4, and gets
    // its bad character at the very end.
    const std::string long_invalid = std::string(10000, 'a') + "\xf0\x9f\x98\x80";
    std::string long_windows;
    for (int i = 0; i < 2500; ++i) long_windows += "abc\\";
    EXPECT_TRUE(tarvik::is_valid_path(long_valid, Platform::Linux));
    EXPECT_FALSE(tarvik::is_valid_path(long_invalid, Platform::Linux));
    EXPECT_TRUE(tarvik::is_valid_path(long_windows, Platform::Windows));
    EXPECT_FALSE(tarvik::is_valid_path(long_windows + "a<", Platform::Windows));
}

TEST(PathWithin, ComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* root;
        bool within;
    };
    // "/srv/files2" begins with the text of the root but is another folder, so a plain prefix test
    // would be wrong. The root counts as within itself, and a slash at its end makes no
    // difference.
    const Case cases[] = {
        {"/srv/files", "/srv/files", true},   {"/srv/files/a/b", "/srv/files", true},
        {"/srv/files2", "/srv/files", false}, {"/srv", "/srv/files", false},
        {"/srv/files/a", "/srv/files/", true}, {"/other/files", "/srv/files", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tarvik::path_within(c.path, c.root), c.within) << c.path << " in " << c.root;
}

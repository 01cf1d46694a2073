/*
 * Checks shell-like helpers against real files, folders and commands: running, listing, finding,
 * reading, copying and changing folders. What a helper prints is caught from standard output,
 * while other checks ask for the result as a value. The current folder, the environment and the
 * directory stack belong to the whole process, so the tests that change them work under scoped
 * objects or a fixture that clears up afterwards.
 */
#include "tarvik/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/process_helpers.h"
#include "tarvik_test_helpers.h"

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_file;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {
// Returns what `f` writes to standard output. On an exception the capture is still ended, since
// googletest allows one at a time; the text is dropped and the exception goes on to the caller's
// EXPECT_THROW.
std::string printed(const std::function<void()>& f) {
    CaptureStdout();
    try {
        f();
    } catch (...) {
        GetCapturedStdout();
        throw;
    }
    return GetCapturedStdout();
}
}  // namespace

TEST(CliLog, ConsoleHandlerAttachedAtLoad) {
    auto& log = tarvik::logging::get_logger("tarvik.cli");
    EXPECT_EQ(log.level(), tarvik::logging::NOTSET);  // takes its parents' level
    // The test attaches no handler itself, so the one found here was there before it asked.
    const auto handlers = log.handlers();
    ASSERT_EQ(handlers->size(), 1u);
    const auto& h = handlers->front();
    EXPECT_TRUE(h->is_stream_handler());
    EXPECT_FALSE(h->is_file_handler());
    // Descriptor 2 is standard error, which keeps log lines out of the standard output that other
    // tests compare.
    EXPECT_EQ(h->fileno(), 2);
    EXPECT_EQ(h->level(), tarvik::logging::INFO);
    EXPECT_EQ(h->formatter()->format_string(), tarvik::log_formats.easy_read);
}

TEST(Cli, PwdAndCdExpandHome) {
    kvtest::IsolatedHome home;
    TempDir t;
    // Declared after `home` and `t`, so it is destroyed before their folders are removed.
    tvtest::ChangeDir keep(t.path());
    EXPECT_EQ(tarvik::pwd(), t.path());
    fs::create_directories(home.home() / "inside");
    tarvik::cd("~/inside");
    EXPECT_EQ(tarvik::pwd(), fs::canonical(home.home() / "inside"));
    EXPECT_THROW(tarvik::cd(t / "missing"), tarvik::FileNotFoundError);
    // The failed cd must leave the process where the one before it went.
    EXPECT_EQ(tarvik::pwd(), fs::canonical(home.home() / "inside"));
}

TEST(Cli, CmdPrintsOutputsThroughTheShell) {
    // Neither printf writes a line end, so both in the expected text come from cmd, which prints
    // standard output first and standard error after it.
    EXPECT_EQ(printed([] { tarvik::cmd("printf out; printf err >&2"); }), "out\nerr\n");
    EXPECT_EQ(printed([] { tarvik::cmd("printf out; printf err >&2", {.ignore_stderr = true}); }), "out\n");
    EXPECT_EQ(printed([] { tarvik::cmd("true"); }), "\n");  // nothing printed: an empty line
    // Without raise_on_return a nonzero exit is no error, and the output is printed all the same.
    EXPECT_EQ(printed([] { tarvik::cmd("printf x; exit 4"); }), "x\n");
}

TEST(Cli, CmdRaisesOnReturnBeforePrinting) {
    std::string out;
    // Captured by hand because printed() drops the text when an exception passes, and here that
    // text must be shown to be empty. The output travels in the exception instead.
    CaptureStdout();
    try {
        tarvik::cmd("printf x; exit 4", {.raise_on_return = true});
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::CalledProcessError& e) {
        EXPECT_EQ(e.returncode, 4);
        EXPECT_EQ(e.output, "x");
    }
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(Cli, CmdUndecodableOutputAndTimeout) {
    // Octal 377 is the byte 0xFF, which cannot occur in UTF-8.
    EXPECT_THROW(printed([] { tarvik::cmd("printf '\\377'"); }), tarvik::DecodeError);
    // Octal 351 is 0xE9, "é" in Latin-1, and comes out as its UTF-8 form C3 A9.
    EXPECT_EQ(printed([] { tarvik::cmd("printf '\\351'", {.encoding = "latin-1"}); }), "\xC3\xA9\n");
    EXPECT_THROW(printed([] { tarvik::cmd("sleep 20", {.timeout = 0.2}); }), tarvik::TimeoutExpired);
}

TEST(Cli, LsCommandKeepsFolderAndParamsAsArguments) {
    using V = std::vector<std::string>;
    // The folder stays one element of the list, so the ";" in it is plain text to ls.
    EXPECT_EQ(tarvik::ls_command("", "x; rm -rf ~", tarvik::Platform::Linux), (V{"ls", "x; rm -rf ~"}));
    // Params are split at runs of blanks: " -l  -a " gives two arguments and no empty ones.
    EXPECT_EQ(tarvik::ls_command(" -l  -a ", "$(id)", tarvik::Platform::MacOS), (V{"ls", "-l", "-a", "$(id)"}));
    EXPECT_EQ(tarvik::ls_command("/b", "C:\\Videos", tarvik::Platform::Windows),
              (V{"cmd", "/c", "dir", "/b", "C:\\Videos"}));
    // `dir` is built into cmd, which reads its command line again, so "&" or "|" could act as
    // operators there even inside an argument. Such texts are refused instead.
    EXPECT_THROW(tarvik::ls_command("", "x & del *", tarvik::Platform::Windows), tarvik::ValueError);
    EXPECT_THROW(tarvik::ls_command("/b|more", "x", tarvik::Platform::Windows), tarvik::ValueError);
}

TEST(Cli, LsListsAHostileFolderNameWithoutRunningIt) {
    TempDir t;
    tvtest::ChangeDir keep(t.path());
    // Pasted into a shell line after "ls", this name would run touch and create "pwned"; the check
    // that no such file exists shows it was passed as one argument.
    const std::string hostile = "x; touch pwned";
    fs::create_directory(hostile);
    write_file(t / hostile / "inside.txt", "");
    // The second line end is added by printing. With false as the last argument, as below, the
    // text is returned without it.
    EXPECT_EQ(printed([&] { tarvik::ls("", hostile); }), "inside.txt\n\n");
    EXPECT_EQ(tarvik::ls("-1", hostile, false), "inside.txt\n");
    EXPECT_FALSE(fs::exists(t / "pwned"));
    EXPECT_THROW(tarvik::ls("", "no-such-folder", false), tarvik::CalledProcessError);
}

TEST(Cli, FindGivesPlainTexts) {
    TempDir t;
    fs::create_directories(t / "d/sub");
    write_file(t / "d/a.MKV", "");
    write_file(t / "d/b.txt", "");
    write_file(t / "d/sub/c.mkv", "");
    auto found = tarvik::find({.ext = ".mkv", .directory = (t / "d").string()});
    // The order in which a folder lists its entries is not fixed, so the result is sorted before
    // comparing. "a.MKV" is expected too: the extension matches in either case.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{(t / "d/a.MKV").string(), (t / "d/sub/c.mkv").string()}));
    // Depth 1 takes only what lies directly in the folder, which leaves out sub/c.mkv.
    EXPECT_EQ(tarvik::find({.ext = ".mkv", .directory = (t / "d").string(), .depth = 1}),
              (std::vector<std::string>{(t / "d/a.MKV").string()}));
    // The name need not be complete: "b" finds "b.txt".
    EXPECT_EQ(tarvik::find({.name = "b", .directory = (t / "d").string()}),
              (std::vector<std::string>{(t / "d/b.txt").string()}));
}

TEST(Cli, HeadAndTailCountLines) {
    TempDir t;
    // Mixes "\n" and "\r\n" and ends without a line end, so the cases show that endings are kept
    // as they are and that an unfinished last line counts.
    write_file(t / "three.txt", "one\ntwo\r\nthree");
    using V = std::vector<std::string>;
    struct Case {
        bool from_start;
        int lines;
        V expected;
    };
    // Asking for 10 of the three lines gives all of them, and asking for 0 gives none from either
    // end.
    const Case cases[] = {
        {true, 10, {"one\n", "two\r\n", "three"}},
        {true, 2, {"one\n", "two\r\n"}},
        {true, 0, {}},
        {false, 10, {"one\n", "two\r\n", "three"}},
        {false, 2, {"two\r\n", "three"}},
        {false, 0, {}},
    };
    for (const auto& c : cases) {
        const tarvik::ReadOptions o{.lines = c.lines, .printed = false};
        const auto got = c.from_start ? tarvik::head(t / "three.txt", o) : tarvik::tail(t / "three.txt", o);
        EXPECT_EQ(got, c.expected) << (c.from_start ? "head " : "tail ") << c.lines;
    }
    // When the lines are printed, the returned value is empty. The text keeps its own line end and
    // printing adds one more, hence the blank line.
    EXPECT_EQ(printed([&] { EXPECT_FALSE(tarvik::head(t / "three.txt", {.lines = 1})); }), "one\n\n");
    // The last line has no end of its own, so only the added one shows.
    EXPECT_EQ(printed([&] { tarvik::tail(t / "three.txt", {.lines = 2}); }), "two\r\nthree\n");
    EXPECT_EQ(printed([&] { tarvik::cat(t / "three.txt"); }), "one\ntwo\r\nthree\n");
}

TEST(Cli, ReadingDecodesByTheErrorsRule) {
    TempDir t;
    // The byte 0xFF stands in the second line, so head with its default count and tail with one
    // line both meet it.
    write_file(t / "bad.txt", "ok\nb\xFFyte\n");
    const auto f = t / "bad.txt";
    EXPECT_THROW(tarvik::head(f, {.printed = false}), tarvik::DecodeError);
    EXPECT_THROW(tarvik::tail(f, {.lines = 1, .printed = false}), tarvik::DecodeError);
    EXPECT_THROW(printed([&] { tarvik::cat(f); }), tarvik::DecodeError);
    // "ignore" drops the bad byte, so "b\xFFyte" reads "byte"; "replace" puts U+FFFD in its place,
    // which is EF BF BD in UTF-8.
    EXPECT_EQ(tarvik::head(f, {.printed = false, .errors = "ignore"}), (std::vector<std::string>{"ok\n", "byte\n"}));
    EXPECT_EQ(tarvik::tail(f, {.lines = 1, .printed = false, .errors = "replace"}),
              (std::vector<std::string>{"b\xEF\xBF\xBDyte\n"}));
    // Latin-1 gives every byte a character, so nothing fails: 0xFF is "ÿ", C3 BF in UTF-8.
    EXPECT_EQ(tarvik::head(f, {.encoding = "latin-1", .printed = false}),
              (std::vector<std::string>{"ok\n", "b\xC3\xBFyte\n"}));
    // An unknown encoding is an error of its own kind, apart from text that cannot be decoded.
    EXPECT_THROW(tarvik::head(f, {.encoding = "no-such-codec", .printed = false}), tarvik::LookupError);
    EXPECT_THROW(tarvik::head(t / "missing.txt"), tarvik::FileNotFoundError);
    EXPECT_THROW(tarvik::cat(t.path()), tarvik::IsADirectoryError);
}

TEST(Cli, CpCopiesContentAndPermissions) {
    TempDir t;
    write_file(t / "a.sh", "#!/bin/sh\n");
    // These rights are 0740. A newly created file does not normally get the execute bit, so
    // finding it on the copy shows that the permissions were carried over.
    fs::permissions(t / "a.sh", fs::perms::owner_all | fs::perms::group_read);
    write_file(t / "b.txt", "b");
    fs::create_directory(t / "into");

    tarvik::cp(t / "a.sh", t / "copy.sh");
    EXPECT_EQ(read_file(t / "copy.sh"), "#!/bin/sh\n");
    EXPECT_EQ(fs::status(t / "copy.sh").permissions(), fs::perms::owner_all | fs::perms::group_read);

    // With a list of sources the target is a folder, and each file keeps its name in it.
    tarvik::cp(std::vector<fs::path>{t / "a.sh", t / "b.txt"}, t / "into");
    EXPECT_EQ(read_file(t / "into/b.txt"), "b");
    EXPECT_TRUE(fs::exists(t / "into/a.sh"));
}

TEST(Cli, CpRefusesAndPassesOver) {
    TempDir t;
    write_file(t / "a.txt", "new");
    write_file(t / "b.txt", "b");
    write_file(t / "dst.txt", "old");
    try {
        // Two sources for one existing file are refused as a whole; the check after this shows
        // that not even the first was written.
        tarvik::cp(std::vector<fs::path>{t / "a.txt", t / "b.txt"}, t / "dst.txt");
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::OSError& e) {
        EXPECT_STREQ(e.what(), "Cannot copy multiple item to same file");
    }
    EXPECT_EQ(read_file(t / "dst.txt"), "old");

    {
        // Without overwrite an existing target is no error: the call returns normally and the
        // warning tells that nothing was copied. The block ends the capture before the next copy.
        kvtest::LogCapture logs{"tarvik.cli"};
        tarvik::cp(t / "a.txt", t / "dst.txt");
        EXPECT_TRUE(logs.has(fmt::format("WARNING:Not replacing {} with {}, overwrite not enabled",
                                         (t / "dst.txt").string(), (t / "a.txt").string())))
            << logs.text();
    }
    EXPECT_EQ(read_file(t / "dst.txt"), "old");
    tarvik::cp(t / "a.txt", t / "dst.txt", true);
    EXPECT_EQ(read_file(t / "dst.txt"), "new");

    // A missing source fails; what was copied before it stays.
    fs::create_directory(t / "into");
    // Sources are taken in the order given, so b.txt is already in place when the missing one
    // fails.
    EXPECT_THROW(tarvik::cp(std::vector<fs::path>{t / "b.txt", t / "missing.txt"}, t / "into"),
                 tarvik::FileNotFoundError);
    EXPECT_TRUE(fs::exists(t / "into/b.txt"));
}

TEST(Cli, CpExpandsHome) {
    kvtest::IsolatedHome home;
    write_file(home.home() / "src.txt", "s");
    tarvik::cp("~/src.txt", "~/dst.txt");
    EXPECT_EQ(read_file(home.home() / "dst.txt"), "s");
}

// ---------------------------------------------------------------- directory stack

class DirStack : public testing::Test {
protected:
    void SetUp() override { start_ = fs::current_path(); }
    // popd returns the current folder followed by what is still stacked, so a size of 1 means the
    // stack is empty. Going back to start_ comes before t_ is destroyed, so the process does not
    // stand in a removed folder.
    void TearDown() override {
        // Leave the process-wide stack empty for the next test.
        while (tarvik::popd().size() > 1) {
        }
        fs::current_path(start_);
    }
    TempDir t_;
    fs::path start_;
};

TEST_F(DirStack, PushAndPopReturnInReverseOrder) {
    fs::create_directories(t_ / "a/b");
    tvtest::ChangeDir base(t_.path());
    using V = std::vector<fs::path>;
    // The new folder comes back as it was passed, "a", while the one left behind is stacked by its
    // full path. After the next pushd the same folder therefore shows as t_ / "a".
    EXPECT_EQ(tarvik::pushd("a"), (V{"a", t_.path()}));
    EXPECT_EQ(fs::current_path(), t_ / "a");
    EXPECT_EQ(tarvik::pushd("b"), (V{"b", t_ / "a", t_.path()}));
    EXPECT_EQ(fs::current_path(), t_ / "a/b");
    EXPECT_EQ(tarvik::popd(), (V{t_ / "a", t_.path()}));
    EXPECT_EQ(fs::current_path(), t_ / "a");
    EXPECT_EQ(tarvik::popd(), (V{t_.path()}));
    EXPECT_EQ(fs::current_path(), t_.path());
    // Empty stack: the current folder alone, nothing changes.
    EXPECT_EQ(tarvik::popd(), (V{t_.path()}));
    EXPECT_EQ(fs::current_path(), t_.path());
}

TEST_F(DirStack, PushdExpandsHome) {
    kvtest::IsolatedHome home;
    tvtest::ChangeDir base(t_.path());
    const auto got = tarvik::pushd("~");
    // The returned entry is the expanded path as HOME gives it; the current folder is compared in
    // its resolved form.
    EXPECT_EQ(got.front(), home.home());
    EXPECT_EQ(fs::current_path(), fs::canonical(home.home()));
    // Takes the process out of the home folder before `home` is destroyed.
    tarvik::popd();
    EXPECT_EQ(fs::current_path(), t_.path());
}

TEST_F(DirStack, FailedPushdLeavesStackAndFolderAsTheyWere) {
    fs::create_directory(t_ / "a");
    tvtest::ChangeDir base(t_.path());
    tarvik::pushd("a");
    EXPECT_THROW(tarvik::pushd(t_ / "missing"), tarvik::FileNotFoundError);
    write_file(t_ / "file", "");
    EXPECT_THROW(tarvik::pushd(t_ / "file"), tarvik::NotADirectoryError);
    EXPECT_EQ(fs::current_path(), t_ / "a");
    // Only the folder from before the successful pushd is left, so neither failed call put an
    // entry on the stack.
    EXPECT_EQ(tarvik::popd(), (std::vector<fs::path>{t_.path()}));
    EXPECT_EQ(fs::current_path(), t_.path());
}

TEST_F(DirStack, FailedPopdHasTakenTheEntryOff) {
    fs::create_directory(t_ / "gone");
    fs::create_directory(t_ / "a");
    tvtest::ChangeDir base(t_ / "gone");
    tarvik::pushd(t_ / "a");
    // The stack now holds a folder that no longer exists, so the popd below cannot change to it.
    fs::remove(t_ / "gone");
    EXPECT_THROW(tarvik::popd(), tarvik::FileNotFoundError);
    EXPECT_EQ(fs::current_path(), t_ / "a");
    // The current folder alone comes back: the failed popd had removed its entry, so this call has
    // nothing left to try and does not throw.
    EXPECT_EQ(tarvik::popd(), (std::vector<fs::path>{t_ / "a"}));
}

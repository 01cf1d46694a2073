/*
 * Drives the logging helpers and handlers through GoogleTest: each case builds loggers or
 * handlers, sends them text or settings, and compares what arrives in string streams, temporary
 * files or the captured standard error. Loggers are found by name and outlast a test, so tests
 * take a newly numbered one or a name of their own, and the one that uses the root logger puts its
 * level back. The time-rotation cases never wait: they swap in a clock that reads a global and
 * move that global past each rollover. Handlers on temporary files are closed or detached before
 * the test ends wherever the test is done with them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>

#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace tl = tarvik::logging;
namespace fs = std::filesystem;

namespace {

// The counter is shared by all bases, so every call yields a name not used before and no handlers
// or level from an earlier test carry over. With propagation off, records stay away from handlers
// on parent loggers, which would otherwise get copies.
tl::Logger& fresh_logger(const std::string& base) {
    static int n = 0;
    auto& l = tl::get_logger("helpertest." + base + std::to_string(++n));
    l.set_propagate(false);
    return l;
}

// What reaches the load-time standard error while the object lives.
struct StderrCapture {
    std::ostringstream out;
    // Setting a stream buffer returns the previous one, so this line both redirects and remembers.
    // It must stay below out, because members are initialised in declaration order and this one
    // takes out's buffer.
    std::streambuf* old = tl::original_stderr().rdbuf(out.rdbuf());
    // Runs before the members are destroyed, so the stream stops pointing at out's buffer while
    // that buffer still exists.
    ~StderrCapture() { tl::original_stderr().rdbuf(old); }
};

// The application's coloured console handler is a console handler of its own kind.
struct ColouredHandler : tl::StreamHandler {
    using tl::StreamHandler::StreamHandler;
};

// A settable clock for the time-rotating handler; local time is UTC during these tests.
std::chrono::system_clock::time_point g_now;
// Reads the global at each call, so a test moves time for a handler that already exists just by
// assigning g_now.
std::chrono::system_clock::time_point fake_now() { return g_now; }

// Takes calendar numbers as people write them and shifts them to what tm expects: years from 1900
// and months from 0, so 2024 and 1 become 124 and 0. timegm reads the fields as UTC whatever TZ
// says.
std::chrono::system_clock::time_point utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Drops fractions of a second and formats in UTC, the reverse of utc(). The text has 19 characters
// plus the terminator, well within the buffer.
std::string utc_text(std::chrono::system_clock::time_point t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

struct FakeClockInUtc {
    // A member rather than a statement in the constructor, so TZ is already set when the
    // constructor body calls tzset.
    kvtest::ScopedEnv tz{"TZ", "UTC"};
    FakeClockInUtc() {
        ::tzset();
        tl::set_clock(&fake_now);
    }
    ~FakeClockInUtc() {
        tl::set_clock(nullptr);
        ::tzset();
    }
};

// Directory iteration has no defined order, so the names are sorted to let tests compare them with
// a fixed list. Subfolders are not entered.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(SetupLogger, HandlersByOptions) {
    auto& quiet = tarvik::setup_logger({.module_name = "helpertest.setup_quiet", .stream = nullptr});
    ASSERT_EQ(quiet.handlers()->size(), 1u);
    EXPECT_NE(dynamic_cast<tl::NullHandler*>(quiet.handlers()->front().get()), nullptr);
    EXPECT_EQ(quiet.level(), tl::INFO);
    // The result can be ignored: the same name gives the same logger, so the checks below look at
    // it through the first reference.
    tarvik::setup_logger({.module_name = "helpertest.setup_quiet", .level = 0, .stream = nullptr});
    EXPECT_EQ(quiet.handlers()->size(), 1u);  // it has a handler now
    EXPECT_EQ(quiet.level(), tl::INFO);      // level 0 leaves the level as it was

    std::ostringstream out;
    auto& loud = tarvik::setup_logger({.module_name = "helpertest.setup_loud", .level = tl::DEBUG, .stream = &out,
                                       .log_format = "%(levelname)s %(message)s"});
    loud.set_propagate(false);
    loud.debug("hello");
    EXPECT_EQ(out.str(), "DEBUG hello\n");
    // Same logger and same stream, second format. The next record therefore passes through both
    // handlers in the order they were attached: "DEBUG twice" from the first, then "twice" from
    // this one.
    tarvik::setup_logger({.module_name = "helpertest.setup_loud", .level = tl::DEBUG, .stream = &out,
                          .log_format = "%(message)s"});
    loud.debug("twice");
    EXPECT_EQ(out.str(), "DEBUG hello\nDEBUG twice\ntwice\n");  // every call attaches new handlers

    kvtest::TempDir dir;
    auto& filed = tarvik::setup_logger(
        {.module_name = "helpertest.setup_file", .stream = nullptr, .file_path = dir / "f.log", .log_format = "%(message)s"});
    filed.set_propagate(false);
    filed.info("in file");
    EXPECT_EQ(kvtest::read_file(dir / "f.log"), "in file\n");
    // The folders no/such do not exist and are not created, so opening the file fails. This
    // happens after the console handler has been attached, which is why the logger is left half
    // set up.
    EXPECT_THROW(tarvik::setup_logger({.module_name = "helpertest.setup_bad", .stream = &out,
                                       .file_path = dir / "no/such/dir.log"}),
                 tarvik::FileNotFoundError);
    EXPECT_EQ(tl::get_logger("helpertest.setup_bad").handlers()->size(), 1u);  // the console handler stays
    tarvik::remove_all_handlers("helpertest.setup_file");
}

TEST(SetupLogger, OldNameWarnsFirst) {
    // Has to exist before the call, since the warning is written while the logger is being
    // fetched.
    StderrCapture err;
    auto& l = tarvik::get_logger({.module_name = "helpertest.old_name", .stream = nullptr});
    EXPECT_EQ(err.out.str(), "DeprecationWarning: get_logger is changing name to setup_logger\n");
    EXPECT_EQ(l.name(), "helpertest.old_name");
}

TEST(AddHandlers, FileHandlerOnTheRootUsesTheCurrentFolder) {
    kvtest::TempDir dir;
    const auto old_cwd = fs::current_path();
    // Called without arguments, the helper attaches to the root logger and writes out.log relative
    // to the current folder, so the process is moved into the temporary folder just for that call.
    fs::current_path(dir.path());
    auto& root = tl::root_logger();
    // The root logger is shared by the whole process, so its level is kept here and put back after
    // the records are sent.
    const int old_level = root.level();
    tarvik::add_file_handler();
    fs::current_path(old_cwd);
    // Relies on nothing else having left a handler on the root logger before this test.
    ASSERT_EQ(root.handlers()->size(), 1u);
    // The handler itself would accept INFO, so the missing line further down shows that the
    // logger's own level did the filtering.
    EXPECT_EQ(root.handlers()->front()->level(), tl::INFO);
    root.info("below the root's own level");  // the root stays at WARNING
    root.warning("arrives");
    root.set_level(old_level);
    tarvik::remove_file_handlers();
    const std::string text = kvtest::read_file(dir / "out.log");
    EXPECT_EQ(text.find("below"), std::string::npos);
    // Searches for the end of the line instead of comparing the whole text, so whatever the
    // default format puts before the name does not matter. Name and level are padded into columns.
    EXPECT_NE(text.find("root          WARNING  arrives\n"), std::string::npos) << text;
}

TEST(RemoveHandlers, ByKind) {
    kvtest::TempDir dir;
    std::ostringstream console_out, coloured_out;
    auto& l = fresh_logger("remove");
    l.set_level(tl::DEBUG);
    auto console = tarvik::get_stream_handler(console_out, tl::DEBUG, "%(message)s");
    // A derived type, to show that removal also catches subclasses of the stream handler and not
    // just the exact class.
    auto coloured = std::make_shared<ColouredHandler>(coloured_out);
    auto file = tarvik::get_file_handler(dir / "conv.log", tl::DEBUG, "%(message)s");
    auto null = std::make_shared<tl::NullHandler>();
    l.set_handlers({console, file, coloured, null});

    // The file and null handlers must survive in their old order, and the console handler is
    // detached without being closed.
    tarvik::remove_stream_handlers(l);
    EXPECT_EQ(*l.handlers(), (tl::Logger::HandlerList{file, null}));
    EXPECT_FALSE(console->closed());

    // Replaces the whole list, which brings back the console handler that was just removed.
    l.set_handlers({console, file});
    tarvik::remove_all_handlers(l);
    EXPECT_TRUE(l.handlers()->empty());
    EXPECT_TRUE(file->closed());
    EXPECT_FALSE(console->closed());
    // The handler is no longer attached to a logger, so the record is given to it directly. It
    // still writes, because removal closes the file handler but leaves console handlers open.
    console->handle(tl::LogRecord{.name = "x", .level = tl::INFO, .message = "still open"});
    EXPECT_EQ(console_out.str(), "still open\n");
}

TEST(ChangeLevels, LogAndEveryHandler) {
    std::ostringstream a, b;
    auto& l = fresh_logger("levels");
    // The two handlers start at different levels, so the checks below show that each one is
    // overwritten, first down to DEBUG and later up to CRITICAL.
    tarvik::add_stream_handler(l, a, tl::ERROR);
    tarvik::add_stream_handler(l, b, tl::WARNING);
    EXPECT_EQ(l.level(), tl::NOTSET);  // add_ leaves the log's own level alone
    tarvik::change_logger_levels(l);
    EXPECT_EQ(l.level(), tl::DEBUG);
    for (const auto& h : *l.handlers()) EXPECT_EQ(h->level(), tl::DEBUG);
    tarvik::change_logger_levels(l, tl::CRITICAL);
    for (const auto& h : *l.handlers()) EXPECT_EQ(h->level(), tl::CRITICAL);
}

TEST(RegisteredLoggers, OrderAndFilters) {
    tl::get_logger("tarvik.cli");
    // Asking for the child also makes its parent "reglisttest" show up in the list, though nobody
    // asked for it by name.
    tl::get_logger("reglisttest.child");
    auto all = tarvik::get_registered_loggers();
    auto it = std::find(all.begin(), all.end(), "reglisttest.child");
    ASSERT_NE(it, all.end());
    // Guards the dereference below. The parent is expected right after its child, the opposite of
    // plain alphabetical order, where the shorter name would come first.
    ASSERT_NE(it + 1, all.end());
    EXPECT_EQ(*(it + 1), "reglisttest");
    EXPECT_NE(std::find(all.begin(), all.end(), "tarvik"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "root"), all.end());

    // The first flag keeps top-level names only, so the dotted child goes and its parent stays.
    auto top = tarvik::get_registered_loggers(true);
    EXPECT_EQ(std::find(top.begin(), top.end(), "reglisttest.child"), top.end());
    EXPECT_NE(std::find(top.begin(), top.end(), "reglisttest"), top.end());

    // The second flag leaves out the application's own loggers. The check is strict: "tarvik" may
    // not occur anywhere in a remaining name.
    for (const auto& n : tarvik::get_registered_loggers(false, true)) EXPECT_EQ(n.find("tarvik"), std::string::npos);
}

TEST(LoggerIOWrapper, EveryWriteIsARecord) {
    std::ostringstream out;
    auto& l = fresh_logger("io");
    l.set_level(tl::DEBUG);
    // The brackets show where each record begins and ends, so the lone newline written below is
    // visible as a record of its own.
    tarvik::add_stream_handler(l, out, tl::DEBUG, "%(levelname)s[%(message)s]");
    tarvik::LoggerIOWrapper w(l);
    EXPECT_EQ(&w.logger, &l);
    w << "line" << "\n";
    w << 42;
    // Without arguments the text is not treated as a pattern, so a bare percent sign passes
    // through unchanged.
    w.write("100% done");
    // Covers each conversion once: 75.0 with one decimal and a doubled percent sign gives "75.0%",
    // "x" is right-aligned in five columns, "y" left-aligned in three, and %r puts quotes round q.
    w.write("%s of %d (%.1f%%) %5s|%-3s|%r", {"3", 4, 75.0, "x", "y", "q"});
    w.write("warned", {}, tl::WARNING);
    StderrCapture err;
    w.write("%d", {"not a number"});  // reported and dropped
    // Two fields but one argument. Like the wrong type above, this must not throw to the writer;
    // the record is missing from the output and an error report is written instead.
    w.write("%s %s", {"one"});
    EXPECT_EQ(out.str(),
              "DEBUG[line]\nDEBUG[\n]\nDEBUG[42]\nDEBUG[100% done]\nDEBUG[3 of 4 (75.0%)     x|y  |'q']\nWARNING[warned]\n");
    EXPECT_NE(err.out.str().find("--- Logging error ---"), std::string::npos);
    EXPECT_TRUE(w.writable());
    EXPECT_FALSE(w.readable());
    EXPECT_FALSE(w.seekable());

    // Writes go out at DEBUG unless told otherwise, so raising the logger to INFO silences a plain
    // write.
    l.set_level(tl::INFO);
    w.write("dropped below the level");
    EXPECT_EQ(out.str().find("dropped"), std::string::npos);

    try {
        throw std::runtime_error("the cause");
    } catch (...) {
        // The last argument adds the exception being handled, as its type and message on a line
        // below the text. The call has to be inside the catch block, since there is no current
        // exception outside it.
        w.write("failed", {}, tl::ERROR, true);
    }
    EXPECT_NE(out.str().find("ERROR[failed]\nstd::runtime_error: the cause\n"), std::string::npos);
}

TEST(PercentFormat, WidthsAndPrecisionsPastTheLimitAreRefused) {
    // 3.14159 is rounded to 3.14 and padded on the left to five columns; 7 is padded on the right
    // to four.
    EXPECT_EQ(tarvik::detail::percent_format("%5.2f|%-4d|", {3.14159, 7}), " 3.14|7   |");
    // Past a whole number, and past what one record may grow to.
    for (const char* pattern : {"%99999999999d", "%.99999999999f", "%4294967296s", "%500000000d", "%.300000000f",
                                "%1048577s", "%-1048577c"})
        EXPECT_THROW(tarvik::detail::percent_format(pattern, {1}), tarvik::ValueError) << pattern;
    // The limit is inclusive: a width of 1048576 works, while 1048577 is refused above. 4294967296
    // is in that list because it is 2 to the power 32, which would wrap to a harmless-looking 0 if
    // squeezed into 32 bits.
    EXPECT_EQ(tarvik::detail::percent_format("%1048576s", {"x"}).size(), 1048576u);
}

TEST(PercentFormat, FractionsWithoutAWholeValueAreRefusedForWholeNumberFields) {
    // Converting a double that is NaN, infinite or out of range to an integer is undefined in C++,
    // so the value has to be checked before the cast. 9223372036854775808.0 is 2 to the power 63,
    // one more than a signed 64-bit integer holds.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const char* pattern : {"%d", "%i", "%u", "%c", "%5d"})
        for (double bad : {nan, inf, -inf, 1e19, -1e300, 9223372036854775808.0})
            EXPECT_THROW(tarvik::detail::percent_format(pattern, {bad}), tarvik::ValueError) << pattern << " " << bad;
    // Fractions are cut towards zero, not rounded: -9.9 gives -9 and 7.5 gives 7. For %c the
    // number is a character code, so 65.0 gives A.
    EXPECT_EQ(tarvik::detail::percent_format("%d|%i|%u|%c", {-9.9, 1e18, 7.5, 65.0}), "-9|1000000000000000000|7|A");
    // The lowest signed 64-bit value is exact as a double and must be accepted, so the range
    // includes its lower end although 2 to the power 63 is refused at the upper one.
    EXPECT_EQ(tarvik::detail::percent_format("%d", {-9223372036854775808.0}), "-9223372036854775808");
    // In a log record: reported and dropped like any other bad argument.
    std::ostringstream out;
    auto& l = fresh_logger("io-nan");
    l.set_level(tl::DEBUG);
    tarvik::add_stream_handler(l, out, tl::DEBUG, "%(message)s");
    tarvik::LoggerIOWrapper w(l);
    StderrCapture err;
    w.write("%d frames", std::vector<tarvik::LogArg>{nan});
    // A good write after the bad one shows that the wrapper and logger go on working.
    w.write("%d frames", std::vector<tarvik::LogArg>{2.0});
    EXPECT_EQ(out.str(), "2 frames\n");
    EXPECT_NE(err.out.str().find("cannot convert float NaN to integer"), std::string::npos) << err.out.str();
}

TEST(LoggerIOWrapper, FileNumbers) {
    struct Case {
        std::string label;
        // A function instead of a ready list, so the handlers are made only when their case runs.
        std::function<tl::Logger::HandlerList()> handlers;
        int expected;  // -1: AttributeError, -2: OSError
    };
    // Static so that the lambdas can use it without capturing it, and so that it outlives the
    // handlers, which stay attached to registered loggers after the test.
    static std::ostringstream text;
    const std::vector<Case> cases = {
        {"standard error first", [] { return tl::Logger::HandlerList{tarvik::get_stream_handler()}; }, 2},
        {"text stream skipped",
         [] { return tl::Logger::HandlerList{tarvik::get_stream_handler(text), tarvik::get_stream_handler(std::cout)}; }, 1},
        {"no stream at all",
         [] { return tl::Logger::HandlerList{std::make_shared<tl::NullHandler>(), tarvik::get_stream_handler()}; }, -1},
        {"nothing gives one", [] { return tl::Logger::HandlerList{tarvik::get_stream_handler(text)}; }, -2},
        {"no handlers", [] { return tl::Logger::HandlerList{}; }, -2},
    };
    // Handlers are asked in order and the first stream with a descriptor wins: a string stream is
    // passed over and std::cout gives 1. A handler with no stream at all stops the search with
    // AttributeError, even when standard error comes next. Running out of handlers gives OSError.
    for (const auto& c : cases) {
        auto& l = fresh_logger("fileno");
        l.set_handlers(c.handlers());
        tarvik::LoggerIOWrapper w(l);
        int got;
        try {
            got = w.fileno();
        } catch (const tarvik::AttributeError&) {
            got = -1;
        } catch (const tarvik::OSError&) {
            got = -2;
        }
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

TEST(LoggerIOWrapper, ClosingShutsTheLogsFiles) {
    kvtest::TempDir dir;
    std::ostringstream console_out;
    auto& l = fresh_logger("ioclose");
    l.set_level(tl::DEBUG);
    tarvik::add_file_handler(l, dir / "a.log", tl::DEBUG, "%(message)s");
    tarvik::add_stream_handler(l, console_out, tl::DEBUG, "%(message)s");
    {
        tarvik::LoggerIOWrapper w(l);
        w.write("before");
        w.close();
        EXPECT_EQ(l.handlers()->size(), 2u);  // still attached
        StderrCapture err;
        // The closed file handler reports an error, while the console handler beside it still
        // prints the record. One failing handler does not keep the record from the others.
        w.write("after close");
        EXPECT_NE(err.out.str().find("--- Logging error ---"), std::string::npos);
    }
    EXPECT_EQ(kvtest::read_file(dir / "a.log"), "before\n");
    EXPECT_EQ(console_out.str(), "before\nafter close\n");

    auto& other = fresh_logger("iodrop");
    other.set_level(tl::DEBUG);
    tarvik::add_file_handler(other, dir / "b.log", tl::DEBUG, "%(message)s");
    { tarvik::LoggerIOWrapper gone(other); }  // discarding the wrapper closes too
    // Catches the error report caused by logging to a closed file, so it does not land in the
    // test's own output.
    StderrCapture err;
    other.info("lost");
    EXPECT_EQ(kvtest::read_file(dir / "b.log"), "");
}

TEST(RotatingFileHandler, MovesBySize) {
    kvtest::TempDir dir;
    auto& l = fresh_logger("rot");
    l.set_level(tl::DEBUG);
    // Limit 20 bytes, two backups. A record that would bring the file to the limit already
    // rotates: 10 + 10 = 20 moves the a's away before the b's are written. The final "e" adds 2
    // bytes to 10 and stays. At the d's, backup 2 is dropped, 1 becomes 2 and the current file
    // becomes 1.
    tarvik::add_rotating_file_handler(l, dir / "out.log", tl::DEBUG, "%(message)s", 20, 2);
    // Each record is 10 bytes with its line end.
    struct Step {
        std::string message;
        std::vector<std::string> files;
        std::string current;
    };
    const std::vector<Step> steps = {
        {"aaaaaaaaa", {"out.log"}, "aaaaaaaaa\n"},
        {"bbbbbbbbb", {"out.log", "out.log.1"}, "bbbbbbbbb\n"},
        {"ccccccccc", {"out.log", "out.log.1", "out.log.2"}, "ccccccccc\n"},
        {"ddddddddd", {"out.log", "out.log.1", "out.log.2"}, "ddddddddd\n"},
        {"e", {"out.log", "out.log.1", "out.log.2"}, "ddddddddd\ne\n"},
    };
    for (const auto& s : steps) {
        l.info(s.message);
        EXPECT_EQ(names_in(dir.path()), s.files) << s.message;
        EXPECT_EQ(kvtest::read_file(dir / "out.log"), s.current) << s.message;
    }
    EXPECT_EQ(kvtest::read_file(dir / "out.log.1"), "ccccccccc\n");
    EXPECT_EQ(kvtest::read_file(dir / "out.log.2"), "bbbbbbbbb\n");  // the a's were the oldest
    tarvik::remove_file_handlers(l);

    // An empty file keeps even an oversized record; a zero limit never rotates.
    auto& big = fresh_logger("rotbig");
    big.set_level(tl::DEBUG);
    tarvik::add_rotating_file_handler(big, dir / "big.log", tl::DEBUG, "%(message)s", 5, 3);
    // 17 bytes with the line end against a limit of 5. Rotating first would only leave an empty
    // backup, and the record would still not fit.
    big.info("longer than five");
    EXPECT_FALSE(fs::exists(dir / "big.log.1"));
    auto& never = fresh_logger("rotnever");
    never.set_level(tl::DEBUG);
    tarvik::add_rotating_file_handler(never, dir / "never.log", tl::DEBUG, "%(message)s", 0, 3);
    for (int i = 0; i < 5; ++i) never.info("xxxxxxxxxx");
    EXPECT_FALSE(fs::exists(dir / "never.log.1"));
    // The defaults: 10 MiB and five backups.
    auto& defaults = fresh_logger("rotdefaults");
    tarvik::add_rotating_file_handler(defaults, dir / "d.log");
    // The list holds base pointers, so the cast both proves the type and gives access to the
    // limits; it is checked before use.
    auto* h = dynamic_cast<tl::RotatingFileHandler*>(defaults.handlers()->front().get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->max_bytes(), 10 * 1048576);
    EXPECT_EQ(h->backup_count(), 5);
    EXPECT_TRUE(h->is_file_handler());
    tarvik::remove_file_handlers(big);
    tarvik::remove_file_handlers(never);
    tarvik::remove_file_handlers(defaults);
}

TEST(TimedRotatingFileHandler, PeriodsAndBackupNames) {
    FakeClockInUtc clock;
    const auto start = utc(2024, 1, 3, 12, 34, 56);  // a Wednesday
    struct Case {
        std::string when;
        int interval;
        std::string rollover;
        std::string backup;
    };
    // In each row the backup is named after the rollover minus one full interval, cut to the
    // unit's precision: 12:36:56 less two minutes gives 12-34, and January 15 less two weeks gives
    // January 1. Weekdays count from Monday as 0. When the start already falls on the chosen day,
    // as with W2, rollover is a week later and not the same day. Upper and lower case mean the
    // same.
    const std::vector<Case> cases = {
        {"S", 1, "2024-01-03 12:34:57", "out.log.2024-01-03_12-34-56"},
        {"m", 2, "2024-01-03 12:36:56", "out.log.2024-01-03_12-34"},
        {"H", 1, "2024-01-03 13:34:56", "out.log.2024-01-03_12"},
        {"D", 1, "2024-01-04 12:34:56", "out.log.2024-01-03"},
        {"midnight", 1, "2024-01-04 00:00:00", "out.log.2024-01-03"},
        {"MIDNIGHT", 2, "2024-01-05 00:00:00", "out.log.2024-01-03"},
        {"w0", 1, "2024-01-08 00:00:00", "out.log.2024-01-01"},
        {"W2", 1, "2024-01-10 00:00:00", "out.log.2024-01-03"},
        {"w6", 1, "2024-01-07 00:00:00", "out.log.2023-12-31"},
        {"W0", 2, "2024-01-15 00:00:00", "out.log.2024-01-01"},
    };
    for (const auto& c : cases) {
        kvtest::TempDir dir;
        // Must come before the handler is built, since its first rollover time is worked out from
        // the clock at that moment.
        g_now = start;
        auto h = std::make_shared<tl::TimedRotatingFileHandler>(dir / "out.log", c.when, c.interval, 5);
        h->set_formatter(std::make_shared<tl::Formatter>("%(message)s"));
        EXPECT_EQ(utc_text(h->rollover_at()), c.rollover) << c.when;
        h->handle(tl::LogRecord{.message = "first"});
        // One millisecond early must not rotate, while the exact rollover time below must. The
        // record that triggers the move goes into the new file.
        g_now = h->rollover_at() - std::chrono::milliseconds(1);
        h->handle(tl::LogRecord{.message = "second"});
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.log"}) << c.when;
        g_now = h->rollover_at();
        h->handle(tl::LogRecord{.message = "third"});
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"out.log", c.backup})) << c.when;
        EXPECT_EQ(kvtest::read_file(dir / c.backup), "first\nsecond\n") << c.when;
        EXPECT_EQ(kvtest::read_file(dir / "out.log"), "third\n") << c.when;
        // The next rollover has to lie after the current time, or the following record would
        // rotate again.
        EXPECT_GT(h->rollover_at(), g_now) << c.when;
        h->close();
    }
}

TEST(TimedRotatingFileHandler, KeepsTheNewestBackupsAndNeverOverwritesOne) {
    FakeClockInUtc clock;
    kvtest::TempDir dir;
    auto& l = fresh_logger("timed");
    l.set_level(tl::DEBUG);
    g_now = utc(2024, 1, 3, 12);
    tarvik::add_timed_rotating_file_handler(l, dir / "out.log", tl::DEBUG, "%(message)s", "w0", 1, 2);
    // Unrelated files beside the log are never touched.
    kvtest::write_file(dir / "out.log.notes", "mine\n");
    // Carries a date suffix like a real backup, so it counts towards the limit of two and is
    // deleted as the oldest. The notes file has no such suffix and stays.
    kvtest::write_file(dir / "out.log.2023-12-25", "old week\n");
    // Each pass logs on a Wednesday and then jumps a week, past the next Monday. Week 0 ends up in
    // the backup of January 1, week 1 in January 8 and week 2 in January 15, the last moved by
    // "now". Keeping two leaves January 8 and 15.
    for (int week = 0; week < 3; ++week) {
        l.info("week " + std::to_string(week));
        g_now += std::chrono::hours(24 * 7);
    }
    l.info("now");
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"out.log", "out.log.2024-01-08", "out.log.2024-01-15", "out.log.notes"}));
    EXPECT_EQ(kvtest::read_file(dir / "out.log.2024-01-15"), "week 2\n");
    tarvik::remove_file_handlers(l);

    // A backup of the same period (left by an earlier run) is added to, not replaced.
    kvtest::TempDir dir2;
    g_now = utc(2024, 1, 3, 12);
    kvtest::write_file(dir2 / "out.log.2024-01-01", "earlier run\n");
    tl::TimedRotatingFileHandler h(dir2 / "out.log", "w0", 1, 0);
    h.set_formatter(std::make_shared<tl::Formatter>("%(message)s"));
    h.handle(tl::LogRecord{.message = "this run"});
    // Monday, one hour past the rollover. The period that ended began on January 1, so the backup
    // name is the one already on disk, and "this run" has to follow the older text.
    g_now = utc(2024, 1, 8, 1);
    h.handle(tl::LogRecord{.message = "next week"});
    EXPECT_EQ(kvtest::read_file(dir2 / "out.log.2024-01-01"), "earlier run\nthis run\n");
    h.close();
}

TEST(TimedRotatingFileHandler, RefusesBadPeriods) {
    kvtest::TempDir dir;
    // A weekly period needs exactly one digit from 0 to 6 after the w, so a missing digit, 7 and
    // 10 are refused, as are unknown or empty units. The interval must be at least 1.
    for (const auto& [when, interval] : std::vector<std::pair<std::string, int>>{
             {"x", 1}, {"w7", 1}, {"w", 1}, {"w10", 1}, {"", 1}, {"h", 0}, {"d", -2}}) {
        EXPECT_THROW(tl::TimedRotatingFileHandler(dir / "t.log", when, interval), tarvik::ValueError)
            << when << " " << interval;
    }
}

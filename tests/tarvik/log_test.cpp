/*
 * Checks the logging library by sending records through real loggers and handlers and comparing
 * the exact text that arrives in string streams or temporary files. A record passes its logger's
 * level, then each handler's level and template, and then goes up to the parent's handlers while
 * propagation is on. Later tests wrap throwing callables with log_exception, and others close
 * handlers or change levels while threads log. Loggers live in a registry shared by the whole
 * process, so the tests use distinct names and turn propagation off where a stray record would
 * matter.
 */
#include "tarvik/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log_exception.h"

namespace tl = tarvik::logging;

namespace {

// The creation time is fixed at 1234 ms after the library's start time, and the thread name is
// fixed too. Templates that print elapsed milliseconds therefore give exactly 1234, and expected
// lines can be written out in full.
tl::LogRecord record(std::string name, int level, std::string message) {
    tl::LogRecord r;
    r.name = std::move(name);
    r.level = level;
    r.message = std::move(message);
    r.created = tl::start_time() + std::chrono::milliseconds(1234);
    r.thread_name = "MainThread";
    return r;
}

// A fresh logger per test, so handlers never leak between cases.
tl::Logger& fresh_debug_logger(const std::string& base) {
    // Asking for a known name returns the existing logger with its old handlers, so the counter
    // makes each name new: base "level" may become "logtest.level1", and the next call ends in 2
    // whatever its base.
    static int n = 0;
    auto& l = tl::get_logger("logtest." + base + std::to_string(++n));
    l.set_level(tl::DEBUG);
    l.set_propagate(false);
    return l;
}

}  // namespace

TEST(LogFormats, LinesFollowTheirTemplates) {
    // This must be the same instant that record() uses, or the lines containing a full time would
    // not match.
    const std::string t = tl::Formatter::format_time(tl::start_time() + std::chrono::milliseconds(1234));
    struct Case {
        std::string_view tmpl;
        std::string name;
        int level;
        std::string expected;
    };
    // Columns pad short values but never cut long ones. In easy_read the name column is 12 wide
    // and followed by two spaces, so "korvane" gets 5 + 2 = 7 spaces, while the 19-character name
    // gets just the two.
    const std::vector<Case> cases = {
        {tarvik::log_formats.common, "korvane", tl::INFO, t + " - korvane - INFO - hello"},
        {tarvik::log_formats.level_first, "korvane", tl::WARNING, "WARNING - korvane - " + t + " - hello"},
        {tarvik::log_formats.threaded, "korvane", tl::INFO, "1234 MainThread : hello"},
        {tarvik::log_formats.easy_read, "korvane", tl::INFO, t + " - korvane       INFO     hello"},
        {tarvik::log_formats.easy_read, "korvane-core-longer", tl::CRITICAL, t + " - korvane-core-longer  CRITICAL hello"},
        {tarvik::log_formats.easy_thread, "korvane", tl::DEBUG, "    1234 MainThread : korvane      DEBUG     hello"},
        {tarvik::log_formats.detailed, "korvane", tl::ERROR, t + " :  1234 MainThread : korvane ERROR hello"},
    };
    for (const auto& c : cases) {
        tl::Formatter f{std::string(c.tmpl)};
        EXPECT_EQ(f.format(record(c.name, c.level, "hello")), c.expected) << c.tmpl;
    }
}

TEST(LogFormats, FieldWidthsPastTheLimitAreRefused) {
    // The constructor itself must throw, before any record is formatted. The second width is minus
    // 2 to the 32nd, which would become 0 if it were cut to 32 bits, and the third is one past the
    // largest width allowed.
    for (const char* bad : {"%(name)99999999999s", "%(name)-4294967296s", "%(message)1048577s"})
        EXPECT_THROW(tl::Formatter{bad}, tarvik::ValueError) << bad;
    // The limit itself is accepted. The template holds only the name, so "n" padded to the width
    // gives exactly 1048576 characters.
    EXPECT_EQ(tl::Formatter{"%(name)1048576s"}.format(record("n", tl::INFO, "m")).size(), 1048576u);
}

TEST(LogFormats, TimeHasMillisecondsAfterAComma) {
    const std::string t = tl::Formatter::format_time(std::chrono::system_clock::now());
    // The pattern has to match the whole string, so the fraction needs its leading zeros: 7 ms
    // must appear as ",007".
    EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3})"))) << t;
}

TEST(LogFormats, TableKeepsItsOrder) {
    std::vector<std::string> names;
    for (auto [name, tmpl] : tarvik::log_formats.items()) names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"common", "level_first", "threaded", "easy_read", "easy_thread",
                                               "detailed"}));
}

TEST(Loggers, RecordsPropagateToParentHandlers) {
    std::ostringstream parent_out, child_out;
    auto& parent = tl::get_logger("proptest");
    parent.set_level(tl::DEBUG);
    parent.set_propagate(false);
    parent.add_handler(tarvik::get_stream_handler(parent_out, tl::DEBUG, "%(name)s:%(message)s"));
    auto& child = tl::get_logger("proptest.child");
    child.add_handler(tarvik::get_stream_handler(child_out, tl::DEBUG, "%(message)s"));
    // The child was given no level of its own, yet its INFO record passes. The parent's handler
    // receives the same record, which still carries the child's name and not the parent's.
    child.info("x");
    EXPECT_EQ(child_out.str(), "x\n");
    EXPECT_EQ(parent_out.str(), "proptest.child:x\n");
    EXPECT_EQ(child.parent(), &parent);
}

TEST(Loggers, HandlerLevelFilters) {
    std::ostringstream out;
    auto& l = fresh_debug_logger("level");
    // The logger lets both records through at DEBUG, so it is the handler's own WARNING level that
    // drops the first one.
    l.add_handler(tarvik::get_stream_handler(out, tl::WARNING, "%(levelname)s"));
    l.info("no");
    l.error("yes");
    EXPECT_EQ(out.str(), "ERROR\n");
}

namespace {
// A handler whose output fails with something that is not a standard failure.
struct Throwing : tl::Handler {
protected:
    // An int is not derived from std::exception, so only a catch-all around the handler call can
    // stop it.
    void emit(const tl::LogRecord&, const std::string&) override { throw 42; }
};
}  // namespace

TEST(Loggers, AFailingHandlerNeverDisturbsTheCaller) {
    auto& l = fresh_debug_logger("throwing");
    std::ostringstream out;
    // The failing handler goes first on purpose: the second can only receive the record if the
    // loop over handlers carries on after the failure.
    l.add_handler(std::make_shared<Throwing>());
    l.add_handler(tarvik::get_stream_handler(out, tl::DEBUG, "%(message)s"));
    EXPECT_NO_THROW(l.error("still logged"));
    EXPECT_EQ(out.str(), "still logged\n");  // the handlers after it still get the record
}

namespace {
// Counts the pieces a stream is handed, as each becomes one write on an unbuffered console.
struct CountingBuffer : std::streambuf {
    int pieces = 0;
    std::string text;
    const std::string& str() const { return text; }

protected:
    // Returning n tells the stream that everything was taken; a smaller count would put it in a
    // failed state and stop later output.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        ++pieces;
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    // No put area is ever set up, so each character written singly lands here and counts as a
    // piece. Text assembled on the stream character by character would therefore show up in the
    // count.
    int_type overflow(int_type c) override {
        ++pieces;
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
};
}  // namespace

TEST(Loggers, RecordsLoggedTogetherLeaveInOneWrite) {
    CountingBuffer counted;
    std::ostream stream(&counted);
    kvtest::TempDir dir;
    auto& parent = fresh_debug_logger("batch");
    parent.add_handler(tarvik::get_file_handler(dir / "batch.log", tl::DEBUG, "%(levelname)s %(message)s"));
    // The dotted name is what makes this logger a child of the batch logger, so its records can
    // reach the parent's file handler.
    auto& child = tl::get_logger(parent.name() + ".child");
    child.set_propagate(true);
    child.add_handler(tarvik::get_stream_handler(stream, tl::INFO, "%(name)s: %(message)s"));

    const std::vector<std::string> lines = {"frame=1", "", "frame=2 ü", "two\nlines"};
    child.log_all(tl::INFO, lines);
    const std::string name = child.name();
    EXPECT_EQ(counted.str(), name + ": frame=1\n" + name + ": \n" + name + ": frame=2 ü\n" + name + ": two\nlines\n");
    // Four records, each with its own prefix and newline, must be joined before they reach the
    // stream. Writing them one at a time would give at least four pieces.
    EXPECT_EQ(counted.pieces, 1);
    // The parent's file handler got them too, flushed.
    EXPECT_EQ(kvtest::read_file(dir / "batch.log"), "INFO frame=1\nINFO \nINFO frame=2 ü\nINFO two\nlines\n");

    // Levels filter as for single records; nothing at all writes nothing.
    child.log_all(tl::DEBUG, std::vector<std::string>{"below the console's level"});
    child.log_all(tl::INFO, std::vector<std::string>{});
    EXPECT_EQ(counted.pieces, 1);
    // The DEBUG record is missing from the child's console but present here, because the parent's
    // file handler has its own, lower level.
    EXPECT_EQ(kvtest::read_file(dir / "batch.log"),
              "INFO frame=1\nINFO \nINFO frame=2 ü\nINFO two\nlines\nDEBUG below the console's level\n");
    // Removal also closes the log file, and it has to happen before the temporary directory goes
    // away at the end of the scope.
    tarvik::remove_file_handlers(parent);
}

TEST(Loggers, DefaultStreamIsStderrAsItWasAtLoad) {
    std::ostringstream replacement;
    // The handler is created while std::cerr points at another buffer. A handler that simply used
    // std::cerr's current buffer would pick up the replacement, and the check below would fail.
    auto* old = std::cerr.rdbuf(replacement.rdbuf());
    auto h = tarvik::get_stream_handler();
    // Restored before any assertion, since an early return would leave std::cerr pointing at a
    // destroyed local buffer.
    std::cerr.rdbuf(old);
    auto* sh = dynamic_cast<tl::StreamHandler*>(h.get());
    ASSERT_NE(sh, nullptr);
    EXPECT_NE(sh->stream().rdbuf(), replacement.rdbuf());
    EXPECT_EQ(h->level(), tl::INFO);
}

TEST(FileHandlers, AppendAndRemoval) {
    kvtest::TempDir dir;
    const auto path = dir / "a.log";
    kvtest::write_file(path, "old line\n");
    auto& l = fresh_debug_logger("file");
    std::ostringstream console1, console2;
    auto c1 = tarvik::get_stream_handler(console1, tl::DEBUG, "%(message)s");
    auto f = tarvik::get_file_handler(path, tl::DEBUG, "%(message)s");
    auto c2 = tarvik::get_stream_handler(console2, tl::DEBUG, "%(message)s");
    l.add_handler(c1);
    // The file handler sits between two consoles, so its removal has to keep the order of the
    // handlers on both sides.
    l.add_handler(f);
    l.add_handler(c2);
    l.info("new line");
    tarvik::remove_file_handlers(l);
    l.info("after");
    EXPECT_EQ(kvtest::read_file(path), "old line\nnew line\n");
    // The test still holds its own pointer to the handler, so it can see that removal closed it
    // and did not merely drop it from the list.
    EXPECT_TRUE(f->closed());
    auto handlers = l.handlers();
    ASSERT_EQ(handlers->size(), 2u);
    EXPECT_EQ((*handlers)[0], c1);
    EXPECT_EQ((*handlers)[1], c2);
    EXPECT_EQ(console2.str(), "new line\nafter\n");
    // No file handlers: nothing changes; closing twice does nothing.
    tarvik::remove_file_handlers(l);
    EXPECT_EQ(l.handlers()->size(), 2u);
    f->close();
}

TEST(FileHandlers, ARecordRacingTheCloseNeverReopensTheFile) {
    kvtest::TempDir dir;
    const auto rec = record("race", tl::INFO, "line");
    // Whether a write meets the close depends on timing, so the race is repeated many times with a
    // new handler each round.
    for (int round = 0; round < 200; ++round) {
        auto h = tarvik::get_file_handler(dir / "race.log", tl::DEBUG, "%(message)s");
        std::atomic<bool> closed{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 3; ++w)
            writers.emplace_back([&] {
                while (!closed) h->handle(rec);
                // One more record after the flag is seen, so every writer is certain to use the
                // handler at least once after it was closed.
                h->handle(rec);
            });
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        h->close();
        closed = true;
        // The writers use the handler and the flag by reference, and one may still be inside
        // handle(). Only after the joins is the check on the file final.
        for (auto& w : writers) w.join();
        ASSERT_FALSE(h->fileno()) << "round " << round;  // no file left open behind the close
    }
}

TEST(FileHandlers, ARecordIsWrittenWhole) {
    // A tool's output may carry a NUL byte; the record around it still reaches the file.
    kvtest::TempDir dir;
    auto h = tarvik::get_file_handler(dir / "nul.log", tl::DEBUG, "%(message)s");
    // The explicit length (6 + 1 + 5 = 12) is needed because a string built from the bare literal
    // would end at the NUL.
    h->handle(record("nul", tl::INFO, std::string("before\0after", 12)));
    h->close();
    EXPECT_EQ(kvtest::read_file(dir / "nul.log"), std::string("before\0after\n", 13));
}

TEST(FileHandlers, UnopenableFileFails) {
    kvtest::TempDir dir;
    // Missing directories are not created, and the failure comes when the handler is made, not at
    // the first record.
    EXPECT_THROW(tarvik::get_file_handler(dir / "missing/dir/x.log"), tarvik::FileNotFoundError);
}

// ---------------------------------------------------------------- log_exception

namespace {
struct Saver {
    int calls = 0;
    int save(int) {
        ++calls;
        throw std::runtime_error("disk full");
    }
};
}  // namespace

TEST(LogException, MessageFormsAndPassThrough) {
    auto& l = fresh_debug_logger("exc");
    std::ostringstream out;
    l.add_handler(tarvik::get_stream_handler(out, tl::DEBUG, "%(levelname)s %(message)s"));
    // With the traceback off, each failure gives just the message line. Suppression is not set, so
    // every wrapper must log and then throw the same kind of exception again.
    tarvik::LogExceptionOptions opts{.log = l, .show_traceback = false};

    auto no_args = tarvik::log_exception(opts, "run", [] { throw std::runtime_error("boom"); });
    EXPECT_THROW(no_args(), std::runtime_error);
    EXPECT_EQ(out.str(), "ERROR Exception in 'run': boom\n");

    out.str("");
    auto empty_text = tarvik::log_exception(opts, "quiet", [] { throw std::runtime_error(""); });
    EXPECT_THROW(empty_text(), std::runtime_error);
    EXPECT_EQ(out.str(), "ERROR Exception in 'quiet': \n");

    out.str("");
    auto with_args = tarvik::log_exception(opts, "save", [](const std::string&, int) -> int {
        throw std::runtime_error("disk full");
    });
    EXPECT_THROW(with_args(std::string("a.txt"), 3), std::runtime_error);
    EXPECT_EQ(out.str(), "ERROR Exception in 'save': disk full - args: ('a.txt', 3)\n");
    out.str("");
    // Text arguments are shown quoted and escaped. A single quote inside switches the outer quotes
    // to double ones, and the newline appears as a backslash and an n, so the entry stays on one
    // line.
    EXPECT_THROW(with_args(std::string("it's\n"), 3), std::runtime_error);
    EXPECT_EQ(out.str(), "ERROR Exception in 'save': disk full - args: (\"it's\\n\", 3)\n");

    out.str("");
    auto with_kwargs = tarvik::log_exception(opts, "load", [](int, int) { throw std::runtime_error("x"); });
    // The wrapped function receives the named value as a plain int; the name only moves it from
    // the args part of the message to the kwargs part.
    EXPECT_THROW(with_kwargs(1, tarvik::Named<int>{"retries", 2}), std::runtime_error);
    EXPECT_EQ(out.str(), "ERROR Exception in 'load': x - args: (1) - kwargs: {'retries': 2}\n");

    out.str("");
    // An argument the function takes by value is shown as the caller passed it, not as moved away.
    auto by_value = tarvik::log_exception(opts, "open", [](std::string path) -> int {
        throw std::runtime_error("no " + path);
    });
    EXPECT_THROW(by_value(std::string("b.txt")), std::runtime_error);
    EXPECT_EQ(out.str(), "ERROR Exception in 'open': no b.txt - args: ('b.txt')\n");

    out.str("");
    Saver s;
    auto method = tarvik::log_exception(opts, "save", [](Saver* self, int v) { return self->save(v); });
    EXPECT_THROW(method(&s, 1), std::runtime_error);
    // The object is shown by its address, which differs between runs, so only the text before it
    // is compared.
    EXPECT_TRUE(out.str().starts_with("ERROR Exception in 'save': disk full - args: (<object at ")) << out.str();
}

TEST(LogException, TracebackSuppressAndKinds) {
    auto& l = fresh_debug_logger("exc2");
    std::ostringstream out;
    l.add_handler(tarvik::get_stream_handler(out, tl::DEBUG, "%(message)s"));

    auto traced = tarvik::log_exception({.log = l}, "f", [] { throw std::runtime_error("bad"); });
    EXPECT_THROW(traced(), std::runtime_error);
    // The traceback is on by default and adds a line with the exception's type and text.
    EXPECT_EQ(out.str(), "Exception in 'f': bad\nstd::runtime_error: bad\n");

    out.str("");
    auto suppressed = tarvik::log_exception({.log = l, .show_traceback = false, .suppress = true}, "g",
                                            []() -> int { throw std::runtime_error("bad"); });
    // A suppressed failure still has to return something, and for an int result that is 0.
    EXPECT_EQ(suppressed(), 0);
    EXPECT_EQ(out.str(), "Exception in 'g': bad\n");

    out.str("");
    // A runtime_error is not a logic_error, so it passes through to the caller without being
    // logged.
    auto only_logic = tarvik::log_exception(
        {.log = l, .exceptions = tarvik::exception_kinds<std::logic_error>()}, "h",
        [] { throw std::runtime_error("other"); });
    EXPECT_THROW(only_logic(), std::runtime_error);
    EXPECT_EQ(out.str(), "");

    // Doubled braces stand for literal ones: "{{" gives "{", "{func}" gives "k" and "}}" gives
    // "}". The argument 5 is not added to a custom message that does not ask for it.
    auto custom = tarvik::log_exception({.log = l, .message = "{{{func}}} failed: {err}", .show_traceback = false},
                                        "k", [](int) { throw std::runtime_error("e"); });
    EXPECT_THROW(custom(5), std::runtime_error);
    EXPECT_EQ(out.str(), "{k} failed: e\n");

    auto fine = tarvik::log_exception({.log = l}, "ok", [](int a) { return a * 2; });
    EXPECT_EQ(fine(21), 42);
}

TEST(Loggers, LevelsAndParentsChangeWhileOtherThreadsLog) {
    // Levels and the tree are read by every record without a lock (a thread sanitizer
    // checks that); records above every level set meanwhile all arrive.
    auto& child = tl::get_logger("concurrent_levels.a.b");
    child.set_propagate(false);
    std::ostringstream out;
    auto h = tarvik::get_stream_handler(out, tl::DEBUG, "%(message)s");
    child.add_handler(h);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread writer([&] {
        while (!stop) {
            child.warning("w");
            // Counted only after the call returns. Once the writer is joined, the count equals the
            // number of calls made, so a lost record shows as a missing line.
            ++sent;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        h->set_level(i % 2 ? tl::DEBUG : tl::INFO);
        child.set_level(i % 2 ? tl::DEBUG : tl::NOTSET);
        // Creating the middle logger halfway through puts it between the child and its former
        // ancestor while the writer is logging, so the child's parent changes under load.
        if (i == 1000) tl::get_logger("concurrent_levels.a");
    }
    stop = true;
    // The string stream may only be read once the writer has finished with it.
    writer.join();
    const std::string lines = out.str();
    EXPECT_EQ(static_cast<int>(std::count(lines.begin(), lines.end(), '\n')), sent.load());
    EXPECT_EQ(child.parent(), &tl::get_logger("concurrent_levels.a"));
}

TEST(Registry, ParentsBecomeKnownAfterTheirChild) {
    tl::get_logger("regtest_parent.child");
    auto names = tl::registered_logger_names();
    auto it = std::find(names.begin(), names.end(), "regtest_parent.child");
    ASSERT_NE(it, names.end());
    ASSERT_NE(it + 1, names.end());
    // Only the child was asked for, but registering it also registers its parent, directly after
    // it in the list.
    EXPECT_EQ(*(it + 1), "regtest_parent");
}

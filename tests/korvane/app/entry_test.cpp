// The entry's pure parts: the Windows release check, the prompts, the GUI
// process's command line, the portable marker, the coloured console handler
// and the self-test runner.
#include "korvane/app/entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "korvane/logging/color_log.h"
#include "korvane/worker/conversion_worker.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::PromptAnswer;

namespace {

// A pseudo-terminal: `user` is the side a program reads as its terminal.
struct Pty {
    int master = -1, user = -1;
    Pty() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // When any step fails, user stays -1 and ok() turns false, so callers must check ok()
        // before using the descriptor. A master that did open is still closed by the destructor.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        user = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty() {
        if (user >= 0) ::close(user);
        if (master >= 0) ::close(master);
    }
    bool ok() const { return user >= 0; }
};

// Both ends of a pipe for the life of a test: fds[0] reads, fds[1] writes. It stands in for input
// or output that is no terminal.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};

// The expected text ends in a newline because these tests give the prompt an input that is no
// terminal; on a terminal, prompt leaves the line open.
const std::string warning_prompt =
    "You are an unsupported Windows version, and may not be able to run Korvane properly.\n"
    "Download Korvane 4.x versions for Windows 7/8 support [press enter to continue]\n";

}  // namespace

// The field between the first two dashes decides: "Windows-10-10.0.19041-SP0" gives "10", hence
// 10. Server names carry a year instead, and here 2012 maps to 0 while 2016 and 2022 map to 10.
// Release 0 alone does not mean failure, since 2012Server is readable with release 0; the error
// text tells the two apart.
TEST(WindowsRelease, ReadsTheSecondFieldOfTheDescription) {
    struct Case {
        std::string description;
        int release;
        bool readable;
    };
    const Case cases[] = {
        {"Windows-10-10.0.19041-SP0", 10, true},
        {"Windows-11-10.0.22631-SP0", 11, true},
        {"Windows-7-6.1.7601-SP1", 7, true},
        {"Windows-8.1-6.3.9600-SP0", 0, false},  // not a whole number
        {"Windows-2012Server-6.2.9200-SP0", 0, true},
        {"Windows-2012ServerR2-6.3.9600-SP0", 0, true},
        {"Windows-2016Server-10.0.14393-SP0", 10, true},
        {"Windows-2022SERVER-10.0.20348-SP0", 10, true},  // lower-cased first
        {"Windows-Server-10.0.14393", 0, false},          // no year before "server"
        {"Windows-10", 10, true},
        {"Windows", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        const auto r = korvane::windows_release(c.description);
        EXPECT_EQ(r.release, c.release) << c.description;
        EXPECT_EQ(r.error.empty(), c.readable) << c.description << ": " << r.error;
    }
}

// An unreadable description counts as an old release: "8.1" leaves release 0 with an error, so the
// error line is printed first and the same warning follows.
TEST(WindowsRelease, WarnsBeforeRelease10WithoutWaitingUnderCi) {
    struct Case {
        std::string description;
        bool warns;
        std::string first_line;  // printed before the prompt, when any
    };
    const Case cases[] = {
        {"Windows-10-10.0.19041-SP0", false, ""},
        {"Windows-2016Server-10.0.14393-SP0", false, ""},
        {"Windows-7-6.1.7601-SP1", true, ""},
        {"Windows-2012Server-6.2.9200-SP0", true, ""},
        {"Windows-8.1-6.3.9600-SP0", true,
         "COULD NOT DETERMINE WINDOWS VERSION FROM: Windows-8.1-6.3.9600-SP0 - not a whole number: '8.1'\n"},
    };
    Pipe input;  // standard input that is not a terminal: the prompt returns at once
    // Nothing is written to the pipe and its write end stays open, so a prompt that tried to read
    // would hang the test. One pipe can serve all the cases because none of them consumes input.
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(korvane::check_windows_release(c.description, input.fds[0], out), c.warns) << c.description;
        // A release that needs no warning must print nothing at all, not even an empty line.
        EXPECT_EQ(out.str(), c.warns ? c.first_line + warning_prompt : "") << c.description;
    }
}

TEST(Prompt, TheReportRequestNamesTheIssuePageOnlyWhenThereIsOne) {
    EXPECT_EQ(korvane::report_prompt("Please report this issue", "https://k.test/issues"),
              "Please report this issue on https://k.test/issues (press any key to exit)");
    EXPECT_EQ(korvane::report_prompt("Please report this issue", ""), "Please report this issue (press any key to exit)");
}

TEST(Prompt, ReturnsAtOnceWhenInputIsNoTerminal) {
    Pipe with_data;
    // One waiting line would satisfy a prompt that read its input, so the NoTerminal answer below
    // shows that the kind of input decides, not whether data is ready.
    ASSERT_EQ(::write(with_data.fds[1], "\n", 1), 1);
    const int closed_fd = [] {
        int fd = ::open("/dev/null", O_RDONLY);
        ::close(fd);
        return fd;
    }();
    int dev_null = ::open("/dev/null", O_RDONLY);
    for (int fd : {with_data.fds[0], dev_null, closed_fd}) {
        std::ostringstream out;
        EXPECT_EQ(korvane::prompt("Press enter", fd, out), PromptAnswer::NoTerminal) << fd;
        // The prompt closes its own line here, unlike on a terminal, where the test below expects
        // the bare text.
        EXPECT_EQ(out.str(), "Press enter\n");
    }
    ::close(dev_null);
    // The line stays unread for whoever reads the input next.
    char c = 0;
    // The write end is still open, so if the prompt had taken the byte this read would block
    // instead of returning 0.
    EXPECT_EQ(::read(with_data.fds[0], &c, 1), 1);
}

TEST(Prompt, OnATerminalWaitsForEnterOrAnInterrupt) {
    Pty pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
    {
        // The answer is typed from a second thread because prompt blocks the calling one until the
        // line arrives.
        std::thread user([&] {
            std::this_thread::sleep_for(100ms);
            // Bytes written to the master side arrive as keyboard input on the user side, and the
            // newline is what completes the line for the reader.
            ASSERT_EQ(::write(pty.master, "ok\n", 3), 3);
        });
        std::ostringstream out;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(korvane::prompt("Press enter", pty.user, out), PromptAnswer::Entered);
        // The clock starts after the thread is launched, so the measured wait can fall slightly
        // short of its 100 ms sleep; 10 ms of slack allows for that. A prompt that returned
        // without waiting would fail here.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
        EXPECT_EQ(out.str(), "Press enter");
        user.join();
    }
    {
        // The same pseudo-terminal is used again with nothing typed, so the interrupt is the one
        // thing that can end this wait. It also relies on the first prompt having consumed its
        // whole line.
        std::thread interrupt([] {
            std::this_thread::sleep_for(100ms);
            korvane::notify_console_interrupt();
        });
        std::ostringstream out;
        EXPECT_EQ(korvane::prompt("Press enter", pty.user, out), PromptAnswer::Interrupted);
        interrupt.join();
        // The Windows warning passes an interrupt on, so the start routine can drop it.
        EXPECT_THROW(korvane::check_windows_release("Windows-7-6.1", pty.user, out), korvane::ConsoleInterrupt);
        // The interrupt stays pending after prompt reports it, which is why the call above throws
        // without a second notify. Left set, it would carry over into later tests of the same
        // process.
        korvane::clear_console_interrupt();
    }
}

TEST(GuiHandoff, CarriesQueuesFlagAndQtArgumentsOnTheCommandLine) {
    korvane::GuiHandoff h;
    // A queue is three numbers that travel as one comma-joined argument, so {3, 4, 5} becomes
    // "3,4,5".
    h.worker_queue = {3, 4, 5};
    h.status_queue = {7, 8, 9};
    h.log_queue = {11, 12, 13};
    h.portable_mode = true;
    // Arguments for Qt that look like the handoff's own stay Qt's.
    h.qt_arguments = {"-style", "fusion", "--portable", "--", "--log-queue"};
    // The order matters: the handoff's own options come first, then "--", then the Qt arguments
    // untouched.
    const auto args = h.to_arguments();
    EXPECT_EQ(args, (std::vector<std::string>{"--worker-queue", "3,4,5", "--status-queue", "7,8,9",
                                              "--log-queue", "11,12,13", "--portable", "--", "-style", "fusion",
                                              "--portable", "--", "--log-queue"}));
    // Parsing stops at the first "--". The later "--portable", "--" and "--log-queue" therefore
    // come back as Qt arguments and are not read as options.
    const auto back = korvane::GuiHandoff::from_arguments(args);
    EXPECT_EQ(back.worker_queue.all(), h.worker_queue.all());
    EXPECT_EQ(back.status_queue.all(), h.status_queue.all());
    EXPECT_EQ(back.log_queue.all(), h.log_queue.all());
    EXPECT_TRUE(back.portable_mode);
    EXPECT_EQ(back.qt_arguments, h.qt_arguments);

    // Without the flag and without Qt arguments the command line ends in a bare "--", which must
    // read back as false and an empty list.
    h.portable_mode = false;
    h.qt_arguments.clear();
    const auto plain = korvane::GuiHandoff::from_arguments(h.to_arguments());
    EXPECT_FALSE(plain.portable_mode);
    EXPECT_TRUE(plain.qt_arguments.empty());
}

// A refused start hands over only what its window tells, in place of the queues.
TEST(GuiHandoff, ARefusedStartCarriesWhyInPlaceOfTheQueues) {
    // The reason holds spaces and a colon, yet it stays a single argument, so it needs no quoting
    // to survive the round trip.
    const std::string reason = "could not open /data/Korvane/korvane.lock: Permission denied";
    korvane::GuiHandoff window{.window_open = 1234};
    korvane::GuiHandoff held{.still_running = 4321, .qt_arguments = {"-style", "fusion"}};
    korvane::GuiHandoff failed{.lock_failure = reason, .portable_mode = true};
    // The closing "--" is written even when no Qt arguments follow; the parser refuses a command
    // line that lacks it.
    EXPECT_EQ(window.to_arguments(), (std::vector<std::string>{"--window-open", "1234", "--"}));
    EXPECT_EQ(held.to_arguments(), (std::vector<std::string>{"--still-running", "4321", "--", "-style", "fusion"}));
    EXPECT_EQ(failed.to_arguments(), (std::vector<std::string>{"--lock-failure", reason, "--portable", "--"}));
    const auto window_back = korvane::GuiHandoff::from_arguments(window.to_arguments());
    EXPECT_EQ(window_back.window_open, 1234);
    // A reason that was not given comes back as nullopt rather than 0 or an empty text, so the
    // receiver can tell which refusal it got by which field is set.
    EXPECT_EQ(window_back.still_running, std::nullopt);
    const auto held_back = korvane::GuiHandoff::from_arguments(held.to_arguments());
    EXPECT_EQ(held_back.still_running, 4321);
    EXPECT_EQ(held_back.window_open, std::nullopt);
    EXPECT_EQ(held_back.lock_failure, std::nullopt);
    EXPECT_EQ(held_back.qt_arguments, held.qt_arguments);
    const auto failed_back = korvane::GuiHandoff::from_arguments(failed.to_arguments());
    EXPECT_EQ(failed_back.lock_failure, reason);
    EXPECT_EQ(failed_back.still_running, std::nullopt);
    EXPECT_TRUE(failed_back.portable_mode);
}

TEST(GuiHandoff, RefusesAnyOtherCommandLine) {
    // The refused forms include a missing "--", a queue with two numbers, a negative number, an
    // unknown option and an option without its value. In {"--still-running", "--"} the separator
    // stands where the number belongs, and "12x" must fail as a whole rather than be read as 12.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--"},
        {"-style", "fusion"},
        {"--worker-queue", "3,4,5", "--status-queue", "7,8,9", "--"},  // no log queue
        {"--worker-queue", "3,4,5", "--status-queue", "7,8,9", "--log-queue"},
        {"--worker-queue", "3,4", "--status-queue", "7,8,9", "--log-queue", "11,12,13", "--"},
        {"--worker-queue", "3,4,-1", "--status-queue", "7,8,9", "--log-queue", "11,12,13", "--"},
        {"--worker-queue", "3,4,5", "--status-queue", "7,8,9", "--log-queue", "11,12,13", "--verbose"},
        {"--still-running", "--"},
        {"--still-running", "12x", "--"},
        {"--still-running", "-1", "--"},
        {"--window-open", "--"},
        {"--window-open", "x1", "--"},
        {"--lock-failure"},
    };
    for (const auto& args : cases) {
        // The arguments are joined only to name the failing case in the message.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_THROW(korvane::GuiHandoff::from_arguments(args), tarvik::ValueError) << shown;
    }
}

// The platform is a parameter, so the ".exe" ending can be checked on any host.
TEST(GuiProgram, LiesBesideTheCore) {
    EXPECT_EQ(korvane::gui_program("/opt/korvane", tarvik::Platform::Linux), fs::path("/opt/korvane/korvane-gui"));
    EXPECT_EQ(korvane::gui_program("/opt/korvane", tarvik::Platform::MacOS), fs::path("/opt/korvane/korvane-gui"));
    EXPECT_EQ(korvane::gui_program("C:/Korvane", tarvik::Platform::Windows), fs::path("C:/Korvane/korvane-gui.exe"));
}

TEST(PortableBuild, IsMarkedBesideTheProgram) {
#if defined(KORVANE_PORTABLE)
    // With KORVANE_PORTABLE defined the answer does not depend on the directory, so the unmarked
    // case could not hold.
    GTEST_SKIP() << "this build is portable whatever lies beside it";
#else
    kvtest::TempDir dir;
    EXPECT_FALSE(korvane::portable_build(dir.path()));
    // An empty file is enough: the presence of portable.txt counts, not its content.
    kvtest::write_file(dir / "portable.txt", "");
    EXPECT_TRUE(korvane::portable_build(dir.path()));
#endif
}

TEST(ColorStreamHandler, PaintsEachLevelOnlyOnATerminal) {
    namespace lg = tarvik::logging;
    struct Case {
        int level;
        // The colour code opens before the level name and the reset comes before the newline, so
        // the colour does not run on into the next line. INFO carries no codes even when colour is
        // forced.
        std::string painted;
    };
    const Case cases[] = {
        {lg::DEBUG, "\x1b[32mDEBUG m\x1b[0m\n"},    {lg::INFO, "INFO m\n"},
        {lg::WARNING, "\x1b[33mWARNING m\x1b[0m\n"}, {lg::ERROR, "\x1b[31mERROR m\x1b[0m\n"},
        {lg::CRITICAL, "\x1b[1;31mCRITICAL m\x1b[0m\n"},
    };
    const auto format = std::make_shared<const lg::Formatter>("%(levelname)s %(message)s");
    for (const auto& c : cases) {
        std::ostringstream forced, plain;
        // The second argument forces colour on; without it the handler decides from the stream.
        korvane::ColorStreamHandler colored(forced, true);
        korvane::ColorStreamHandler by_stream(plain);  // a string stream is no terminal
        EXPECT_FALSE(by_stream.colored());
        // Both handlers get the same format and record, so any difference in output comes from the
        // colouring alone.
        for (auto* h : {&colored, &by_stream}) {
            h->set_formatter(format);
            h->handle({.name = "x", .level = c.level, .message = "m"});
        }
        EXPECT_EQ(forced.str(), c.painted) << c.level;
        EXPECT_EQ(plain.str(), lg::level_name(c.level) + " m\n");
    }

    Pty pty;
    Pipe pipe;
    // Without a pseudo-terminal just this check is left out; the negative checks below still run.
    if (pty.ok()) {
        EXPECT_TRUE(korvane::is_terminal(pty.user));
    }
    EXPECT_FALSE(korvane::is_terminal(pipe.fds[1]));
    // No descriptor at all counts as no terminal.
    EXPECT_FALSE(korvane::is_terminal(std::nullopt));
}

TEST(ColorStreamHandler, ReplacesTheConsoleHandlerOfTheSameStream) {
    namespace lg = tarvik::logging;
    auto& log = lg::get_logger("entry-test.colour");
    // The logger must pass DEBUG itself, or the record below would be dropped before it reached a
    // handler.
    log.set_level(lg::DEBUG);
    // Keeps the test's records away from the handlers of parent loggers.
    log.set_propagate(false);
    std::ostringstream console, other;
    auto null = std::make_shared<lg::NullHandler>();
    // The console handler starts at INFO with its own format, so the test can tell which level and
    // which format survive the replacement. The null handler beside it must be left alone.
    log.set_handlers({tarvik::get_stream_handler(console, lg::INFO, "%(levelname)s %(message)s"), null});

    auto colored = korvane::install_color_logging(log, lg::DEBUG, console);
    ASSERT_EQ(log.handlers()->size(), 2u);
    EXPECT_EQ((*log.handlers())[0], colored);  // in the old one's place, with its format
    EXPECT_EQ((*log.handlers())[1], null);
    // The old handler's INFO level would have dropped this record, so its line shows that the new
    // DEBUG level applies.
    log.debug("once");
    EXPECT_EQ(console.str(), "DEBUG once\n");

    // No console handler on that stream: one is added.
    auto added = korvane::install_color_logging(log, lg::WARNING, other);
    EXPECT_EQ(log.handlers()->size(), 3u);
    EXPECT_EQ(log.handlers()->back(), added);
    // This record passes the level of both coloured handlers. Had the old console handler stayed
    // in the list, console would show the line twice.
    log.warning("both");
    EXPECT_EQ(console.str(), "DEBUG once\nWARNING both\n");
    // With no earlier handler to take a format from, the added one uses its own, seen in the two
    // spaces after the level. Only that fragment is compared, not the rest of the line.
    EXPECT_NE(other.str().find("WARNING  both"), std::string::npos) << other.str();
    // The logger is fetched by name and outlives the test, while its handlers write to the local
    // string streams; dropping them here keeps later records from reaching destroyed streams.
    log.set_handlers({});
}

TEST(SelfTest, StopsAtTheFirstFailingComponent) {
    std::vector<std::string> ran;
    // The step's name and outcome are captured by value because the step runs after this helper
    // has returned; ran is shared by reference to record the order.
    auto step = [&](std::string name, bool fails) {
        return korvane::SelfTestStep{name, [&ran, name, fails] {
                                         ran.push_back(name);
                                         if (fails) throw tarvik::FileNotFoundError("no table for " + name);
                                     }};
    };
    std::ostringstream out;
    EXPECT_EQ(korvane::run_self_test({step("a", false), step("b", false)}, out), 0);
    EXPECT_EQ(out.str(), "Success\n");

    ran.clear();
    out.str("");
    // Step b throws, so its message is printed after "Error: ", the result is 1 and c is not run.
    // No "Success" line may appear.
    EXPECT_EQ(korvane::run_self_test({step("a", false), step("b", true), step("c", false)}, out), 1);
    EXPECT_EQ(out.str(), "Error: no table for b\n");
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));

    // An interrupt ends the test as an interrupt, not as a result.
    korvane::notify_console_interrupt();
    out.str("");
    EXPECT_THROW(korvane::run_self_test({step("a", false)}, out), korvane::ConsoleInterrupt);
    // The pending interrupt is shared by the whole process, so it must be cleared before another
    // test can meet it.
    korvane::clear_console_interrupt();
    EXPECT_EQ(out.str(), "");
}

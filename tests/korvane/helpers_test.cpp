/*
 * Runs the shared helper functions against tables of inputs and expected results, from time texts
 * and durations to paths, switches read from the environment, style strings, list clearing and the
 * sleep setting. Where a helper reports trouble through the log, the test puts a capture object
 * around the call and compares the collected text as well as the return value. Platform rules are
 * reached by passing the platform in, and the Windows sleep call by passing in a replacement
 * function, so those branches run on whatever system builds the tests. The data folder checks look
 * at real files and depend on where the test program is started.
 */
#include "korvane/helpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "korvane/paths.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;
namespace tl = tarvik::logging;
using namespace std::chrono_literals;

namespace {

// Collects what the "korvane" log receives during a test.
class LogCapture {
public:
    // The logger is held by reference and outlives the capture, so its level is remembered here
    // before set_level changes it.
    LogCapture() : logger_(tl::get_logger("korvane")), old_level_(logger_.level()) {
        handler_ = std::make_shared<tl::StreamHandler>(out_);
        // Level and message alone go into the text, so an expected line such as "INFO|bad micro
        // value" needs no time or logger name.
        handler_->set_formatter(std::make_shared<tl::Formatter>("%(levelname)s|%(message)s"));
        logger_.add_handler(handler_);
        // The sleep messages are logged at DEBUG and would be filtered out at a higher level.
        logger_.set_level(tl::DEBUG);
    }
    // The handler writes into out_, which dies with this object, so it has to leave the logger
    // first. Putting the level back keeps one test from changing what later ones log.
    ~LogCapture() {
        logger_.remove_handler(handler_);
        logger_.set_level(old_level_);
    }
    std::string text() const { return out_.str(); }

private:
    // Members are initialised in the order they are declared, and old_level_ is read through
    // logger_, so this one must stay ahead of it.
    tl::Logger& logger_;
    int old_level_;
    std::ostringstream out_;
    std::shared_ptr<tl::Handler> handler_;
};

}  // namespace

TEST(TimeToNumber, ReadsTimeTexts) {
    struct Case {
        std::string text;
        double seconds;
        std::string log;  // expected log line, empty for none
    };
    // Pieces are weighed from the right: 1:01:01 is 3600 + 60 + 1 = 3661. A bad piece also costs
    // what stood before it, so 1:x:05 gives 5 and not 3605, while a bad fraction makes the whole
    // result 0. The empty text is reported as one bad, empty piece.
    const std::vector<Case> cases = {
        {"90", 90, ""},
        {"90.5", 90.5, ""},
        {"2:03", 123, ""},
        {"1:01:01", 3661, ""},
        {"1:00:00:00", 216000, ""},  // each further piece weighs 60 times more
        {"0:01.05", 1.05, ""},       // five hundredths, not five tenths
        {"0:00.5", 0.5, ""},
        {"1:30.", 90, ""},
        {"1:30...", 90, ""},
        {"1.2.3", 1, ""},  // two points: no fraction
        {"1:x:05", 5, "INFO|Not a valid int for time conversion: x\n"},
        {"x:05", 5, "INFO|Not a valid int for time conversion: x\n"},
        {"1:00.5a", 0, "INFO|bad micro value\n"},
        {"", 0, "INFO|Not a valid int for time conversion: \n"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps a line logged by one text out of the comparison for
        // the next.
        LogCapture log;
        EXPECT_DOUBLE_EQ(korvane::time_to_number(c.text), c.seconds) << c.text;
        EXPECT_EQ(log.text(), c.log) << c.text;
    }
}

TEST(TimedeltaToStr, ShowsHoursMinutesSecondsAndDays) {
    using std::chrono::duration;
    struct Case {
        std::chrono::microseconds d;
        std::string text;
    };
    // Fractions are cut and not rounded, so 59999 ms stays at 59 seconds. A negative duration
    // counts days downwards and leaves a positive rest: -1 s is -1 day plus 86399 s, shown as
    // 23:59:59. Exactly -2 days has no rest and shows 0:00:00.
    const std::vector<Case> cases = {
        {1h + 2min + 3900ms, "1:02:03"},
        {0s, "0:00:00"},
        {30s, "0:00:30"},
        {59999ms, "0:00:59"},
        {23h + 59min + 59s, "23:59:59"},
        {24h + 1s, "1 day, 0:00:01"},
        {std::chrono::days(2) + 3h, "2 days, 3:00:00"},
        {-1s, "-1 day, 23:59:59"},
        {-std::chrono::days(2), "-2 days, 0:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::timedelta_to_str(c.d), c.text) << c.d.count();

    // Other duration types, and a fraction held in a floating duration.
    EXPECT_EQ(korvane::timedelta_to_str(duration<double>(3.9)), "0:00:03");
    EXPECT_EQ(korvane::timedelta_to_str(std::chrono::hours(25)), "1 day, 1:00:00");
}

TEST(TimedeltaToStr, AnythingButADurationIsNotAvailable) {
    {
        // The value arrives inside a std::any, so a wrong type shows up at run time: the answer is
        // N/A and the warning names the type that was held.
        LogCapture log;
        EXPECT_EQ(korvane::timedelta_to_str(std::any(5.0)), "N/A");
        EXPECT_EQ(log.text(), "WARNING|Wanted timedelta found but found double\n");
    }
    {
        LogCapture log;
        EXPECT_EQ(korvane::timedelta_to_str(std::any()), "N/A");
        // Just the start of the message is compared, as the name printed for an empty std::any is
        // left open here.
        EXPECT_NE(log.text().find("WARNING|Wanted timedelta found but found "), std::string::npos);
    }
    // Durations inside a std::any, whole or floating, go through the same formatting, with 7.5 s
    // cut to 7, and must log nothing.
    LogCapture log;
    EXPECT_EQ(korvane::timedelta_to_str(std::any(std::chrono::seconds(61))), "0:01:01");
    EXPECT_EQ(korvane::timedelta_to_str(std::any(std::chrono::duration<double>(7.5))), "0:00:07");
    EXPECT_EQ(log.text(), "");
}

TEST(PathHelpers, CleanFileStringTrimsBlanksThenQuotes) {
    // The order of trimming shows in the first case: the quotes can be reached once the outer
    // blanks are gone. Both kinds of quote are taken off, even when one pair sits inside the
    // other.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \"/videos/a b.mkv\"  ", "/videos/a b.mkv"},
        {"'C:\\My Videos\\a.mkv'", "C:\\My Videos\\a.mkv"},
        {" \t/tmp/x.mkv\n", "/tmp/x.mkv"},
        {"\"'/tmp/x.mkv'\"", "/tmp/x.mkv"},
        {"/a \"b\"/c", "/a \"b\"/c"},  // quotes inside stay
        {"/plain", "/plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(korvane::clean_file_string(in), out) << in;
}

TEST(PathHelpers, QuotedPathEscapesForFilterArguments) {
    // Read without the C++ escapes, a colon gains one backslash and a backslash is doubled. An
    // apostrophe turns into an apostrophe, three backslashes and two more apostrophes. Line breaks
    // vanish even from the middle of a name, while ordinary blanks go at the ends alone.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Users\\me\\sub.srt", "C\\:\\\\Users\\\\me\\\\sub.srt"},
        {"/tmp/it's.srt", "/tmp/it'\\\\\\''s.srt"},
        {"  /tmp/a.srt \n", "/tmp/a.srt"},
        {"/tmp/a\r\nb.srt", "/tmp/ab.srt"},
        {"/a b/sub.srt", "/a b/sub.srt"},  // a blank among the first characters is part of the name
        {"D:\\a:b", "D\\:\\\\a\\:b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(korvane::quoted_path(in), out) << in;
}

TEST(Sanitize, FollowsThePlatformRules) {
    using tarvik::Platform;
    // The colon after the drive letter survives, while the one inside the file name is dropped
    // together with the other characters Windows forbids.
    EXPECT_EQ(korvane::sanitize("C:\\out\\a<b>:c?.mkv", Platform::Windows), "C:\\out\\abc.mkv");
    // CON is a reserved device name on Windows even with an ending, so the name is changed by an
    // underscore after the whole of it.
    EXPECT_EQ(korvane::sanitize("C:\\out\\con.mkv", Platform::Windows), "C:\\out\\con.mkv_");
    EXPECT_EQ(korvane::sanitize("C:\\out\\name. ", Platform::Windows), "C:\\out\\name");
    // On Linux these same characters are legal in a name and must come through unchanged.
    EXPECT_EQ(korvane::sanitize("/out/a<b>:c?.mkv", Platform::Linux), "/out/a<b>:c?.mkv");
    EXPECT_EQ(korvane::sanitize("/out/a\tb.mkv", Platform::MacOS), "/out/ab.mkv");
}

TEST(Environment, GetBoolEnvAcceptsTheTrueWords) {
    // Case does not matter, but the word must match as a whole: "y" is not on the list, and " 1"
    // fails because blanks are not trimmed. An unset variable and an empty one both read as false.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"1", true},  {"on", true},  {"YES", true},   {"True", true}, {"t", true}, {std::nullopt, false},
        {"", false},  {"0", false},  {"false", false}, {"y", false},  {" 1", false},
    };
    for (const auto& [value, expected] : cases) {
        // The variable is scoped to one pass of the loop, so the unset case cannot see a value
        // left by the case before it.
        kvtest::ScopedEnv env("KV_TEST_SWITCH", value);
        EXPECT_EQ(korvane::get_bool_env("KV_TEST_SWITCH"), expected) << value.value_or("(unset)");
    }
}

TEST(Environment, FileDateIsNineteenCharactersWithoutColons) {
    const auto d = korvane::file_date();
    // The length is 4 + 5 * 3 = 19: a year, then five two-digit fields with a separator before
    // each. Dots stand between the time fields because Windows does not allow colons in file
    // names.
    EXPECT_TRUE(std::regex_match(d, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}\.\d{2}\.\d{2})"))) << d;
}

TEST(Styles, LinkAndTextColourFollowTheTheme) {
    EXPECT_EQ(korvane::link("https://example.org/a", "docs", "dark"),
              "<a href=\"https://example.org/a\" style=\"color: #afccd5\" >docs</a>");
    EXPECT_EQ(korvane::link("https://example.org/a", "docs", "light"),
              "<a href=\"https://example.org/a\" style=\"color: black\" >docs</a>");
    // Theme names are compared without regard to case, and a name that is neither dark nor rezu,
    // even an empty one, falls back to black links.
    for (const auto* theme : {"dark", "DARK", "rezu", "Rezu"})
        EXPECT_NE(korvane::link("u", "t", theme).find("color: #afccd5"), std::string::npos) << theme;
    for (const auto* theme : {"light", "system", ""})
        EXPECT_NE(korvane::link("u", "t", theme).find("color: black"), std::string::npos) << theme;
    // A quote in the address cannot end the attribute.
    EXPECT_EQ(korvane::link("https://x.org/?a=1&b=\"2\"", "t", "light"),
              "<a href=\"https://x.org/?a=1&amp;b=&quot;2&quot;\" style=\"color: black\" >t</a>");

    // The rezu theme differs from dark here: its links take the pale colour, yet its text is
    // black.
    const std::vector<std::pair<std::string, std::string>> colours = {
        {"dark", "255, 255, 255"}, {"Dark", "255, 255, 255"}, {"rezu", "0, 0, 0"},
        {"light", "0, 0, 0"},      {"system", "0, 0, 0"},
    };
    for (const auto& [theme, colour] : colours) EXPECT_EQ(korvane::get_text_color(theme), colour) << theme;
}

TEST(Styles, GroupBoxStyleFillsItsFields) {
    EXPECT_EQ(korvane::group_box_style(),
              "QGroupBox{padding-top: -10px; padding-bottom: 5px; margin-bottom: 0; margin-top: 5px; border: none; "
              "border-bottom: 1px solid #bab9b8; border-radius: 0; }");
    // Third comes the top margin and fourth the bottom one, but the style text prints the bottom
    // margin first. Distinct values from 1px to 4px make a swap visible.
    EXPECT_EQ(korvane::group_box_style("1px", "2px", "3px", "4px", "none"),
              "QGroupBox{padding-top: 1px; padding-bottom: 2px; margin-bottom: 4px; margin-top: 3px; border: none; "
              "border-bottom: none; border-radius: 0; }");
}

namespace {

// Closing writes the id into a list owned by the test, so the order can still be read after the
// rows themselves are gone.
struct Row {
    int id;
    std::vector<int>* closed;
    void close() { closed->push_back(id); }
};

}  // namespace

TEST(ClearList, EmptiesFromTheLastAndClosesOnRequest) {
    std::vector<int> closed;
    std::vector<Row> rows = {{1, &closed}, {2, &closed}, {3, &closed}};
    korvane::clear_list(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(closed.empty());

    // A second container type, this time with closing asked for: ids 1, 2, 3 must be recorded as
    // 3, 2, 1, which shows that removal starts at the back.
    std::deque<Row> more = {{1, &closed}, {2, &closed}, {3, &closed}};
    korvane::clear_list(more, true);
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(closed, (std::vector<int>{3, 2, 1}));

    // Items held by pointer, as widget rows are.
    closed.clear();
    std::vector<std::unique_ptr<Row>> owned;
    owned.push_back(std::make_unique<Row>(Row{7, &closed}));
    // A null pointer among the items has to be removed without a close call, so the record holds
    // just 8 and 7.
    owned.push_back(nullptr);
    owned.push_back(std::make_unique<Row>(Row{8, &closed}));
    korvane::clear_list(owned, true);
    EXPECT_TRUE(owned.empty());
    EXPECT_EQ(closed, (std::vector<int>{8, 7}));

    // An int has no close(), so this call must compile as well as run: the closing step has to
    // drop out for such item types.
    std::vector<int> plain = {1, 2};
    korvane::clear_list(plain, true);  // nothing to close
    EXPECT_TRUE(plain.empty());
}

namespace {

// The replacement calls are free functions that can carry no state of their own, so the flags are
// gathered here and the test clears the list before using it.
std::vector<std::uint32_t> calls;
void record_state(std::uint32_t flags) { calls.push_back(flags); }
// Throws as a failing system call would, to drive the error branch.
void refuse_state(std::uint32_t) { throw tarvik::OSError("SetThreadExecutionState failed", 5); }

}  // namespace

TEST(KeepAwake, AsksWindowsAndDoesNothingElsewhere) {
    calls.clear();
    {
        LogCapture log;
        korvane::prevent_sleep_mode(tarvik::Platform::Windows, record_state);
        korvane::allow_sleep_mode(tarvik::Platform::Windows, record_state);
        // The two values share the top bit, 2147483648. Preventing sleep also sets the lowest bit,
        // and allowing it again sends the top bit alone.
        EXPECT_EQ(calls, (std::vector<std::uint32_t>{2147483649u, 2147483648u}));
        EXPECT_EQ(log.text(),
                  "DEBUG|System has been asked to not sleep\n"
                  "DEBUG|System has been allowed to enter sleep mode again\n");
    }
    calls.clear();
    LogCapture log;
    for (auto p : {tarvik::Platform::Linux, tarvik::Platform::MacOS}) {
        korvane::prevent_sleep_mode(p, record_state);
        korvane::allow_sleep_mode(p, record_state);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.text(), "");
    // The real call outside Windows is a no-op as well.
    korvane::prevent_sleep_mode();
    korvane::allow_sleep_mode();
}

TEST(KeepAwake, FailuresAreLoggedWithTheirTrace) {
    LogCapture log;
    // The exception must be caught inside the helper, since one that escaped would end the test
    // here. The second call then checks the other direction by itself.
    korvane::prevent_sleep_mode(tarvik::Platform::Windows, refuse_state);
    korvane::allow_sleep_mode(tarvik::Platform::Windows, refuse_state);
    const auto text = log.text();
    EXPECT_NE(text.find("ERROR|Could not prevent system from possibly going to sleep during conversion"),
              std::string::npos);
    EXPECT_NE(text.find("ERROR|Could not allow system to resume sleep mode"), std::string::npos);
    // This text comes from the thrown exception, so finding it shows that the log entry carries
    // the cause and not just the fixed message.
    EXPECT_NE(text.find("SetThreadExecutionState failed"), std::string::npos) << text;
}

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
    // Asks whether both paths lead to the same folder instead of comparing their text, because one
    // may reach it through a link.
    EXPECT_TRUE(fs::equivalent(package / "data", data));
    EXPECT_EQ(korvane::local_changes_file(), package.parent_path() / "CHANGES");
}

TEST(DataLocations, ABuildTreeIsNotAPackagedBuild) {
    // The build folder only links the sources' data folder.
    EXPECT_FALSE(korvane::packaged());
    // Outside a packaged build the base is the folder the program was started in, so this compares
    // with the current folder and not with a fixed path.
    EXPECT_EQ(korvane::base_path(), fs::current_path());
}

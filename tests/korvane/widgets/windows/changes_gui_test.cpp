/*
 * Follows a change log from the file on disk to the label that shows it: the first existing
 * candidate is chosen, issue numbers become links, and the Markdown is rendered as HTML. The link
 * cases work on plain strings, while the window cases first make sure that a Qt application
 * exists, since no widget can be built without one. The window reads its file once, in the
 * constructor, and throws there if no candidate exists.
 */
#include "korvane/widgets/windows/changes.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <regex>

#include "korvane/app/entry.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "tarvik/errors.h"

namespace fs = std::filesystem;
using korvane::Changes;

namespace {

// Has no slash at its end; the linking code puts one between the page and the number.
constexpr std::string_view page = "https://issues.test/p";

// The expected link, compared character by character, so the blank before the closing bracket
// counts. Black belongs to the light theme, and the dark one needs its colour passed in.
std::string anchor(const std::string& number, std::string_view color = "black") {
    return "<a href=\"https://issues.test/p/" + number + "\" style=\"color: " + std::string(color) + "\" >#" + number +
           "</a>";
}

std::string label_text(const Changes& window) { return window.label->text().toStdString(); }

}  // namespace

TEST(ChangeLogLinks, IssueNumbersBetweenWhiteSpaceBecomeLinks) {
    struct Case {
        std::string text;
        std::string linked;
    };
    // A number is linked when white space stands on both sides of it, so the start of the text,
    // the end and a comma all prevent it. In "a #1 #2 b" the match " #1 " uses up the blank that
    // "#2" would need in front; with two blanks the second one is still free, and both are linked.
    const std::vector<Case> cases = {
        {"- fixed crop #123 when", "- fixed crop " + anchor("123") + " when"},
        {"#12 at the very start", "#12 at the very start"},
        {"followed by a comma #12, or a stop #13.", "followed by a comma #12, or a stop #13."},
        {"at the very end #7", "at the very end #7"},
        // A run's trailing blank cannot start the next run.
        {"a #1 #2 b", "a " + anchor("1") + " #2 b"},
        {"a #1  #2 b", "a " + anchor("1") + "  " + anchor("2") + " b"},
        // The white space stays as it was, so a line end keeps the list apart.
        {"- one #4\n- two", "- one " + anchor("4") + "\n- two"},
        {"x\t#5\r\ny", "x\t" + anchor("5") + "\r\ny"},
        {"no digits # here, #x or #12a3 ", "no digits # here, #x or #12a3 "},
        {"## A heading", "## A heading"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::link_issue_numbers(c.text, page, "light"), c.linked) << c.text;
        // A build without an issue page links nothing.
        EXPECT_EQ(korvane::link_issue_numbers(c.text, "", "light"), c.text);
    }
    // Both blanks around the number survive, and the dark theme changes nothing but the colour.
    EXPECT_EQ(korvane::link_issue_numbers(" #9 ", page, "dark"), " " + anchor("9", "#afccd5") + " ");
}

TEST(ChangeLogLinks, RenderedMarkdownKeepsTheLinksAndTheListItems) {
    // The line end after "#4" is the white space that completes the match. If linking swallowed
    // it, "third" would join the item before it and no longer be one of its own.
    const std::string html = korvane::change_log_html("# Changes\n\n- fixed crop #123 when\n- second #4\n- third\n",
                                                      page, "light");
    EXPECT_NE(html.find("<h1>Changes</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<li>fixed crop " + anchor("123") + " when</li>"), std::string::npos) << html;
    EXPECT_NE(html.find("<li>second " + anchor("4") + "</li>"), std::string::npos) << html;
    EXPECT_NE(html.find("<li>third</li>"), std::string::npos) << html;
}

TEST(ChangesWindow, ReadsTheFirstChangeLogThatExists) {
    kvtest::qt_app();
    kvtest::TempDir dir;
    const fs::path first = dir.path() / "data" / "CHANGES";
    const fs::path second = dir.path() / "CHANGES";
    // Even the folder of this path is absent, and such a candidate may stand in the list.
    const fs::path third = dir.path().parent_path() / "no-such-folder" / "CHANGES";
    // The literal is split because "d" is a hexadecimal digit: written in one piece, the escape
    // \xFE would run on into "done". The two bytes before it are not valid UTF-8, whereas \xC3\xA9
    // is and has to be kept.
    kvtest::write_file(second, "- caf\xC3\xA9 \xFF\xFE" "done #8 here\n");
    const std::vector<fs::path> candidates = {first, second, third};
    EXPECT_EQ(korvane::change_log_file(candidates), second);

    Changes window("light", page, candidates);
    const std::string text = label_text(window);
    // Bytes that do not decode are dropped.
    EXPECT_NE(text.find("caf\xC3\xA9 done"), std::string::npos) << text;
    EXPECT_NE(text.find("href=\"https://issues.test/p/8\""), std::string::npos) << text;
    EXPECT_TRUE(window.label->openExternalLinks());
    EXPECT_TRUE(window.label->wordWrap());
    EXPECT_TRUE(window.widgetResizable());

    // Place in the list decides: as soon as the earlier path exists it wins, although the second
    // file is still there.
    kvtest::write_file(first, "first\n");
    EXPECT_EQ(korvane::change_log_file(candidates), first);
}

TEST(ChangesWindow, WithoutAChangeLogTheWindowCannotBeBuilt) {
    kvtest::qt_app();
    kvtest::TempDir dir;
    const std::vector<fs::path> candidates = {dir.path() / "CHANGES", dir.path() / "a" / "CHANGES"};
    // The lookup reports a missing file as an empty result; turning that into an exception is left
    // to the window.
    EXPECT_EQ(korvane::change_log_file(candidates), std::nullopt);
    try {
        Changes window("light", page, candidates);
        FAIL() << "a missing change log must fail";
    } catch (const tarvik::FileNotFoundError& e) {
        // The whole message is compared, so a change to its wording has to be made here as well.
        EXPECT_STREQ(e.what(), "Could not locate changlog file");
    }
}

TEST(ChangesWindow, ClosingOnlyHidesAndTheNextShowReadsNothingAgain) {
    kvtest::qt_app();
    kvtest::TempDir dir;
    const fs::path file = dir.path() / "CHANGES";
    kvtest::write_file(file, "- fixed #1 here\n");
    Changes window("light", page, {file});
    window.show();
    const std::string before = label_text(window);

    // With the file gone, a window that read it again on show would fail or change its text, so
    // the unchanged label proves that the first reading is kept.
    fs::remove(file);
    // Qt returns false from close() when the close event is ignored. The window is hidden all the
    // same, and the object can be shown again.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(label_text(window), before);
}

TEST(ChangesWindow, TheProjectsOwnChangeLogIsFoundAndEveryIssueNumberLinked) {
    kvtest::qt_app();
    // Called without candidates, so the default places are searched and the project's real change
    // log must be reachable from where the test runs.
    const auto file = korvane::change_log_file();
    ASSERT_TRUE(file.has_value());
    const std::string text = kvtest::read_file(*file);
    // Counts list items that begin with an issue number, such as "- #12 ". The blanks on both
    // sides make each one linkable. The equality at the end also means that a number linked
    // elsewhere in the log would upset the count.
    const std::regex written(R"(- #(\d+) )");
    const auto numbers = std::distance(std::sregex_iterator(text.begin(), text.end(), written), std::sregex_iterator());
    // Without this, a log with no such items would pass by comparing zero with zero.
    ASSERT_GT(numbers, 0);

    // An empty theme is expected to give the black links of the light one, which the pattern below
    // relies on.
    Changes window({}, page);
    const std::string html = label_text(window);
    const std::regex linked(R"(<a href="https://issues.test/p/\d+" style="color: black" >#\d+</a>)");
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), linked), std::sregex_iterator()), numbers);
}

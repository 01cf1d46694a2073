/*
 * Builds the about window over a temporary folder and compares its labels, by position, with
 * strings put together from the program's own version and address values. The title text depends
 * on a build_version file in that folder, so a case steers it by writing the file or leaving it
 * out. Theme and page addresses are read from shared state, which has to be set before the window
 * is constructed.
 */
#include "korvane/widgets/windows/about.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <utility>

#include "korvane/base/version.h"
#include "korvane/models/config.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/link_addresses.h"
#include "support/project_pages.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using korvane::About;

namespace {

std::string license_line() { return "License: " + std::string(korvane::addresses::license()); }
// The version comes from the program's constant, so a version change needs no edit to the expected
// texts.
std::string name_line() { return "<b>Korvane</b> v" + std::string(korvane::version); }

class AboutWindow : public ::testing::Test {
protected:
    // `app` is a reference to an object that outlives the fixture, so a theme set by one case
    // would carry over to the next. The config pointer must be filled here because the cases write
    // through it straight away.
    void SetUp() override {
        app.korvane = korvane::Korvane();
        app.korvane.config = std::make_shared<korvane::Config>();
    }
    // These two addresses appear again as literals in the expected links below, so both places
    // change together. Being a member, the override is in place before a case builds its window.
    kvtest::ScopedPages pages{{.licenses = "https://k.test/licenses", .tarvik = "https://k.test/tarvik"}};
    korvane::KorvaneApp& app = kvtest::korvane_app();
    kvtest::TempDir base;
};

// Keeps the order of `labels`, which the cases index as top to bottom.
std::vector<std::string> texts(const About& about) {
    std::vector<std::string> out;
    for (const auto* l : about.labels) out.push_back(l->text().toStdString());
    return out;
}

}  // namespace

TEST_F(AboutWindow, TheFirstLabelCarriesTheBuildLineOnlyWhenTheBuildFileExists) {
    // Nothing has been written to the folder yet, so the name is followed directly by the blank
    // line and the license.
    EXPECT_EQ(korvane::about_title_text(base.path()), name_line() + "<br><br>" + license_line());

    // The blanks before the text and the line end after it must not reach the label: "
    // nightly-42\n" is shown as "nightly-42".
    kvtest::write_file(base.path() / "build_version", "  nightly-42\n");
    EXPECT_EQ(korvane::about_title_text(base.path()),
              name_line() + "<br>Build: nightly-42<br><br>" + license_line());

    // The file's text is shown as text, not as markup.
    kvtest::write_file(base.path() / "build_version", "<b>x</b> & y");
    // The same folder now gives a different build line, so the file has to be read on each call
    // and not remembered.
    EXPECT_EQ(korvane::about_title_text(base.path()),
              name_line() + "<br>Build: &lt;b&gt;x&lt;/b&gt; &amp; y<br><br>" + license_line());
}

TEST_F(AboutWindow, LabelsFromTopToBottomWithThemedLinks) {
    app.korvane.config->theme = "dark";
    About about(app, base.path(), false);
    const auto shown = texts(about);
    // Stops the case here on a wrong count, since the indexing below would otherwise run past the
    // end of the vector.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], name_line() + "<br><br>" + license_line());
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test that leaves the rest of the label open.
    EXPECT_EQ(shown[1].rfind("Conversion suites: <a href=\"" + std::string(korvane::addresses::ffmpeg_page()) +
                                 "\" style=\"color: #afccd5\" >FFmpeg</a> (Various), ",
                             0),
              0u)
        << shown[1];
    EXPECT_NE(shown[1].find("<br><br>Encoders: <br>"), std::string::npos);
    EXPECT_NE(shown[1].find("x265 (GPL), x264 (GPL), libvpx (BSD)"), std::string::npos);
    // A hardware tool whose page the build leaves empty is named, not linked.
    for (const auto& [page, name] : {std::pair{korvane::addresses::nvencc_page(), "NVEncC"},
                                     std::pair{korvane::addresses::qsvencc_page(), "QSVEnc"},
                                     std::pair{korvane::addresses::vceencc_page(), "VCEEnc"}})
        EXPECT_NE(shown[1].find(korvane::linked(page, name, "dark") + " (MIT)"), std::string::npos) << name;
    // The loop above accepts whatever linked() returns for an empty page, so this check is what
    // rules out a link without a target.
    EXPECT_EQ(shown[1].find("href=\"\""), std::string::npos) << shown[1];
    EXPECT_EQ(shown[2].rfind("<b>Supporting libraries</b><br><a href=", 0), 0u) << shown[2];
    EXPECT_NE(shown[2].find("<a href=\"https://k.test/tarvik\" style=\"color: #afccd5\" >tarvik " +
                            std::string(tarvik::tarvik_version) + "</a>"),
              std::string::npos);
    EXPECT_NE(shown[2].find("Qt (LGPL)"), std::string::npos);
    // An empty label serves as the gap above the licenses line.
    EXPECT_EQ(shown[3], "");
    EXPECT_EQ(shown[4], "<a href=\"https://k.test/licenses\" style=\"color: #afccd5\" >LICENSES</a>");
    for (const auto* l : about.labels) EXPECT_TRUE(l->openExternalLinks());
    EXPECT_GE(about.minimumWidth(), 400);
    EXPECT_GE(about.minimumHeight(), 400);
}

TEST_F(AboutWindow, APackagedBuildNamesItsPackagingTool) {
    app.korvane.config->theme = "light";
    About about(app, base.path(), true);
    const auto shown = texts(about);
    // Two more than the unpackaged window: the packaging line at index 4 and an empty label at
    // index 5.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[3], "");
    EXPECT_EQ(shown[4], "Packaged with: <a href=\"" + std::string(korvane::addresses::packaged_with_page()) +
                            "\" style=\"color: black\" >" + std::string(korvane::addresses::packaged_with()) + "</a>");
    EXPECT_EQ(shown[5], "");
}

TEST_F(AboutWindow, PagesWithoutAnAddressAreNotLinked) {
    // Clears the addresses the fixture set. It has to happen before the window is built, because
    // the texts are made in the constructor.
    korvane::addresses::project_pages() = {};
    About about(app, base.path(), false);
    const auto shown = texts(about);
    ASSERT_EQ(shown.size(), 3u);  // no "LICENSES" line, nor the gap above it
    // The name directly after the line break and the bracket directly after the version leave no
    // room for an anchor around them.
    EXPECT_NE(shown[2].find("<br>tarvik " + std::string(tarvik::tarvik_version) + " ("), std::string::npos) << shown[2];
    EXPECT_EQ(shown[2].find("href=\"\""), std::string::npos) << shown[2];
}

/*
 * Checks how icons, style sheets and the loading movie are found and whether they can be drawn,
 * and how a folder is opened in the platform's file manager. Lookup rules are tested on small
 * made-up icon folders, while the packaged pictures are decoded and searched for a visible pixel.
 * Style sheets are applied to the shared application with Qt's messages captured, then removed
 * again. The folder tests swap PATH for a folder of fake programs, so what they record shows the
 * exact call.
 */
#include "korvane/widgets/resources.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPixmap>
#include <QtGlobal>

#include <regex>
#include <sstream>

#include "korvane/base/paths.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;
namespace tl = tarvik::logging;

namespace {

// Each name here must exist in both the black and the white set, since the packaged icons are
// looked up under a light and a dark theme.
const std::vector<std::string> themed_names = {
    "black-x",       "down-arrow",        "edit-box",          "info",          "rezu-advanced",
    "rezu-audio",    "rezu-cc",           "rezu-clear-queue",  "rezu-copy",     "rezu-cover",
    "rezu-file-search", "rezu-magnifier", "rezu-new-profile",  "rezu-output",   "rezu-pause",
    "rezu-quality",  "rezu-queue",        "rezu-raw-commands", "rezu-save",     "rezu-source",
    "rezu-source-details", "rezu-status", "rezu-warning",      "play",          "play-round",
    "undo",          "up-arrow"};
// The selected set holds fewer icons, so it has its own list. A name added here needs a picture in
// that folder.
const std::vector<std::string> selected_names = {"info",       "rezu-advanced",     "rezu-audio",
                                                 "rezu-cc",    "rezu-cover",        "rezu-quality",
                                                 "rezu-queue", "rezu-raw-commands", "rezu-source-details",
                                                 "rezu-status"};

class Resources : public ::testing::Test {
protected:
    // Pixmaps and widgets need a running QApplication, so it is created before the test body.
    void SetUp() override { kvtest::qt_app(); }
};

// A rendered picture with at least one visible pixel.
bool renders(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    // Scaling while reading keeps the pixel search short: at most 24 x 24, or 576 pixels, whatever
    // the picture's own size.
    reader.setScaledSize(QSize(24, 24));
    const QImage image = reader.read();
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    // A picture that decodes but is fully transparent fails too, because a user would see nothing.
    return false;
}

}  // namespace

TEST_F(Resources, IconSetFollowsTheTheme) {
    kvtest::TempDir dir;
    const fs::path icons = dir.path();
    for (const auto* set : {"black", "white", "selected"}) {
        fs::create_directories(icons / set);
        kvtest::write_file(icons / set / "info.svg", "<svg/>");
    }
    kvtest::write_file(icons / "white" / "legacy.png", "png");

    // Dark and rezu are matched in any letter case, but selected only as written: "Selected" falls
    // to the black set, as do unknown names and the empty one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dark", "white"}, {"DARK", "white"}, {"rezu", "white"}, {"Rezu", "white"}, {"REZU", "white"},
        {"selected", "selected"}, {"Selected", "black"}, {"light", "black"}, {"system", "black"}, {"", "black"},
    };
    for (const auto& [theme, set] : cases)
        EXPECT_EQ(korvane::get_icon("info", theme, icons), (icons / set / "info.svg").string()) << theme;

    // Only a PNG in the white set.
    EXPECT_EQ(korvane::get_icon("legacy", "dark", icons), (icons / "white" / "legacy.png").string());

    // Caught by hand because the message matters as well as the type: it names the PNG path in the
    // set chosen for the theme.
    try {
        korvane::get_icon("legacy", "light", icons);
        FAIL() << "a missing icon must raise";
    } catch (const tarvik::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot find: " + (icons / "black" / "legacy.png").string());
    }
}

// An encoder's icon from the black set is shown from the theme's own set;
// an icon of the encoders' own stays as it is.
TEST_F(Resources, AnEncoderIconOfTheBlackSetFollowsTheTheme) {
    const fs::path copy = korvane::data_file("icons/black/rezu-copy.svg");
    const fs::path x265 = korvane::data_file("encoders/icon_x265.png");
    const fs::path icons = korvane::data_file("icons");
    struct Case {
        fs::path icon;
        const char* theme;
        fs::path shown;
    };
    const Case cases[] = {
        {copy, "rezu", icons / "white" / "rezu-copy.svg"}, {copy, "Dark", icons / "white" / "rezu-copy.svg"},
        {copy, "light", copy},                              {copy, "system", copy},
        {x265, "rezu", x265},                               {x265, "light", x265},
    };
    // Both sides are normalised so that a different spelling of the same path does not count as a
    // difference.
    for (const auto& c : cases)
        EXPECT_EQ(fs::path(korvane::encoder_icon_for(c.icon, c.theme)).lexically_normal(), c.shown.lexically_normal())
            << c.icon << " in " << c.theme;
}

TEST_F(Resources, IconLookupsAreCachedPerNameAndTheme) {
    kvtest::TempDir dir;
    fs::create_directories(dir / "white");
    kvtest::write_file(dir / "white" / "play.svg", "<svg/>");
    const auto first = korvane::get_icon("play", "dark", dir.path());
    // With the file gone, only a remembered answer can still give the path. The rezu lookup below
    // uses the same white set, yet fails because its key differs.
    fs::remove(dir / "white" / "play.svg");
    EXPECT_EQ(korvane::get_icon("play", "dark", dir.path()), first);
    // Another theme is another entry, looked up afresh.
    EXPECT_THROW(korvane::get_icon("play", "rezu", dir.path()), tarvik::FileNotFoundError);
}

TEST_F(Resources, PackagedIconsAreCompleteAndRender) {
    for (const auto& name : themed_names)
        for (const auto* theme : {"light", "dark"}) {
            const fs::path file = korvane::get_icon(name, theme);
            EXPECT_TRUE(renders(file)) << file;
        }
    for (const auto& name : selected_names) {
        const fs::path file = korvane::get_icon(name, "selected");
        // The folder is checked as well, so an icon taken from another set would not pass.
        EXPECT_EQ(file.parent_path().filename(), "selected");
        EXPECT_TRUE(renders(file)) << file;
    }
    EXPECT_TRUE(renders(korvane::rezu_convert_icon()));
    EXPECT_TRUE(renders(korvane::rezu_queue_add_icon()));

    const QIcon app_icon(QString::fromStdString(korvane::main_icon().string()));
    EXPECT_FALSE(app_icon.isNull());
    // The list of sizes shows that the icon holds a picture, which a non-null QIcon alone need not
    // prove.
    EXPECT_FALSE(app_icon.availableSizes().isEmpty());
    EXPECT_TRUE(renders(korvane::main_icon()));

    QMovie movie(QString::fromStdString(korvane::loading_movie().string()));
    EXPECT_TRUE(movie.isValid());
    // More than one frame means that the picture really moves.
    EXPECT_GT(movie.frameCount(), 1);
}

namespace {

// Qt's message handler is a plain function that cannot carry state, so the messages are gathered
// here. The list has to be cleared before each theme.
QStringList style_warnings;
void keep_style_warnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg) style_warnings << msg;
}

}  // namespace

TEST_F(Resources, ThemeStyleSheetsParseAndTheirImagesExist) {
    for (const auto* theme : {"dark", "light", "rezu"}) {
        const fs::path folder = korvane::breeze_styles_path() / theme;
        const std::string text = kvtest::read_file(folder / "stylesheet.qss");
        ASSERT_FALSE(text.empty()) << theme;

        // Every image is named through the theme's own prefix and lies in its folder.
        const std::regex url(R"(url\(([a-z]+):([^)]+)\))");
        int images = 0;
        // For example, url(dark:arrow.svg) gives the prefix "dark" and the name "arrow.svg". The
        // prefix must equal the theme and the name is resolved in that theme's folder.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), url); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[1].str(), theme);
            EXPECT_TRUE(renders(folder / (*it)[2].str())) << (*it)[2].str();
            ++images;
        }
        // Without this, a sheet in which the pattern matched nothing would pass with no image
        // checked.
        EXPECT_GT(images, 0) << theme;

        // Qt resolves a name such as dark:arrow.svg through the search path of that prefix, so it
        // must be set before the sheet is applied.
        QDir::setSearchPaths(theme, {QString::fromStdString(folder.string())});
        style_warnings.clear();
        auto* previous = qInstallMessageHandler(keep_style_warnings);
        kvtest::qt_app().setStyleSheet(QString::fromStdString(text));
        QComboBox box;
        box.addItem("x");
        box.show();
        // Grabbing makes the styled combo draw itself while the handler is still installed, so
        // warnings raised only by drawing are caught too.
        box.grab();
        // The old handler returns before the check below, so that messages from later code do not
        // land in the list.
        qInstallMessageHandler(previous);
        kvtest::qt_app().setStyleSheet({});
        EXPECT_TRUE(style_warnings.isEmpty()) << theme << ": " << style_warnings.join("; ").toStdString();
    }
}

namespace {

// A fake program of that name which writes its name and arguments to `log`
// (after a pause, so that only a caller that waits sees the record).
void fake_program(const fs::path& dir, const std::string& name, const fs::path& log) {
    const fs::path p = dir / name;
    // The sleep is called by its full path because the test replaces PATH. The script writes its
    // base name and then each argument on a line of its own.
    kvtest::write_file(p, "#!/bin/sh\n/bin/sleep 0.2\nprintf '%s\\n' \"${0##*/}\" \"$@\" > '" + log.string() + "'\n");
    fs::permissions(p, fs::perms::owner_all);
}

}  // namespace

TEST_F(Resources, OpenFolderRunsThePlatformsFileManager) {
    kvtest::TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path log = dir / "called.txt";
    for (const auto* name : {"explorer", "open", "xdg-open"}) fake_program(bin, name, log);
    // PATH holds only the fake programs, so the desktop's real file manager cannot be started.
    kvtest::ScopedEnv path("PATH", bin.string());

    // Blanks, quotes and shell characters reach the program as one argument.
    const fs::path folder = dir / "out dir; $(touch x) 'q'";
    fs::create_directories(folder);
    const std::vector<std::pair<tarvik::Platform, std::string>> cases = {
        {tarvik::Platform::Windows, "explorer"}, {tarvik::Platform::MacOS, "open"}, {tarvik::Platform::Linux, "xdg-open"}};
    for (const auto& [platform, program] : cases) {
        // Removing the last record first means that a call which starts nothing cannot pass on the
        // previous platform's output.
        fs::remove(log);
        korvane::open_folder(folder, platform);
        // Exactly two lines are expected: the program and the whole folder. A path split at its
        // blanks would add lines.
        EXPECT_EQ(kvtest::read_file(log), program + "\n" + folder.string() + "\n") << program;
    }
    EXPECT_FALSE(fs::exists(bin / "x"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(Resources, OpenFolderWithoutTheProgramLogsAnError) {
    kvtest::TempDir dir;
    // This folder is not created, so no program can be found through PATH.
    kvtest::ScopedEnv path("PATH", (dir / "empty").string());

    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    korvane::open_folder("/videos/done", tarvik::Platform::Linux);
    // The whole captured text is compared, so the failed start gives one error naming the folder
    // and nothing else, and the call returns without throwing.
    EXPECT_EQ(log.text(), "ERROR|Do not know which command to use to open: /videos/done\n");
}

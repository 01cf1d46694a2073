// Where a window goes on a screen: the sizes and places the placement rule
// gives, frames and panels included.
#include "korvane/widgets/window_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// A window manager's usual frame: a title bar and thin borders.
const QMargins frame(1, 20, 1, 5);
// A 1366x768 screen with a 40-pixel panel along its bottom edge.
const QRect laptop(0, 0, 1366, 728);

}  // namespace

TEST(MainWindowSize, TheBaseSizeWhereItFitsWithItsFrameElseTheWholeArea) {
    struct Case {
        const char* what;
        QRect available;
        QMargins frame;
        QSize size;
    };
    const Case cases[] = {
        {"a large screen", QRect(0, 0, 1920, 1080), frame, {1350, 750}},
        {"exactly enough", QRect(0, 0, 1352, 775), frame, {1350, 750}},
        {"one pixel short", QRect(0, 0, 1352, 774), frame, {1350, 749}},
        {"a laptop with a panel", laptop, frame, {1364, 703}},
        {"no frame (no window manager)", QRect(0, 0, 1366, 768), QMargins(), {1350, 750}},
        {"a narrow screen", QRect(0, 24, 1280, 1000), frame, {1278, 975}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvane::main_window_size_in(c.available, c.frame), c.size) << c.what;
}

TEST(PlaceIn, TheFrameCentredOnItsOwnerAndWhollyInsideTheArea) {
    struct Case {
        const char* what;
        QSize wanted;
        QSize least;
        QRect available;
        QPoint centre;
        QRect frame_rect;  // the frame the window gets
    };
    const Case cases[] = {
        {"centred where it fits", {600, 400}, {0, 0}, laptop, laptop.center(), {382, 151, 602, 425}},
        // The settings window that opened 95 pixels below the screen.
        {"taller than the area", {600, 900}, {600, 200}, laptop, {682, 557}, {382, 0, 602, 728}},
        {"pushed left from the right edge", {600, 400}, {0, 0}, laptop, {1300, 300}, {764, 88, 602, 425}},
        {"pushed down from the top", {600, 400}, {0, 0}, QRect(0, 30, 1366, 738), {682, 50}, {382, 30, 602, 425}},
        {"pushed right from the left", {600, 400}, {0, 0}, laptop, {10, 300}, {0, 88, 602, 425}},
        // A least size beyond the area: its title bar and left edge stay in it.
        {"least larger than the area", {100, 100}, {1400, 800}, laptop, laptop.center(), {0, 0, 1402, 825}},
        {"an area off the origin", {300, 200}, {0, 0}, QRect(1366, 0, 1920, 1080), {1366 + 960, 540},
         {2176, 428, 302, 225}},
    };
    for (const auto& c : cases) {
        const korvane::Placement p = korvane::place_in(c.wanted, c.least, frame, c.available, c.centre);
        const QRect got(p.frame_top_left, QSize(p.size.width() + 2, p.size.height() + 25));
        EXPECT_EQ(text(got), text(c.frame_rect)) << c.what;
    }
}

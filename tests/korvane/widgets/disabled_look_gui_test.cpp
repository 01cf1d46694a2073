// A disabled control looks disabled, everywhere: over every view of the
// screenshot run, in every theme, each visible disabled control is drawn
// apart from the same control enabled. Both are drawn as the control draws
// itself in its window, every sheet that reaches it applied. The views taken
// during a conversion get a real run in one theme; in the others the run is
// shown through the status records, which switch off the same controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korvane/widgets/application.h"
#include "korvane/widgets/common/text_fit.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/screenshots.h"
#include "korvane/widgets/view_worker.h"
#include "support/media.h"
#include "support/test_support.h"

namespace {

using kvtest::settle;

// The control as it draws itself: what lies behind it is the same either way.
QImage grabbed(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Pixels that a user tells apart: their channels differ by 40 or more in all.
int pixels_apart(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            if (d >= 40) ++apart;
        }
    return apart;
}

// The control as the fit check names it, with its text or placeholder.
std::string name_of(const QWidget& w) {
    std::string out = korvane::name_of(w);
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w); b && !b->text().isEmpty())
        out += " \"" + b->text().toStdString() + "\"";
    if (const auto* e = qobject_cast<const QLineEdit*>(&w); e && !e->placeholderText().isEmpty())
        out += " (" + e->placeholderText().toStdString() + ")";
    return out;
}

// The disabled control drawn enabled for a moment: it and each disabled
// parent that was switched off on its own are switched on, then off again.
QImage drawn_enabled(QWidget& w) {
    std::vector<QWidget*> off;
    for (QWidget* p = &w; p && !p->isEnabled(); p = p->parentWidget())
        if (p->testAttribute(Qt::WA_ForceDisabled)) off.push_back(p);
    for (auto it = off.rbegin(); it != off.rend(); ++it) (*it)->setEnabled(true);
    const QImage on = grabbed(w);
    for (QWidget* p : off) p->setEnabled(false);
    return on;
}

}  // namespace

class DisabledLook : public kvtest::MainScene, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        MainScene::SetUp();
        korvane::use_application_font();
        app.korvane.log_path = sandbox.root() / "logs";
        korvane::attach_panel_factories(app);
        config().theme = GetParam();
        korvane::apply_theme(app);
    }
    void TearDown() override {
        app.container.reset();
        qApp->setStyleSheet({});
        MainScene::TearDown();
    }

    kvtest::ScopedEnv developer{"DEVMODE", "1"};  // every encoder, and the debug tab
};

TEST_P(DisabledLook, EveryDisabledControlOfEveryViewIsDrawnApartFromItsEnabledSelf) {
    kvtest::ViewWorker worker;
    worker.serve(app);
    kvtest::ScopedEnv clip("KV_SCREENSHOT_CLIP", kvtest::tracks_clip().string());
    // Empty, as the program starts: its first view shows the controls off
    // until a source is loaded.
    app.container = std::make_unique<korvane::Container>(app);
    app.container->show();
    settle();

    std::set<std::string> faults;
    int compared = 0;
    // A control that stays as it was from one view to the next is looked at once.
    std::set<std::pair<const QWidget*, std::string>> seen;
    const auto runs = GetParam() == "rezu" ? korvane::ScreenshotRuns::real : korvane::ScreenshotRuns::shown;
    korvane::show_screenshot_views(app, [&](const korvane::ScreenshotView& view, QWidget& shown) {
        if (qobject_cast<QMenu*>(&shown)) return;
        std::vector<QWidget*> all = {&shown};
        for (QWidget* w : shown.findChildren<QWidget*>()) all.push_back(w);
        for (QWidget* w : all) {
            if (!w->isVisibleTo(&shown) || w->isEnabled() || !korvane::is_control(*w)) continue;
            if (w->width() < 4 || w->height() < 4) continue;
            const QImage off = grabbed(*w);
            std::string look(reinterpret_cast<const char*>(off.constBits()), off.sizeInBytes());
            if (!seen.emplace(w, std::move(look)).second) continue;
            const QImage on = drawn_enabled(*w);
            ++compared;
            // A glyph's strokes or an icon's lines at least, not a pixel or two of smoothing.
            const int least = std::max(8, w->width() * w->height() / 100);
            if (pixels_apart(off, on) < least) faults.insert(view.name + ": " + name_of(*w));
        }
    }, runs);
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " disabled controls look enabled:\n" << all;
    EXPECT_GT(compared, 0);
    app.container.reset();
}

INSTANTIATE_TEST_SUITE_P(EachTheme, DisabledLook, ::testing::Values("rezu", "dark", "light", "system"),
                         [](const auto& info) { return info.param; });

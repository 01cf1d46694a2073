// Every window fits a 1366x768 screen and cuts no text, in every interface
// language: the main window's least size in each theme and with each
// encoder's panel, and the check of the screenshot run over its views.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QApplication>
#include <QTextLayout>

#include <cstdlib>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/probe/kept_answers.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/text_fit.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/screenshots.h"
#include "korvane/widgets/view_worker.h"
#include "korvane/worker/message_queue.h"
#include "support/media.h"
#include "support/test_support.h"

namespace {

// The most a window may need: on a 1366x768 screen it leaves room for a
// window's frame and title bar and for the desktop's panel (the tab pages scroll).
constexpr int most_width = 1350;
constexpr int most_height = 660;

using kvtest::settle;

std::string size_text(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

using kvtest::all_languages;

}  // namespace

class WindowFit : public kvtest::MainScene, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        // Each case runs in a process of its own, and this is before its first lookup.
        ::setenv("KV_LANG", GetParam().c_str(), 1);
        MainScene::SetUp();
        ASSERT_EQ(korvane::translator().language(), GetParam());
        korvane::use_application_font();
        app.korvane.log_path = sandbox.root() / "logs";
        korvane::attach_panel_factories(app);
    }
    void TearDown() override {
        app.container.reset();
        qApp->setStyleSheet({});
        MainScene::TearDown();
    }

    // The frame as the start-up builds it, in `theme`, with the clip loaded.
    korvane::Container& frame(const std::string& theme) {
        app.container.reset();
        config().theme = theme;
        korvane::apply_theme(app);
        app.container = std::make_unique<korvane::Container>(app);
        app.container->show();
        load(*app.container->main, kvtest::tracks_clip());
        settle();
        return *app.container;
    }

    kvtest::ScopedEnv developer{"DEVMODE", "1"};  // every encoder, and the debug tab
    // One clip, loaded for each frame and by the views: its probes run once.
    korvane::KeptAnswers probed_once{korvane::only_reads};
};

// The frame's least size, menu bar included, with each encoder's panel in
// the Quality tab.
TEST_P(WindowFit, MainWindowFitsTheScreenInEveryThemeWithEveryPanel) {
    app.korvane.worker_queue = korvane::MessageQueue::create();
    for (const char* theme : {"rezu", "dark", "light"}) {
        korvane::Container& window = frame(theme);
        QComboBox* encoders = window.main->widgets.convert_to;
        for (int i = 0; i < encoders->count(); ++i) {
            encoders->setCurrentIndex(i);
            settle();
            const QSize least = window.minimumSizeHint();
            EXPECT_LE(least.width(), most_width) << theme << ", " << encoders->itemText(i).toStdString() << ": "
                                                 << size_text(least);
            EXPECT_LE(least.height(), most_height) << theme << ", " << encoders->itemText(i).toStdString() << ": "
                                                   << size_text(least);
        }
    }
}

// The Convert button keeps one width from the start through a run and after
// it (the row beside it would move otherwise), each face's text whole.
TEST_P(WindowFit, ConvertAndCancelShareOneWidth) {
    app.korvane.worker_queue = korvane::MessageQueue::create();
    for (const char* theme : {"rezu", "dark", "light"}) {
        korvane::Container& window = frame(theme);
        QPushButton* button = window.main->widgets.convert_button;
        const int start = button->width();
        for (bool running : {true, false}) {
            app.korvane.currently_encoding = running;
            window.main->set_convert_button();
            settle();
            EXPECT_EQ(button->width(), start) << theme << ", " << button->text().toStdString();
            for (const auto& cut : korvane::cut_texts(*button)) ADD_FAILURE() << theme << ": " << korvane::describe(cut);
        }
    }
}

// The queue tab's top row keeps every control in its place when the pause
// buttons turn to "Resume Encode" and "Resume Queue", and its texts whole;
// in English the row stands on one line.
TEST_P(WindowFit, TheQueueTopRowKeepsItsPlacesWhenThePauseButtonsTurn) {
    app.korvane.worker_queue = korvane::MessageQueue::create();
    for (const char* theme : {"rezu", "dark", "light"}) {
        korvane::Container& window = frame(theme);
        korvane::EncodingQueue* queue = window.main->video_options->queue;
        window.main->video_options->show_queue();
        settle();
        const std::vector<QWidget*> controls = {queue->load_queue_button, queue->save_queue_button,
                                                queue->priority_widget,   queue->after_done_combo,
                                                queue->ignore_errors_box, queue->pause_encode,
                                                queue->pause_queue,       queue->clear_queue};
        auto places = [&] {
            std::vector<QRect> out;
            for (QWidget* w : controls) out.emplace_back(w->mapTo(queue, QPoint()), w->size());
            return out;
        };
        const auto before = places();
        queue->pause_encode->setText(QString::fromStdString(korvane::t("Resume Encode")));
        queue->pause_encode->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
        queue->pause_queue->setText(QString::fromStdString(korvane::t("Resume Queue")));
        settle();
        const auto after = places();
        for (std::size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ(after[i], before[i]) << theme << ": " << controls[i]->objectName().toStdString() << " moved";
        for (QWidget* w : {static_cast<QWidget*>(queue->pause_encode), static_cast<QWidget*>(queue->pause_queue)})
            for (const auto& cut : korvane::cut_texts(*w)) ADD_FAILURE() << theme << ": " << korvane::describe(cut);
        if (GetParam() == "eng") {
            for (const QRect& place : after)
                EXPECT_LE(std::abs(place.center().y() - before.front().center().y()), 2) << theme << ": the row breaks";
        }
    }
}

namespace {

// The last line of a label's text as its word wrap breaks it.
QString last_line(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QString last;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        last = label.text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return last.trimmed();
}

}  // namespace

// The Advanced tab with the window at its least height: its legend shows
// whole, and no "ʘ" mark stands on a line of its own below its caption.
TEST_P(WindowFit, TheAdvancedLegendStaysInSightAndEachMarkWithItsCaption) {
    app.korvane.worker_queue = korvane::MessageQueue::create();
    korvane::Container& window = frame("rezu");
    window.resize(window.width(), window.minimumSizeHint().height());
    window.main->video_options->setCurrentIndex(4);
    settle();
    const QChar mark(0x0298);
    int legends = 0, marked = 0;
    for (QLabel* label : window.main->video_options->advanced->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text.startsWith(mark)) {
            ++legends;
            // Inside the window and inside every scroll area it stands in.
            const QRect shown(label->mapTo(&window, QPoint()), label->size());
            EXPECT_TRUE(label->isVisible() && window.rect().contains(shown)) << "the legend is not all in sight";
            for (QWidget* w = label->parentWidget(); w && w != &window; w = w->parentWidget()) {
                if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                    const QRect view(area->viewport()->mapTo(&window, QPoint()), area->viewport()->size());
                    EXPECT_TRUE(view.contains(shown)) << "the legend is scrolled out of sight";
                }
            }
        } else if (text.endsWith(mark)) {
            ++marked;
            EXPECT_NE(last_line(*label), QString(mark)) << text.toStdString() << ": its mark wraps alone";
        }
    }
    EXPECT_EQ(legends, 1);
    EXPECT_GT(marked, 0);
}

// The views the screenshot run draws: no text is cut and every window fits
// the screen. The ones taken during a conversion get a real run from a real
// worker in English; in the other languages only their texts differ, so the
// run is shown through the status records and nothing encodes.
TEST_P(WindowFit, NoViewCutsATextAndEveryWindowFits) {
    kvtest::ViewWorker worker;
    worker.serve(app);
    kvtest::ScopedEnv clip("KV_SCREENSHOT_CLIP", kvtest::tracks_clip().string());
    frame("rezu");
    const auto runs = GetParam() == "eng" ? korvane::ScreenshotRuns::real : korvane::ScreenshotRuns::shown;

    std::vector<std::string> faults;
    std::set<std::string> drawn;
    korvane::show_screenshot_views(app, [&](const korvane::ScreenshotView& view, QWidget& widget) {
        drawn.insert(view.name);
        for (const auto& cut : korvane::cut_texts(widget)) faults.push_back(view.name + ": " + korvane::describe(cut));
        for (const auto& cut : korvane::cut_list_items(widget))
            faults.push_back(view.name + ": " + korvane::describe(cut));
        if (qobject_cast<QMenu*>(&widget)) return;
        const QSize least = widget.window()->minimumSizeHint();
        if (least.width() > most_width || least.height() > most_height)
            faults.push_back(view.name + ": the window needs " + size_text(least));
    }, runs);
    for (const auto& view : korvane::screenshot_views())
        if (!drawn.count(view.name)) faults.push_back(view.name + ": not drawn (the log says why)");
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
    app.container.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowFit, ::testing::ValuesIn(all_languages()),
                         [](const auto& info) { return info.param; });

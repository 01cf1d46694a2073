// Every widget that holds something to release releases it however it is
// closed: through a QWidget pointer (as a list, the tab container or a
// connection to QWidget::close reaches it) as well as through its own type.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "korvane/encoders/common/settings_panel.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/panels/subtitle_list.h"
#include "korvane/widgets/windows/audio_conversion.h"
#include "korvane/widgets/windows/disposition.h"
#include "korvane/worker/message_queue.h"

namespace fs = std::filesystem;
using korvane::Container;

namespace {

// The widget to close and what its clean-up leaves behind.
struct Closing {
    QWidget* widget = nullptr;
    std::function<bool()> cleaned;
};

class ClosedAsAWidget;

struct Case {
    std::string name;
    std::function<Closing(ClosedAsAWidget&)> prepare;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// How the close reaches the widget.
enum class Way { Pointer, Connection };

class ClosedAsAWidget : public kvtest::MainScene, public ::testing::WithParamInterface<std::tuple<Case, Way>> {
public:
    Container& frame() { return *window; }
    void load_clip(const fs::path& clip) { load(*window->main, clip); }

protected:
    void SetUp() override {
        MainScene::SetUp();
        app.korvane.log_path = sandbox.root() / "logs";
        fs::create_directories(app.korvane.log_path);
        korvane::attach_panel_factories(app);
        app.korvane.worker_queue = korvane::MessageQueue::create();
        window = std::make_unique<Container>(app, tarvik::Platform::Linux);
        window->show();
    }
    void TearDown() override {
        // A profile editor the frame let go of goes before the main widget it points to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        MainScene::TearDown();
    }

    std::unique_ptr<Container> window;
};

const Case cases[] = {
    {"settings_panel",
     [](ClosedAsAWidget& t) {
         auto* panel = dynamic_cast<korvane::SettingPanel*>(t.frame().main->video_options->current_settings);
         EXPECT_NE(panel, nullptr);
         // Its maps of widgets are emptied.
         return Closing{panel, [panel] { return panel && panel->widgets.empty(); }};
     }},
    {"main_widget",
     [](ClosedAsAWidget& t) {
         Container& w = t.frame();
         const fs::path folder = w.main->temp_dir;
         // Its work folder goes, and the window frame closes with it.
         return Closing{w.main, [&w, folder] {
                            return w.main->is_closed() && !folder.empty() && !fs::exists(folder) && !w.isVisible();
                        }};
     }},
    {"profile_window",
     [](ClosedAsAWidget& t) {
         t.load_clip(kvtest::h264_clip());
         Container& w = t.frame();
         w.new_profile();
         // The frame lets go of it.
         return Closing{w.profile_window.get(), [&w] { return w.profile_window == nullptr; }};
     }},
    {"audio_row",
     [](ClosedAsAWidget& t) {
         t.load_clip(kvtest::track_tabs_clip());
         korvane::Audio* row = t.frame().main->video_options->audio->audio_rows().front();
         row->show_conversions();
         row->disposition_widget->show();
         // Its dialogs close, and the disposition dialog lets go of it.
         return Closing{row, [d = row->disposition_widget.get(), c = row->conversion_widget.get()] {
                            return !d->isVisible() && !c->isVisible() && d->get_track() == nullptr;
                        }};
     }},
    {"subtitle_row",
     [](ClosedAsAWidget& t) {
         t.load_clip(kvtest::track_tabs_clip());
         korvane::Subtitle* row = t.frame().main->video_options->subtitles->subtitle_rows().front();
         row->disposition_widget->show();
         return Closing{row, [d = row->disposition_widget.get()] {
                            return !d->isVisible() && d->get_track() == nullptr;
                        }};
     }},
};

}  // namespace

TEST_P(ClosedAsAWidget, RunsItsCleanUp) {
    const auto& [which, way] = GetParam();
    const Closing closing = which.prepare(*this);
    ASSERT_NE(closing.widget, nullptr);
    ASSERT_FALSE(closing.cleaned());

    QWidget* plain = closing.widget;
    if (way == Way::Pointer) {
        EXPECT_TRUE(plain->close());
    } else {
        QPushButton trigger;
        QObject::connect(&trigger, &QPushButton::clicked, plain, &QWidget::close);
        trigger.click();
    }
    EXPECT_TRUE(closing.cleaned());
}

INSTANTIATE_TEST_SUITE_P(Widgets, ClosedAsAWidget,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(Way::Pointer, Way::Connection)),
                         [](const auto& info) {
                             const bool pointer = std::get<Way>(info.param) == Way::Pointer;
                             return std::get<Case>(info.param).name +
                                    (pointer ? "_through_a_pointer" : "_through_a_connection");
                         });

// Texts that reach the lookup through tables (panel captions, tooltips line by
// line, combo items, tab titles) or through helpers are no literals at a call,
// so the windows are built in developer mode, which reports every text the
// table lacks. A control is only looked up when it is built, so the scene
// builds the ones that appear only in some states too (a finished queue row).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "korvane/widgets/windows/about.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/encoder_panel.h"
#include "korvane/widgets/frame_windows.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/windows/profile_details.h"
#include "korvane/widgets/windows/settings.h"
#include "korvane/worker/message_queue.h"

namespace {

// Before the first lookup of the process, which fixes whether it reports.
const bool reporting = [] { return ::setenv("DEVMODE", "1", 1) == 0; }();

// Standard output gathered for the object's life.
class CapturedOutput {
public:
    CapturedOutput() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

}  // namespace

class InterfaceTexts : public kvtest::MainScene {};

TEST_F(InterfaceTexts, EveryWindowAndPanelFindsItsTextsInTheTable) {
    ASSERT_TRUE(reporting);
    app.korvane.worker_queue = korvane::MessageQueue::create();
    app.korvane.log_path = sandbox.root() / "logs";
    std::string output;
    {
        CapturedOutput captured;
        korvane::attach_panel_factories(app);
        {
            korvane::Container window(app);
            window.show();
            // A source with audio, subtitle and attachment tracks, dropped as the desktop
            // delivers it: the loading steps, and the track tabs' rows.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(kvtest::tracks_clip().string()))});
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.main, &enter);
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.main, &drop);
            EXPECT_TRUE(app.korvane.current_video);
            // A finished video's queue row: its buttons are built only for one.
            if (app.korvane.current_video) {
                auto done = std::make_shared<korvane::Video>(*app.korvane.current_video);
                done->status.complete = true;
                app.korvane.conversion_list.push_back(done);
                window.main->video_options->update_queue();
            }
            // The windows the menus and the main widget open.
            EXPECT_TRUE(korvane::build_concat_window(app, *window.main));
            EXPECT_TRUE(korvane::build_multiple_files_window(app, *window.main));
            EXPECT_TRUE(korvane::build_profile_window(app, *window.main, window));
            // Every panel this build has, each as the tab container builds it.
            for (const auto& [name, factory] : korvane::settings_panels()) {
                SCOPED_TRACE(name);
                delete factory(window.main->video_options, *window.main, app);
            }
            window.hide();
        }
        korvane::Settings settings(app);
        korvane::About about(app);
        korvane::ProfileDetails details("Standard Profile", config().profile());
        output = captured.text();
    }
    static const std::regex missing("Cannot find translation for: \"((?:.|\n)*?)\"\n");
    std::set<std::string> reported;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), missing); it != std::sregex_iterator(); ++it)
        reported.insert((*it)[1]);
    for (const auto& text : reported) ADD_FAILURE() << "no translation for \"" << text << "\"";
}

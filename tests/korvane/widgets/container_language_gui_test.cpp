// The window frame in another interface language: its answers follow the
// button clicked, not the button's text.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>

#include <cstdlib>

#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/worker/message_queue.h"

namespace fs = std::filesystem;
using korvane::CloseQuestion;

namespace {

// Before the first translation of the process, which fixes its language.
const bool german = [] { return ::setenv("KV_LANG", "deu", 1) == 0; }();

}  // namespace

class GermanFrame : public kvtest::MainScene {};

TEST_F(GermanFrame, CloseQuestionActsByTheButtonClicked) {
    ASSERT_TRUE(german);
    app.korvane.worker_queue = korvane::MessageQueue::create();
    app.korvane.log_path = sandbox.root() / "logs";
    std::vector<std::string> texts;
    dialogs.custom.push_back([&](QDialog& d) {
        auto& box = dynamic_cast<CloseQuestion&>(d);
        for (auto* b : {box.cancel_conversion, box.close_gui_only, box.keep_open}) texts.push_back(b->text().toStdString());
        box.close_gui_only->click();
        return box.result();
    });
    korvane::Container window(app);
    EXPECT_EQ(window.file_menu->title(), "Datei");
    window.show();
    app.korvane.currently_encoding = true;
    const fs::path main_folder = window.main->temp_dir;

    EXPECT_TRUE(window.close());

    EXPECT_EQ(texts, (std::vector<std::string>{"Konvertierung abbrechen", "Nur die Oberfläche schließen",
                                               "Korvane geöffnet lassen"}));
    // The window alone closed: nothing was cancelled and the work folder stays.
    EXPECT_FALSE(app.korvane.worker_queue->get(std::chrono::milliseconds(100)).is_list());
    EXPECT_TRUE(fs::exists(main_folder));
    app.korvane.currently_encoding = false;
}

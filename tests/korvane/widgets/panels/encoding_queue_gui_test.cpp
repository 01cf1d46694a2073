#include "korvane/widgets/panels/encoding_queue.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "korvane/models/exceptions.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/widgets/main_scene.h"

using kvtest::MainScene;
using Button = korvane::ScriptedDialogService::Button;

namespace {

korvane::Video queued(const std::string& name, bool complete, bool error) {
    korvane::Video v;
    v.source = "/videos/" + name + ".mkv";
    v.video_settings.output_path = std::filesystem::path("/out/" + name + ".mkv");
    v.status.complete = complete;
    v.status.error = error;
    v.status.current_command = 1;
    return v;
}

}  // namespace

TEST_F(MainScene, TheQueueTabRecoversTheUnfinishedVideosWhenAsked) {
    for (const auto answer : {Button::No, Button::Yes}) {
        korvane::save_queue(std::vector<korvane::Video>{queued("done", true, false), queued("failed", false, true)},
                            app.korvane.queue_path);
        app.korvane.conversion_list.clear();
        dialogs.buttons = {answer};
        auto main = make_main();
        const auto asked = dialogs.of_kind<korvane::QuestionRequest>();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().title, "Recover Queue Items");
        const auto saved = korvane::get_queue(app.korvane.queue_path);
        if (answer == Button::No) {
            EXPECT_TRUE(app.korvane.conversion_list.empty());
            EXPECT_TRUE(saved.empty());
            continue;
        }
        ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
        const auto& kept = *app.korvane.conversion_list[0];
        EXPECT_EQ(kept.source, "/videos/failed.mkv");
        EXPECT_TRUE(kept.status.ready());
        EXPECT_EQ(kept.status.current_command, 0);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(main->video_options->queue->rows->count(), 1);
    }
}

TEST_F(MainScene, TheQueueTabAddsTheLoadedVideoOnce) {
    auto main = make_main();
    auto* queue = main->video_options->queue;
    EXPECT_FALSE(queue->add_to_queue());  // nothing loaded
    load(*main, kvtest::full_hd_clip());
    ASSERT_TRUE(queue->add_to_queue());
    ASSERT_EQ(app.korvane.conversion_list.size(), 1u);
    // A copy: later changes to the loaded video do not reach the queue.
    EXPECT_NE(app.korvane.conversion_list[0].get(), app.korvane.current_video.get());
    EXPECT_FALSE(app.korvane.conversion_list[0]->video_settings.conversion_commands.empty());
    const auto saved = korvane::get_queue(app.korvane.queue_path);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].uuid, app.korvane.current_video->uuid);
    EXPECT_EQ(queue->rows->count(), 1);

    try {
        queue->add_to_queue();
        ADD_FAILURE() << "the same output was queued twice";
    } catch (const korvane::KorvaneInternalException& e) {
        EXPECT_EQ(std::string(e.what()), main->output_video() + " out file is already in queue");
    }
    EXPECT_EQ(app.korvane.conversion_list.size(), 1u);
    EXPECT_FALSE(queue->ignore_errors());
}

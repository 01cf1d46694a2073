/*
 * Checks the status and title texts of a queue entry, using one Video whose status is replaced for
 * each row and whose title sources are then filled in one after the other.
 */
#include "korvane/base/queue_texts.h"

#include <gtest/gtest.h>

using korvane::Video;

TEST(QueueTexts, StatusByItsFirstFlagAndTitleByWhatIsSet) {
    Video video;
    // Three empty commands supply the "of 3". current_command counts from 0, so 1 is shown as
    // "command 2 of 3".
    video.video_settings.conversion_commands.resize(3);
    const auto status = [](bool error, bool complete, bool running, bool cancelled, int command) {
        korvane::Status s;
        s.error = error;
        s.complete = complete;
        s.running = running;
        s.cancelled = cancelled;
        s.current_command = command;
        return s;
    };
    // The rows with several flags fix the order error, complete, running, cancelled: the last one
    // is cancelled but still shows its running command.
    const struct {
        korvane::Status status;
        std::string text;
    } statuses[] = {
        {status(false, false, false, false, 0), "Ready to encode"},
        {status(false, false, true, false, 1), "Encoding command 2 of 3"},
        {status(false, false, false, true, 0), "Cancelled"},
        // A failure outranks everything, completion outranks a run that was cut off.
        {status(true, true, true, true, 2), "Encoding errored"},
        {status(false, true, true, false, 2), "Encoding complete"},
        {status(false, false, true, true, 0), "Encoding command 1 of 3"},
    };
    for (const auto& c : statuses) {
        video.status = c.status;
        EXPECT_EQ(korvane::queue_status_text(video), c.text);
    }

    // Earlier settings stay in place, so each step also shows that the title wins over the file
    // name.
    EXPECT_EQ(korvane::queue_title(video), "");
    video.video_settings.output_path = "/videos/out dir/clip.mkv";
    EXPECT_EQ(korvane::queue_title(video), "clip.mkv");
    video.video_settings.video_title = "A Title";
    EXPECT_EQ(korvane::queue_title(video), "A Title");
}

/*
 * Turns a queued video's state into the translated status and title of its row.
 */
#include "korvane/base/queue_texts.h"

#include "korvane/base/language.h"

namespace korvane {

std::string queue_status_text(const Video& video) {
    const Status& s = video.status;
    // The first flag set wins, so an error hides any other state.
    if (s.error) return t("Encoding errored");
    if (s.complete) return t("Encoding complete");
    // The index counts from 0: current_command 0 with three commands reads "1 of 3".
    if (s.running)
        return t("Encoding command") + " " + std::to_string(s.current_command + 1) + " " + t("of") + " " +
               std::to_string(video.video_settings.conversion_commands.size());
    if (s.cancelled) return t("Cancelled");
    return t("Ready to encode");
}

std::string queue_title(const Video& video) {
    const VideoSettings& s = video.video_settings;
    if (!s.video_title.empty()) return s.video_title;
    // Without an output path the title is empty.
    return s.output_path ? s.output_path->filename().string() : std::string();
}

}  // namespace korvane

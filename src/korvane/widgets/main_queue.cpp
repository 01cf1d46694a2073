// Adding the loaded video to the queue: the queue tab checks and stores it;
// here the outcome is shown and the widget cleared for the next source.
#include "korvane/models/exceptions.h"
#include "korvane/widgets/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

std::optional<bool> Main::add_to_queue() {
    try {
        if (!video_options->queue->add_to_queue()) return false;
    } catch (const KorvaneInternalException& e) {
        report_failure(e.what());
        return std::nullopt;
    }
    video_options->update_queue();
    video_options->show_queue();
    clear_current_video();
    return true;
}

}  // namespace korvane

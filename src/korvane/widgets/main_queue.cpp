// Queueing the loaded video: the checks of its source and output, then the
// queue tab checks and stores it; here the outcome is shown and the widget
// cleared for the next source.
#include <QLineEdit>

#include <system_error>

#include "korvane/base/language.h"
#include "korvane/models/exceptions.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The same file under both names, links followed; a name that cannot be
// resolved is not the source.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::exists(b, ec) && fs::equivalent(a, b, ec);
    return !ec && same;
}

std::uintmax_t size_of(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return 0;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace

bool Main::encoding_checks() {
    if (!input_video || !app.korvane.current_video) {
        report_failure(t("Have to select a video first"));
        return false;
    }
    // Without a name the path would only be the folder and the extension.
    const std::string output = output_video();
    if (output.empty() || tarvik::text::strip(output_video_path_widget->text().toStdString()).empty()) {
        report_failure(t("Please specify output video"));
        return false;
    }
    if (same_file(*input_video, output)) {
        report_failure(t("Output video path is same as source!"));
        return false;
    }
    if (size_of(output) > 0 && !allow_overwrite(output)) return false;
    return true;
}

bool Main::allow_overwrite(const fs::path& output) {
    // Named on a line of its own: a run may ask about several files in turn.
    const auto clicked = dialog_service().question({.text = t("That output file already exists and is not empty!") +
                                                            "\n" + output.string(),
                                                    .yes_text = "Overwrite",
                                                    .no_text = "Cancel"});
    if (clicked != std::optional<std::string>("Overwrite")) return false;
    // The run that writes it need not ask again while it stays as it is.
    known_outputs_.note(output);
    return true;
}

bool Main::may_start(const Video& video) {
    const auto& output = video.video_settings.output_path;
    if (!output || size_of(*output) == 0 || known_outputs_.known(*output)) return true;
    return allow_overwrite(*output);
}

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

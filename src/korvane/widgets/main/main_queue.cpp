// Queueing the loaded video: the checks of its source and output, then the
// queue tab checks and stores it; here the outcome is shown and the widget
// cleared for the next source.
#include <QLineEdit>

#include <system_error>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/encoders/copy/command_builder.h"
#include "korvane/encoders/copy/main.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/rotation.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The same file under both names, links followed; a name that cannot be
// resolved is not the source.
bool same_file_on_disk(const fs::path& a, const fs::path& b) {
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

// The containers whose muxers (FFmpeg 5.1) write a copied stream's display
// rotation; Matroska, MPEG-TS, AVI and the rest drop it.
bool keeps_rotation(const fs::path& output) {
    const std::string ext = tarvik::text::lower_ascii(output.extension().string());
    return ext == ".mp4" || ext == ".mov" || ext == ".m4v";
}

// A turn counted counterclockwise, the way a user names it: "90° clockwise".
std::string turn_text(int counterclockwise) {
    const int clockwise = (360 - counterclockwise % 360) % 360;
    if (clockwise == 180) return "180°";
    if (clockwise < 180) return fmt::format("{}° ", clockwise) + t("clockwise");
    return fmt::format("{}° ", 360 - clockwise) + t("counterclockwise");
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
    if (same_file_on_disk(*input_video, output)) {
        report_failure(t("Output video path is same as source!"));
        return false;
    }
    if (!rotation_kept_or_accepted(output)) return false;
    if (size_of(output) > 0 && !allow_overwrite(output)) return false;
    return true;
}

bool Main::rotation_kept_or_accepted(const fs::path& output) {
    const auto plugin = current_encoder();
    const auto& video = app.korvane.current_video;
    if (!plugin || plugin->name != encoders::copy::Declaration::display_name || !video) return true;
    const ordered_json* stream = video->current_video_stream();
    if (!stream || rotation_of(*stream) == 0 || keeps_rotation(output)) return true;
    // The quarter turns chosen here may undo the source's own rotation.
    const int turn = encoders::copy::shown_rotation(*video);
    if (turn == 0) return true;
    const std::string go_on = t("Copy Anyway");
    const auto clicked = dialog_service().question(
        {.text = t("The copied picture is to be shown rotated by") + " " + turn_text(turn) + ".\n" +
                 output.extension().string() + ": " +
                 t("this container cannot keep a rotation, so the copy would play turned.") + "\n" +
                 t("Containers that keep it") + ": .mp4, .mov",
         .title = t("Rotation Not Kept"),
         .yes_text = go_on,
         .no_text = t("Change Container")});
    // Closed without an answer: nothing is queued, as with the change.
    return clicked == go_on;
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
    build_refusal_.reset();
    try {
        if (!video_options->queue->add_to_queue()) {
            // Refused by the commands' build (the checks have said why themselves).
            if (build_refusal_) report_failure(*build_refusal_);
            return false;
        }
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

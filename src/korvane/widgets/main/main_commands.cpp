// The main widget's refresh: every change gathers the choices of the controls
// and the panels into the current video's settings, has the current encoder's
// plug-in build the commands, shows them and, when the picture changed, asks
// for a new preview; and the small handlers of the track, interlace and HDR
// controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <string>

#include "korvane/base/command_line.h"
#include "korvane/base/language.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/encoders/common/settings_panel.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Whole seconds stay whole numbers in the command lines.
Number seconds(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) return Number(static_cast<long long>(value));
    return Number(value);
}

// The container's duration as the probe reported it; 0 when it reported none.
double probed_duration(const Video& video) {
    if (!video.format) return 0;
    const auto d = video.format->get("duration");
    try {
        if (d.is_number()) return d.get<double>();
        if (d.is_string()) return std::stod(d.get<std::string>());
    } catch (const std::exception&) {
        // unreadable: none reported
    }
    return 0;
}

bool interlaced(const Video& video) {
    if (const bool* flag = std::get_if<bool>(&video.interlaced)) return *flag;
    return !std::get<std::string>(video.interlaced).empty();
}

}  // namespace

void Main::page_update(bool build_thumbnail, bool force_build_thumbnail) {
    if (page_updating) {
        // Asked for by what the running refresh triggered: one more follows it.
        if (!pending_refresh_) pending_refresh_ = RefreshRequest{};
        RefreshRequest& next = *pending_refresh_;
        next.build_thumbnail = next.build_thumbnail || build_thumbnail;
        next.force_build_thumbnail = next.force_build_thumbnail || force_build_thumbnail;
        return;
    }
    page_updating = true;
    struct Unmark {
        Main& main;
        ~Unmark() {
            main.page_updating = false;
            main.pending_refresh_.reset();
        }
    } unmark{*this};
    refresh_once(build_thumbnail, force_build_thumbnail);
    // A refresh that keeps asking for itself would never end; a few rounds
    // are all that a chain of handlers needs.
    for (int round = 0; pending_refresh_ && round < 3; ++round) {
        const RefreshRequest next = *pending_refresh_;
        pending_refresh_.reset();
        refresh_once(next.build_thumbnail, next.force_build_thumbnail);
    }
    if (pending_refresh_) tarvik::logging::get_logger("korvane").warning("A refresh kept asking for itself; stopped");
}

void Main::refresh_once(bool build_thumbnail, bool force_build_thumbnail) {
    if (!initialized || loading_video || !app.korvane.current_video) return;
    video_options->refresh();
    build_commands();
    if (!build_thumbnail) return;
    std::string key = preview_key();
    if (key == last_thumb_hash && !force_build_thumbnail) return;
    last_thumb_hash = std::move(key);
    generate_thumbnail();
}

bool Main::build_commands() {
    const auto video = app.korvane.current_video;
    if (!initialized || !video || !video->streams || loading_video) return false;
    try {
        get_all_settings();
    } catch (const KorvaneInternalException& e) {
        error_message(e.what());
        return false;
    }
    if (auto refusal = options_refusal()) {
        // Its text goes into the lines as it stands: no line of it could be
        // split into the tool's arguments. Told where the lines are shown.
        if (refusal != build_refusal_) tarvik::logging::get_logger("korvane").warning(*refusal);
        video_options->commands->show_refusal(*refusal);
        build_refusal_ = std::move(refusal);
        return false;
    }
    build_refusal_.reset();
    const auto plugin = current_encoder();
    if (!plugin || !plugin->build) return false;
    std::vector<Command> commands = plugin->build(app.korvane);
    if (commands.empty()) return false;
    video_options->commands->update_commands(commands);
    video->video_settings.conversion_commands = std::move(commands);
    return true;
}

std::optional<std::string> Main::options_refusal() const {
    const auto& video = app.korvane.current_video;
    if (!video) return std::nullopt;
    const auto& record = video->video_settings.video_encoder_settings;
    if (!record || !split_failure(record->extra)) return std::nullopt;
    // Named by the caption beside it (each tool's panel has its own).
    std::string field = t("Custom ffmpeg options");
    if (const auto* panel = dynamic_cast<const SettingPanel*>(video_options->current_settings))
        if (const auto label = panel->labels.find("ffmpeg_options"); label != panel->labels.end() && label->second)
            field = label->second->text().toStdString();
    return t("A quote is not closed in the field") + " \"" + field + "\". " +
           t("Close it or remove it to build the commands.");
}

void Main::get_all_settings() {
    const auto video = app.korvane.current_video;
    if (!initialized || !video) return;
    const double end = end_time();
    const bool to_the_end =
        end == probed_duration(*video) || (end != 0 && std::fabs(video->duration.to_double() - end) <= 0.1);

    VideoSettings settings;
    settings.crop = build_crop();
    settings.resolution_method = resolution_method();
    settings.resolution_custom = resolution_custom();
    settings.start_time = seconds(start_time());
    settings.end_time = to_the_end ? Number(0) : seconds(end);
    settings.selected_track = original_video_track();
    settings.fast_seek = fast_time();
    settings.rotate = widgets.rotate->currentIndex();
    const auto [vertical, horizontal] = get_flips();
    settings.vertical_flip = vertical;
    settings.horizontal_flip = horizontal;
    settings.output_path = fs::path(output_video());
    settings.deinterlace = widgets.deinterlace->isChecked();
    settings.remove_metadata = remove_metadata();
    settings.copy_chapters = copy_chapters();
    settings.remove_hdr = remove_hdr();
    settings.video_title = video_options->advanced->video_title->text().toStdString();
    settings.video_track_title = video_options->advanced->video_track_title->text().toStdString();
    video->video_settings = std::move(settings);

    video_options->get_settings();
}

void Main::video_track_update() {
    const auto video = app.korvane.current_video;
    if (!video || loading_video) return;
    {
        LoadingGuard hold(*this);
        video->video_settings.selected_track = original_video_track();
        for (auto* field : {widgets.crop.top, widgets.crop.bottom, widgets.crop.left, widgets.crop.right})
            field->setText("0");
    }
    page_update();
}

void Main::interlace_update() {
    if (loading_video) return;
    const auto video = app.korvane.current_video;
    if (video && !widgets.deinterlace->isChecked() && interlaced(*video))
        error_message(t("This video has been detected to have an interlaced video.") + "\n" +
                          t("Not deinterlacing will result in banding after encoding."),
                      {}, false, "Warning");
    page_update();
}

void Main::hdr_update() {
    {
        // The colour choices and the panel follow under the loading flag, so
        // the toggle ends in exactly one refresh, whatever they change.
        LoadingGuard hold(*this);
        video_options->advanced->hdr_settings();
        encoder_settings_update();
    }
    page_update();
}

void Main::encoder_settings_update() { video_options->settings_update(); }

void Main::thumb_time_change() {
    // The slider and the key-frame box show another frame of the same
    // choices: no new commands, and the key stays, so the next refresh renders.
    generate_thumbnail();
}

void Main::thread_logger(const QString& text) {
    static constexpr std::pair<std::string_view, int> levels[] = {
        {"debug", tarvik::logging::DEBUG},     {"info", tarvik::logging::INFO},
        {"warning", tarvik::logging::WARNING}, {"error", tarvik::logging::ERROR},
        {"critical", tarvik::logging::CRITICAL}};
    const std::string line = text.toStdString();
    auto& log = tarvik::logging::get_logger("korvane");
    if (const auto colon = line.find(':'); colon != std::string::npos) {
        const std::string word = tarvik::text::lower_ascii(line.substr(0, colon));
        for (const auto& [name, level] : levels)
            if (word == name) return log.log(level, std::string_view(line).substr(colon + 1));
    }
    log.warning(line);
}

}  // namespace korvane

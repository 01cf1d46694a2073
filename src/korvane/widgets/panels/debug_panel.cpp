/*
 * Turns the application's state into YAML text and shows each part as a tab. The constructor and
 * reset both append through add, so tab order is call order. Pages are snapshots: later changes to
 * the configuration or encoders do not reach them.
 */
#include "korvane/widgets/panels/debug_panel.h"

#include <QTextBrowser>

#include "korvane/encoders/common/plugin.h"
#include "korvane/models/config.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

namespace {

const char* const current_video_page = "Current Video";

}  // namespace

DebugPanel::DebugPanel(QWidget* parent, KorvaneApp& app, bool developer_mode)
    : QTabWidget(parent), app_(app), developer_mode_(developer_mode) {
    if (!developer_mode_) {
        hide();
        return;
    }
    const Korvane& k = app_.korvane;
    if (k.config) add("Config", dump_yaml(records::dump(*k.config)));
    const ordered_json ffmpeg = {{"ffmpeg version", k.ffmpeg_version},
                                 {"ffprobe version", k.ffprobe_version},
                                 {"ffmpeg config", k.ffmpeg_config}};
    add("FFmpeg Details", dump_yaml(ffmpeg));
    ordered_json queue = ordered_json::array();
    for (const auto& video : k.conversion_list) queue.push_back(records::dump(*video));
    add("Queue", dump_yaml(queue));
    ordered_json encoders = ordered_json::object();
    // With no encoders loaded the page is still added, showing an empty object.
    if (k.encoders)
        for (const auto& [name, plugin] : *k.encoders)
            encoders[name] = {{"enable_audio", plugin->enable_audio},
                              {"enable_subtitles", plugin->enable_subtitles},
                              {"enable_attachments", plugin->enable_attachments}};
    add("Encoders", dump_yaml(encoders));
    add("Audio Encoders", dump_yaml(ordered_json(k.audio_encoders.value_or(std::vector<std::string>{}))));
    // Must stay the last page added, since reset looks for it only at the final index.
    if (k.current_video) add(current_video_page, dump_yaml(records::dump(*k.current_video)));
}

void DebugPanel::reset() {
    if (!developer_mode_ || !app_.korvane.current_video) return;
    const int last = count() - 1;
    // If no video was loaded at construction, the last tab is "Audio Encoders" (index 4 with a
    // configuration): nothing is removed and the video page becomes index 5.
    if (last >= 0 && tabText(last) == current_video_page) {
        QWidget* page = widget(last);
        removeTab(last);
        // removeTab does not delete the page, so without this each reset would leave another
        // browser alive under the panel.
        delete page;
    }
    add(current_video_page, dump_yaml(records::dump(*app_.korvane.current_video)));
}

void DebugPanel::add(const std::string& title, const std::string& text) {
    auto* view = new QTextBrowser(this);
    view->setReadOnly(true);
    // Plain text keeps angle brackets in the values from being read as HTML.
    view->setPlainText(QString::fromStdString(text));
    addTab(view, QString::fromStdString(title));
}

}  // namespace korvane

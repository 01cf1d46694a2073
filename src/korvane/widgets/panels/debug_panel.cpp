#include "korvane/widgets/panels/debug_panel.h"

#include <QPlainTextEdit>

#include "korvane/encoders/common/plugin.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

DebugPanel::DebugPanel(VideoOptions* container, KorvaneApp& app, bool developer_mode)
    : QTabWidget(container), app_(app), developer_mode_(developer_mode) {
    if (!developer_mode_) {
        hide();
        return;
    }
    reset();
}

void DebugPanel::reset() {
    if (!developer_mode_) return;
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        delete page;
    }
    const Korvane& k = app_.korvane;
    if (k.config) add("Config", records::dump(*k.config).dump(4));
    ordered_json ffmpeg = {{"ffmpeg_version", k.ffmpeg_version},
                           {"ffprobe_version", k.ffprobe_version},
                           {"ffmpeg_config", k.ffmpeg_config},
                           {"opencl_support", k.opencl_support}};
    add("FFmpeg Details", ffmpeg.dump(4));
    ordered_json queue = ordered_json::array();
    for (const auto& video : k.conversion_list) queue.push_back(records::dump(*video));
    add("Queue", queue.dump(4));
    ordered_json encoders = ordered_json::array();
    if (k.encoders)
        for (const auto& [name, plugin] : *k.encoders) encoders.push_back(name);
    add("Encoders", encoders.dump(4));
    add("Audio Encoders", ordered_json(k.audio_encoders.value_or(std::vector<std::string>{})).dump(4));
    if (k.current_video) add("Current Video", records::dump(*k.current_video).dump(4));
}

void DebugPanel::add(const std::string& title, const std::string& text) {
    auto* view = new QPlainTextEdit(QString::fromStdString(text), this);
    view->setReadOnly(true);
    addTab(view, QString::fromStdString(title));
}

}  // namespace korvane

#include "korvane/widgets/panels/info_panel.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <cctype>
#include <vector>

#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

InfoPanel::InfoPanel(VideoOptions* container, KorvaneApp& app) : QTabWidget(container), app_(app) {}

void InfoPanel::reset() {
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        delete page;
    }
    const auto& video = app_.korvane.current_video;
    if (!video || !video->streams) return;
    std::vector<const ordered_json*> streams;
    for (const auto& [kind, list] : video->streams->json().items())
        if (list.is_array())
            for (const auto& stream : list)
                if (stream.is_object()) streams.push_back(&stream);
    auto index_of = [](const ordered_json* s) {
        const auto it = s->find("index");
        return it != s->end() && it->is_number_integer() ? it->get<long long>() : 0;
    };
    std::stable_sort(streams.begin(), streams.end(),
                     [&](const ordered_json* a, const ordered_json* b) { return index_of(a) < index_of(b); });
    for (const auto* stream : streams) {
        std::string kind = stream->value("codec_type", std::string());
        if (!kind.empty()) kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
        const std::string title =
            std::to_string(index_of(stream)) + " " + kind + " " + stream->value("codec_name", std::string());
        auto* text = new QPlainTextEdit(QString::fromStdString(stream->dump(4)), this);
        text->setReadOnly(true);
        addTab(text, QString::fromStdString(title));
    }
}

}  // namespace korvane

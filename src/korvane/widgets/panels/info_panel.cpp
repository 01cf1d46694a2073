/*
 * Builds the tab's pages from the loaded video's probe data: reset() deletes the old pages,
 * collects pointers to the stream objects out of the JSON's lists, sorts them by index and adds
 * one text page for each.
 */
#include "korvane/widgets/panels/info_panel.h"

#include <QTextBrowser>

#include <algorithm>
#include <vector>

#include "korvane/models/json_text.h"
#include "korvane/probe/stream_texts.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

namespace {

long long index_of(const ordered_json& stream) { return whole_field(stream, "index").value_or(0); }

}  // namespace

InfoPanel::InfoPanel(QWidget* parent, KorvaneApp& app) : QTabWidget(parent), app_(app) {}

void InfoPanel::reset() {
    // removeTab() takes a page out of the tabs without deleting it, so the page is fetched first
    // and deleted here.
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
    // A stream with no readable index counts as 0; equal ones keep their JSON order.
    std::stable_sort(streams.begin(), streams.end(),
                     [](const ordered_json* a, const ordered_json* b) { return index_of(*a) < index_of(*b); });
    for (const auto* stream : streams) {
        auto* text = new QTextBrowser(this);
        text->setReadOnly(true);
        text->setPlainText(QString::fromStdString(dump_yaml(*stream)));
        addTab(text, QString::fromStdString(stream_page_title(*stream)));
    }
}

}  // namespace korvane

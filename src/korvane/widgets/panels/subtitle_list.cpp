#include "korvane/widgets/panels/subtitle_list.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>

#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

namespace {

constexpr std::array<std::string_view, 3> picture_codecs = {"dvd_subtitle", "hdmv_pgs_subtitle", "dvdsub"};

std::string text_of(const ordered_json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

SubtitleList::SubtitleList(VideoOptions* container, KorvaneApp& app) : QWidget(container), app_(app) {
    auto* layout = new QVBoxLayout(this);
    rows = new QListWidget(this);
    layout->addWidget(rows);
}

void SubtitleList::new_source() {
    rows->clear();
    const auto& video = app_.korvane.current_video;
    if (!video) return;
    video->subtitle_tracks.clear();
    if (!video->streams) return;
    for (const auto& stream : video->streams->get("subtitle", ordered_json::array())) {
        if (!stream.is_object()) continue;
        SubtitleTrack track;
        const auto index = stream.find("index");
        track.index = index != stream.end() && index->is_number_integer() ? index->get<int>() : 0;
        const std::string codec = text_of(stream, "codec_name");
        track.subtitle_type =
            std::find(picture_codecs.begin(), picture_codecs.end(), codec) != picture_codecs.end() ? "picture" : "text";
        track.long_name = text_of(stream, "codec_long_name");
        if (const auto tags = stream.find("tags"); tags != stream.end() && tags->is_object())
            track.language = text_of(*tags, "language");
        track.raw_info = Tessel(stream);
        track.enabled = true;
        track.burn_in = false;
        video->subtitle_tracks.push_back(std::move(track));
    }
    refresh();
}

void SubtitleList::reload(const std::vector<SubtitleTrack>&) { refresh(); }

void SubtitleList::refresh() {
    const auto& video = app_.korvane.current_video;
    if (video) {
        int outdex = 1 + static_cast<int>(std::count_if(video->audio_tracks.begin(), video->audio_tracks.end(),
                                                        [](const AudioTrack& a) { return a.enabled; }));
        for (auto& track : video->subtitle_tracks)
            if (track.enabled) track.outdex = outdex++;
    }
    show_rows();
}

void SubtitleList::remove_all() { rows->clear(); }

void SubtitleList::show_rows() {
    rows->clear();
    const auto& video = app_.korvane.current_video;
    if (!video) return;
    for (const auto& track : video->subtitle_tracks) {
        std::string text = std::to_string(track.index) + ": " + track.long_name;
        if (!track.language.empty()) text += " (" + track.language + ")";
        auto* row = new QListWidgetItem(QString::fromStdString(text), rows);
        row->setFlags(Qt::ItemIsEnabled);
        row->setCheckState(track.enabled ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace korvane

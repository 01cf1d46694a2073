#include "korvane/widgets/panels/cover_panel.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>

#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> cover_names = {"cover", "cover_land", "small_cover", "small_cover_land"};

}  // namespace

CoverPanel::CoverPanel(VideoOptions* container, KorvaneApp& app) : QWidget(container), app_(app) {
    auto* layout = new QVBoxLayout(this);
    rows = new QListWidget(this);
    layout->addWidget(rows);
}

void CoverPanel::new_source(const ordered_json& attachments) {
    clear_covers();
    const auto& video = app_.korvane.current_video;
    if (!video || !video->work_path || !attachments.is_array()) return;
    for (const auto& stream : attachments) {
        const auto tags = stream.find("tags");
        if (tags == stream.end() || !tags->is_object()) continue;
        const auto filename = tags->find("filename");
        if (filename == tags->end() || !filename->is_string()) continue;
        const fs::path file = filename->get<std::string>();
        const std::string stem = file.stem().string();
        if (std::find(cover_names.begin(), cover_names.end(), stem) == cover_names.end()) continue;
        const fs::path extracted = *video->work_path / file.filename();
        std::error_code ec;
        if (!fs::exists(extracted, ec)) continue;
        const auto index = stream.find("index");
        covers_.push_back({stem, index != stream.end() && index->is_number_integer() ? index->get<int>() : 0,
                           extracted});
    }
    std::stable_sort(covers_.begin(), covers_.end(), [](const Cover& a, const Cover& b) {
        auto rank = [](const std::string& n) { return std::find(cover_names.begin(), cover_names.end(), n); };
        return rank(a.name) < rank(b.name);
    });
    for (const auto& cover : covers_) {
        auto* row = new QListWidgetItem(QString::fromStdString(cover.name + ": " + cover.file.string()), rows);
        row->setFlags(Qt::ItemIsEnabled);
        row->setCheckState(Qt::Checked);
    }
}

void CoverPanel::update_cover_settings() {
    const auto& video = app_.korvane.current_video;
    if (!video) return;
    video->attachment_tracks.clear();
    int outdex = 1 + static_cast<int>(video->audio_tracks.size() + video->subtitle_tracks.size());
    for (const auto& cover : covers_) {
        AttachmentTrack track;
        track.outdex = outdex++;
        track.index = cover.index;
        track.attachment_type = "cover";
        track.file_path = cover.file;
        track.filename = cover.name;
        video->attachment_tracks.push_back(std::move(track));
    }
}

void CoverPanel::reload_from_queue(const ordered_json& streams, const std::vector<AttachmentTrack>&) {
    new_source(streams.is_object() && streams.contains("attachment") ? streams["attachment"] : ordered_json::array());
}

void CoverPanel::clear_covers() {
    covers_.clear();
    rows->clear();
}

}  // namespace korvane

#include "korvane/widgets/panels/audio_list.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cstdint>

#include "korvane/app/language.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

namespace {

std::string text_of(const ordered_json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string tag_of(const ordered_json& stream, const char* name) {
    const auto tags = stream.find("tags");
    if (tags == stream.end() || !tags->is_object()) return {};
    return text_of(*tags, name);
}

int whole_of(const ordered_json& record, const char* key, int fallback) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// The current video's audio records; none without a video.
std::vector<AudioTrack>* tracks_of(KorvaneApp& app) {
    return app.korvane.current_video ? &app.korvane.current_video->audio_tracks : nullptr;
}

}  // namespace

AudioList::AudioList(VideoOptions* container, KorvaneApp& app)
    : QWidget(container), app_(app) {
    auto* layout = new QVBoxLayout(this);
    rows = new QListWidget(this);
    layout->addWidget(rows);
}

void AudioList::new_source(const std::vector<std::string>&) {
    rows->clear();
    const auto& video = app_.korvane.current_video;
    if (!video) return;
    video->audio_tracks.clear();
    if (!video->streams) return;
    const ordered_json streams = video->streams->get("audio", ordered_json::array());
    int position = 1;
    for (const auto& stream : streams) {
        if (!stream.is_object()) continue;
        AudioTrack track;
        track.index = whole_of(stream, "index", 0);
        track.outdex = position++;
        track.title = tag_of(stream, "title");
        track.language = tag_of(stream, "language");
        if (const auto p = text_of(stream, "profile"); !p.empty()) track.profile = p;
        track.channels = whole_of(stream, "channels", 2);
        track.codec = text_of(stream, "codec_name");
        track.raw_info = Tessel(stream);
        track.friendly_info = fmt::format("{}: {} {} {}", track.index, track.codec, text_of(stream, "channel_layout"),
                                          track.language);
        if (const auto d = stream.find("disposition"); d != stream.end() && d->is_object())
            for (const auto& [name, value] : d->items()) track.dispositions[name] = value.is_number() && value != 0;
        track.enabled = true;
        track.original = true;
        video->audio_tracks.push_back(std::move(track));
    }
    refresh();
}

void AudioList::apply_profile_settings(const Profile& profile, const ordered_json& original_tracks,
                                       const std::vector<std::string>& audio_formats, bool) {
    const bool none_chosen = std::holds_alternative<bool>(profile.audio_filters);
    if (!std::holds_alternative<std::vector<AudioMatch>>(profile.audio_filters) && !none_chosen) {
        if (auto* tracks = tracks_of(app_))
            for (auto& track : *tracks) track.enabled = true;
        refresh();
        return;
    }
    new_source(audio_formats);
    if (!tracks_of(app_)) return;
    auto& tracks = *tracks_of(app_);
    for (auto& track : tracks) track.enabled = false;
    const auto picks = apply_audio_filters(profile.audio_filters, original_tracks);
    if (!none_chosen && !tracks.empty() && picks.empty()) {
        if (yes_no_message(t("No audio tracks matched for this profile, enable first track?"), "No Audio Match")
                .value_or(false))
            tracks.front().enabled = true;
    }
    for (const auto& [stream, rule] : picks) {
        const long long index = stream.get<long long>("index", -1);
        for (auto& track : tracks) {
            if (track.index != index || track.enabled) continue;
            track.enabled = true;
            track.downmix = rule.downmix;
            if (rule.conversion) track.conversion_codec = *rule.conversion;
            track.conversion_bitrate = rule.bitrate;
            break;
        }
    }
    refresh();
}

void AudioList::reload(const std::vector<AudioTrack>&, const std::vector<std::string>&) { refresh(); }

void AudioList::refresh() {
    int outdex = 1;
    if (auto* tracks = tracks_of(app_))
        for (auto& track : *tracks)
            if (track.enabled) track.outdex = outdex++;
    show_rows();
}

void AudioList::remove_all() { rows->clear(); }

void AudioList::show_rows() {
    rows->clear();
    const auto* tracks = tracks_of(app_);
    if (!tracks) return;
    for (const auto& track : *tracks) {
        std::string text = track.friendly_info;
        if (!track.title.empty()) text += " - " + track.title;
        if (!track.conversion_codec.empty()) text += "  -> " + track.conversion_codec;
        auto* row = new QListWidgetItem(QString::fromStdString(text), rows);
        row->setFlags(Qt::ItemIsEnabled);
        row->setCheckState(track.enabled ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace korvane

/*
 * Fills audio and subtitle track records from single stream maps. Both builders read tags through
 * `stream_tag` and flags through `stream_dispositions`, and keep the probed map in the record as
 * `raw_info`. The caller supplies each stream's position within its kind, from which the output
 * number follows; audio tracks are numbered before subtitles.
 */
#include "korvane/probe/stream_tracks.h"

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/models/json_text.h"

namespace korvane {

std::string stream_tag(const ordered_json& stream, const char* name) {
    // find gives end() for a JSON value that is no object, so an odd stream map reads as having no
    // tags.
    const auto tags = stream.find("tags");
    return tags == stream.end() ? std::string() : text_field(*tags, name);
}

FlagMap stream_dispositions(const ordered_json& stream) {
    FlagMap flags;
    // items() is reached only for an object, so a disposition of another type gives an empty map.
    // {"default": 1, "forced": 0} gives default true and forced false; a flag written as text
    // counts as false.
    if (const auto d = stream.find("disposition"); d != stream.end() && d->is_object())
        for (const auto& [name, value] : d->items())
            flags[name] = value.is_boolean() ? value.get<bool>() : value.is_number() && value != 0;
    return flags;
}

std::string audio_friendly_info(const ordered_json& stream) {
    // Title "Main", codec "dts", profile "DTS-HD MA" and 6 channels give "Main - dts (DTS-HD MA) -
    // 6 channels", with the last word translated.
    std::string out = stream_tag(stream, "title") + " - " + text_field(stream, "codec_name");
    if (const std::string profile = text_field(stream, "profile"); !profile.empty()) out += " (" + profile + ")";
    const auto channels = whole_field(stream, "channels");
    out += " - " + std::to_string(channels.value_or(0)) + " " + t("channels");
    return out;
}

AudioTrack audio_track_from_stream(const ordered_json& stream, int position) {
    AudioTrack track;
    track.index = static_cast<int>(whole_field(stream, "index").value_or(0));
    // `index` is the stream's number in the source, `outdex` its one-based output number: the
    // first audio stream gets 1.
    track.outdex = position + 1;
    track.title = stream_tag(stream, "title");
    track.language = stream_tag(stream, "language");
    // An empty profile is not assigned, so the record keeps its own default.
    if (const std::string profile = text_field(stream, "profile"); !profile.empty()) track.profile = profile;
    track.channels = static_cast<int>(whole_field(stream, "channels").value_or(2));
    track.enabled = true;
    track.original = true;
    track.raw_info = Tessel(stream);
    track.friendly_info = audio_friendly_info(stream);
    track.dispositions = stream_dispositions(stream);
    return track;
}

std::string subtitle_type_of(std::string_view codec_name) {
    // The comparison is exact and case-sensitive, and an empty name matches nothing, which makes
    // it text.
    return std::find(picture_subtitle_codecs.begin(), picture_subtitle_codecs.end(), codec_name) !=
                   picture_subtitle_codecs.end()
               ? "picture"
               : "text";
}

SubtitleTrack subtitle_track_from_stream(const ordered_json& stream, int position, int audio_tracks, bool enabled) {
    SubtitleTrack track;
    track.index = static_cast<int>(whole_field(stream, "index").value_or(0));
    // With two audio tracks holding 1 and 2, the first subtitle gets 2 + 0 + 1 = 3. A caller must
    // pass the count of output audio tracks, or the numbers collide.
    track.outdex = audio_tracks + position + 1;
    track.dispositions = stream_dispositions(stream);
    track.burn_in = false;
    track.language = stream_tag(stream, "language");
    track.subtitle_type = subtitle_type_of(text_field(stream, "codec_name"));
    track.enabled = enabled;
    track.long_name = text_field(stream, "codec_long_name");
    // The fallback reads `subtitle_type`, which therefore has to be set before this line.
    if (track.long_name.empty()) track.long_name = t("Subtitle Type") + ":" + track.subtitle_type;
    track.raw_info = Tessel(stream);
    return track;
}

}  // namespace korvane

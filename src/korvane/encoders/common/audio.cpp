/*
 * Writes the audio part of an FFmpeg line, one track after another. Each enabled track is mapped,
 * tagged and then either copied or converted. A conversion settles its channel layout first, then
 * its rate from the typed bitrate or the quality index. The source's channel count comes from the
 * probe where it has one, because the bitrates in the quality table are per channel.
 */
#include "korvane/encoders/common/audio.h"

#include <algorithm>

#include "korvane/encoders/common/quoting.h"
#include "korvane/models/json_text.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

// Only the ending is looked at, in any case: "192" becomes "192k", while "1.5M" and "640kb" stay
// as typed. The number itself is not checked.
std::string audio_bitrate_text(const std::string& typed) {
    const std::string l = tarvik::text::lower_ascii(typed);
    for (std::string_view unit : {"k", "m", "g", "kb", "mb", "gb"})
        if (l.ends_with(unit)) return typed;
    return typed + "k";
}

namespace {

// The pointer leads into the track's own probe record, so it must not outlive the track. A JSON
// null counts as absent, which spares the callers a second test.
const ordered_json* probe_value(const AudioTrack& track, const char* key) {
    if (!track.raw_info) return nullptr;
    const auto& j = track.raw_info->json();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

bool downmix_chosen(const AudioTrack& track) {
    return track.downmix && !track.downmix->empty() && *track.downmix != "No Downmix";
}

// The chosen downmix wins, then the probed layout; stereo is the last resort and is logged, since
// it may not match the source.
std::string channel_layout(const AudioTrack& track) {
    if (downmix_chosen(track)) return *track.downmix;
    const auto* v = probe_value(track, "channel_layout");
    if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    tarvik::logging::get_logger("korvane").warning(
        "Could not determine channel layout, defaulting to stereo, please manually specify");
    return "stereo";
}

std::string conversion(const AudioTrack& track, const std::string& n) {
    const std::string& codec = track.conversion_codec;
    const std::string layout = channel_layout(track);

    std::string downmix;
    if (downmix_chosen(track)) {
        // Only a downmix has its name looked up: "5.1" on output stream 1 gives "-ac:1 6". A
        // probed layout outside the table therefore raises nothing.
        const auto count = channel_count(layout);
        if (!count) throw tarvik::KeyError("Unknown channel layout '" + layout + "'");
        downmix = "-ac:" + n + " " + std::to_string(*count);
    }

    // A typed bitrate wins over the quality index, and lossless codecs get neither.
    std::string rate;
    if (!is_lossless(codec)) {
        if (track.conversion_bitrate && !track.conversion_bitrate->empty())
            rate = "-b:" + n + " " + quote_word(audio_bitrate_text(*track.conversion_bitrate));
        else if (track.conversion_aq)
            rate = audio_quality_converter(*track.conversion_aq, codec, source_channels(track), track.outdex);
        // Neither given: the encoder's own default rate applies.
    }

    std::string out = "-c:" + n + " " + quote_word(codec) + " " + rate + " " + downmix + " -filter:" + n + " ";
    append_quoted(out, "aformat=channel_layouts=" + layout);
    return out;
}

}  // namespace

int source_channels(const AudioTrack& track) {
    // The probe may hold the count as a number or as text; both are read.
    if (track.raw_info)
        if (const auto n = whole_field(track.raw_info->json(), "channels", Whole::NumberOrText))
            return static_cast<int>(*n);
    return track.channels;
}

std::optional<int> channel_count(std::string_view layout) {
    for (const auto& entry : channel_list)
        if (entry.name == layout) return entry.channels;
    return std::nullopt;
}

bool is_lossless(std::string_view codec) {
    return std::find(lossless.begin(), lossless.end(), codec) != lossless.end();
}

// The clamp keeps the index inside the ten-row table. Quality 3 for a stereo track gives 48 * 2 =
// 96k with libopus, and four times that, 384k, with ac3. MP3 takes the index itself, since LAME's
// quality scale also runs from 0, the best, to 9.
std::string audio_quality_converter(int quality, std::string_view codec, int channels, int track_number) {
    const auto& step = quality_table[static_cast<std::size_t>(std::clamp(quality, 0, 9))];
    const std::string n = std::to_string(track_number);
    const auto kbps = [&](int factor) { return std::to_string(step.base_kbps * channels * factor) + "k"; };

    if (codec == "libopus") return " -vbr:" + n + " on -b:" + n + " " + kbps(1) + " ";
    if (codec == "aac") return " -q:" + n + " " + std::string(step.aac) + " ";
    if (codec == "libfdk_aac") return " -q:" + n + " " + std::string(step.fdk_aac) + " ";
    if (codec == "libvorbis" || codec == "vorbis") return " -q:" + n + " " + std::string(step.vorbis) + " ";
    if (codec == "libmp3lame" || codec == "mp3")
        return " -q:" + n + " " + std::to_string(std::clamp(quality, 0, 9)) + " ";
    if (codec == "ac3" || codec == "eac3" || codec == "truehd") return " -b:" + n + " " + kbps(4) + " ";
    return " -b:" + n + " " + kbps(1) + " ";
}

// `index` names the stream in the input file and `outdex` the one in the output, so every option
// after "-map" uses `outdex`.
std::string build_audio(const std::vector<AudioTrack>& audio_tracks, int audio_file_index) {
    std::string out;
    const std::string f = std::to_string(audio_file_index);
    for (const auto& track : audio_tracks) {
        if (!track.enabled) continue;
        const std::string n = std::to_string(track.outdex);
        if (!out.empty()) out += ' ';

        out += "-map " + f + ":" + std::to_string(track.index);
        // The title is both the stream title and the handler name, also when empty.
        out += " -metadata:s:" + n + " title=";
        append_quoted(out, track.title);
        out += " -metadata:s:" + n + " handler=";
        append_quoted(out, track.title);
        if (!track.language.empty()) {
            out += " -metadata:s:" + n + " language=";
            append_quoted(out, track.language);
        }

        if (track.conversion_codec.empty() || track.conversion_codec == "none")
            out += " -c:" + n + " copy";
        else
            out += " " + conversion(track, n);

        if (!track.dispositions.empty()) {
            // Flags that are on are joined with "+", such as "default+forced". When all are off,
            // "0" is written, because FFmpeg would otherwise carry the source's flags over. An
            // empty map writes no option at all.
            std::string names;
            for (const auto& [name, on] : track.dispositions) {
                if (!on) continue;
                if (!names.empty()) names += '+';
                names += name;
            }
            out += " -disposition:" + n + " " + (names.empty() ? std::string("0") : quote_word(names));
        }
    }
    // FFmpeg's own encoders for these formats are experimental.
    if (out.find(" truehd ") != std::string::npos || out.find(" opus ") != std::string::npos ||
        out.find(" dca ") != std::string::npos)
        out += " -strict -2 ";
    return out;
}

}  // namespace korvane

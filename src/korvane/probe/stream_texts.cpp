/*
 * Builds display texts from the stream maps that probing stored on a video. `video_track_entries`
 * walks the video list that `probed_streams` hands out and adds HDR marks by comparing stream
 * indexes with the video's two HDR lists. `stream_page_title` works on a single stream map of any
 * kind. Missing fields fall back to defaults, so an incomplete map still gets a text.
 */
#include "korvane/probe/stream_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "korvane/models/json_text.h"

namespace korvane {

const ordered_json& probed_streams(const Video& video, const char* kind) {
    // One shared empty array lets the function return a reference in every case. A found list
    // belongs to `video.streams` and is valid only as long as that is.
    static const ordered_json none = ordered_json::array();
    if (!video.streams || !video.streams->contains(kind)) return none;
    return (*video.streams)[kind];
}

std::string stream_page_title(const ordered_json& stream) {
    std::string kind = text_field(stream, "codec_type");
    bool word_start = true;
    for (char& c : kind) {
        // toupper and tolower are undefined for negative values, which a plain char may hold for
        // non-ASCII bytes.
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
        // A character that is neither letter nor digit starts a new word: "foo-bar" becomes
        // "Foo-Bar".
        word_start = !std::isalnum(u);
    }
    return std::to_string(whole_field(stream, "index").value_or(0)) + ": " + kind + " (" +
           text_field(stream, "codec_name") + ")";
}

std::vector<std::string> video_track_entries(const Video& video) {
    // HDR10 entries without a readable index are left out instead of defaulting to 0, which would
    // mark stream 0 by mistake.
    std::set<long long> hdr10;
    for (const auto& entry : video.hdr10_streams)
        if (const auto index = whole_field(entry.json(), "index", Whole::NumberOrText)) hdr10.insert(*index);
    std::vector<std::string> entries;
    for (const auto& stream : probed_streams(video, "video")) {
        const long long index = whole_field(stream, "index", Whole::NumberOrText).value_or(0);
        std::string entry = fmt::format("{}: {} {}-bit {}", index, text_field(stream, "codec_name"),
                                        whole_field(stream, "bit_depth", Whole::NumberOrText).value_or(8),
                                        text_field(stream, "color_primaries"));
        // The marks are independent, so a stream may carry either, both or neither.
        if (hdr10.count(index)) entry += " - HDR10";
        if (std::find(video.hdr10_plus.begin(), video.hdr10_plus.end(), index) != video.hdr10_plus.end())
            entry += " | HDR10+";
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace korvane

#include "korvane/probe/stream_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "korvane/models/json_text.h"

namespace korvane {

namespace {

long long index_of(const ordered_json& stream) {
    const auto it = stream.find("index");
    return it != stream.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::optional<long long> whole_at(const ordered_json& map, const char* key) {
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : records::whole_value(*it);
}

}  // namespace

const ordered_json& probed_streams(const Video& video, const char* kind) {
    static const ordered_json none = ordered_json::array();
    if (!video.streams || !video.streams->contains(kind)) return none;
    return (*video.streams)[kind];
}

std::string stream_page_title(const ordered_json& stream) {
    std::string kind = text_field(stream, "codec_type");
    bool word_start = true;
    for (char& c : kind) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
        word_start = !std::isalnum(u);
    }
    return std::to_string(index_of(stream)) + ": " + kind + " (" + text_field(stream, "codec_name") + ")";
}

std::vector<std::string> video_track_entries(const Video& video) {
    std::set<long long> hdr10;
    for (const auto& entry : video.hdr10_streams)
        if (const auto index = whole_at(entry.json(), "index")) hdr10.insert(*index);
    std::vector<std::string> entries;
    for (const auto& stream : probed_streams(video, "video")) {
        const long long index = whole_at(stream, "index").value_or(0);
        std::string entry =
            fmt::format("{}: {} {}-bit {}", index, text_field(stream, "codec_name"),
                        whole_at(stream, "bit_depth").value_or(8), text_field(stream, "color_primaries"));
        if (hdr10.count(index)) entry += " - HDR10";
        if (std::find(video.hdr10_plus.begin(), video.hdr10_plus.end(), index) != video.hdr10_plus.end())
            entry += " | HDR10+";
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace korvane

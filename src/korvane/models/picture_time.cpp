/*
 * Works out how long a picture lasts from probed data. The stream's own duration comes first, then
 * its length tags, and picture_duration finally limits the result by the container's duration.
 */
#include "korvane/models/picture_time.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace korvane {

namespace {

// Takes a number or a text that is a number to its last character: "12.5" gives 12.5, while "N/A",
// "12s", zero and negative values give none.
std::optional<double> positive_seconds(const ordered_json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d > 0) return d;
        return std::nullopt;
    }
    if (!v.is_string()) return std::nullopt;
    const std::string& text = v.get_ref<const std::string&>();
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(d) || d <= 0) return std::nullopt;
    return d;
}

// Hours, minutes and seconds with a fraction: "01:02:03.5".
std::optional<double> clock_seconds(const std::string& text) {
    const auto first = text.find(':');
    const auto second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const long hours = std::strtol(text.c_str(), &end, 10);
    // Each parse has to stop exactly at the next colon, which refuses stray characters.
    // "01:02:03.5" gives 3600 + 120 + 3.5 = 3723.5 seconds.
    if (end != text.c_str() + first || hours < 0) return std::nullopt;
    const long minutes = std::strtol(text.c_str() + first + 1, &end, 10);
    if (end != text.c_str() + second || minutes < 0 || minutes > 59) return std::nullopt;
    const char* rest = text.c_str() + second + 1;
    const double seconds = std::strtod(rest, &end);
    if (end == rest || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds >= 60) return std::nullopt;
    const double total = static_cast<double>(hours) * 3600 + static_cast<double>(minutes) * 60 + seconds;
    if (total <= 0) return std::nullopt;
    return total;
}

bool is_length_tag(std::string key) {
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key == "DURATION" || key.starts_with("DURATION-");
}

}  // namespace

std::optional<double> stream_length(const ordered_json& stream) {
    if (!stream.is_object()) return std::nullopt;
    // An unusable duration does not end the search; the tags are tried next.
    if (auto d = stream.find("duration"); d != stream.end())
        if (const auto seconds = positive_seconds(*d)) return seconds;
    auto tags = stream.find("tags");
    if (tags == stream.end() || !tags->is_object()) return std::nullopt;
    for (const auto& [key, value] : tags->items())
        if (is_length_tag(key) && value.is_string())
            if (const auto seconds = clock_seconds(value.get<std::string>())) return seconds;
    return std::nullopt;
}

double picture_duration(const Video& video) {
    // A negative container duration counts as unknown, like 0.
    const double container = std::max(0.0, video.duration.to_double());
    const ordered_json* stream = video.current_video_stream();
    const auto own = stream ? stream_length(*stream) : std::nullopt;
    if (!own) return container;
    // With 60 seconds of its own in a 90-second container the result is 60; with an unknown
    // container length, its own length stands.
    return container > 0 ? std::min(*own, container) : *own;
}

}  // namespace korvane

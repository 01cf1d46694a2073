/*
 * Derives facts about one selected video stream from stored probe data. The picture size, colour
 * texts, frame rates and seek limit start by finding the stream whose own index equals
 * selected_track, and the HDR10 values match their separate list by the same number. Missing or
 * unusable probe values turn into zero, an empty text, a null pointer or an empty optional, so
 * callers test the result. Returned pointers lead into the Video's own JSON and hold only while
 * that data stays unchanged.
 */
#include "korvane/models/video.h"

#include "korvane/models/record_code.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "korvane/models/picture_time.h"
#include "korvane/models/rotation.h"

namespace korvane {

KV_RECORD_CODE(Crop)
KV_RECORD_CODE(VideoSettings)
KV_RECORD_CODE(Status)
KV_RECORD_CODE(Video)

// Out of line so that users of the header share one copy of them.
VideoSettings::VideoSettings() = default;
VideoSettings::VideoSettings(const VideoSettings&) = default;
VideoSettings::VideoSettings(VideoSettings&&) noexcept = default;
VideoSettings& VideoSettings::operator=(const VideoSettings&) = default;
VideoSettings& VideoSettings::operator=(VideoSettings&&) noexcept = default;
VideoSettings::~VideoSettings() = default;

namespace video_conversions {

// Only {} is answered with a JSON null. Any other value, even null itself, gets nullopt, which is
// not the same as an optional holding null.
std::optional<ordered_json> empty_crop(const ordered_json& v) {
    if (v.is_object() && v.empty()) return ordered_json(nullptr);
    return std::nullopt;
}

}  // namespace video_conversions

namespace {

// A probe value such as a width "1920" read as a whole number.
std::optional<long long> whole_at(const ordered_json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    return records::whole_value(*it);
}

// Matches the stream's "index" value, not its place in the list: with indexes 0 and 3, track 3
// finds the second entry. A stream without a readable index matches no track, not even 0.
const ordered_json* video_stream(const ordered_json& streams, int track) {
    if (!streams.is_object()) return nullptr;
    auto list = streams.find("video");
    if (list == streams.end() || !list->is_array()) return nullptr;
    for (const auto& s : *list)
        if (whole_at(s, "index") == track) return &s;
    return nullptr;
}

int clamp_int(std::optional<long long> v) {
    // Out-of-range sizes become 0, not the nearest limit, and the upper bound keeps the cast
    // within int.
    if (!v || *v < 0 || *v > 1'000'000'000) return 0;
    return static_cast<int>(*v);
}

// A positive finite number written as text ("0.041667", "24"); nothing for
// "N/A", an empty text or anything else.
std::optional<double> positive_number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text left after the number, as in "24 fps", refuses the whole value. The finite check is
    // needed because strtod also accepts "inf" and "nan".
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

// A probe value that ffprobe writes as text or as a number.
std::optional<double> positive_at(const ordered_json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_string()) return positive_number(it->get<std::string>());
    if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() > 0) return it->get<double>();
    return std::nullopt;
}

// Frames per second of a rate text such as "24000/1001"; nothing for "0/0".
std::optional<double> rate_at(const ordered_json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    const std::string text = it->get<std::string>();
    const auto slash = text.find('/');
    // Without a slash, substr takes the whole text and the divisor is 1, so "25" gives 25. Zero is
    // not positive, so "0/0" stops before the division.
    const auto n = positive_number(text.substr(0, slash));
    const auto d = slash == std::string::npos ? std::optional<double>(1) : positive_number(text.substr(slash + 1));
    if (!n || !d) return std::nullopt;
    return *n / *d;
}

}  // namespace

std::pair<int, int> determine_rotation(const ordered_json& streams, int track) {
    const auto* s = video_stream(streams, track);
    if (!s) return {0, 0};
    const int w = clamp_int(whole_at(*s, "width"));
    const int h = clamp_int(whole_at(*s, "height"));
    // A 1920 by 1080 stream turned by 90 degrees gives (1080, 1920); a half turn leaves the order
    // alone.
    if (const int rotation = rotation_of(*s); rotation == 90 || rotation == 270) return {h, w};
    return {w, h};
}

const ordered_json* Video::current_video_stream() const {
    if (!streams) return nullptr;
    return video_stream(streams->json(), video_settings.selected_track);
}

int Video::width() const {
    return streams ? determine_rotation(streams->json(), video_settings.selected_track).first : 0;
}

int Video::height() const {
    return streams ? determine_rotation(streams->json(), video_settings.selected_track).second : 0;
}

const ordered_json* Video::hdr10_entry() const {
    // An entry carries its stream's index, so the list need not cover every stream or follow their
    // order.
    for (const auto& entry : hdr10_streams)
        if (whole_at(entry.json(), "index") == video_settings.selected_track) return &entry.json();
    return nullptr;
}

const ordered_json* Video::master_display() const {
    const auto* entry = hdr10_entry();
    if (!entry) return nullptr;
    auto it = entry->find("master_display");
    if (it == entry->end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> Video::cll() const {
    const auto* entry = hdr10_entry();
    if (!entry) return std::nullopt;
    auto it = entry->find("cll");
    if (it == entry->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string Video::stream_text(const char* key) const {
    const auto* s = current_video_stream();
    if (!s) return {};
    auto it = s->find(key);
    if (it == s->end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // A value that is not text is given as its JSON form, so the number 8 becomes "8".
    return it->dump();
}

std::string Video::color_space() const { return stream_text("color_space"); }
std::string Video::color_primaries() const { return stream_text("color_primaries"); }
std::string Video::color_transfer() const { return stream_text("color_transfer"); }
std::string Video::pix_fmt() const { return stream_text("pix_fmt"); }
std::string Video::frame_rate() const { return stream_text("r_frame_rate"); }
std::string Video::average_frame_rate() const { return stream_text("avg_frame_rate"); }

// For example, 250 frames at 25 per second last 10 seconds: a frame takes 0.04, the last one
// starts at 249 * 0.04 = 9.96, and the result is 9.94. If the container runs 12 seconds because of
// its sound, the frame count still gives 9.94.
double Video::last_picture_seek() const {
    const double duration_seconds = std::max(0.0, duration.to_double());
    const ordered_json* s = current_video_stream();
    if (!s || !s->is_object()) return duration_seconds;
    std::optional<double> fps = rate_at(*s, "avg_frame_rate");
    // The average comes first; a value such as "0/0" yields nothing and falls through to
    // r_frame_rate.
    if (!fps) fps = rate_at(*s, "r_frame_rate");
    if (!fps) return duration_seconds;
    const double frame = 1 / *fps;
    // The container's length is the weakest source, kept only if the stream gives neither a frame
    // count nor a length of its own.
    double last_start = duration_seconds - frame;
    if (const auto frames = positive_at(*s, "nb_frames"))
        last_start = (std::floor(*frames) - 1) * frame;
    else if (const auto own = stream_length(*s))
        last_start = *own - frame;
    // The container may run on past the picture (a longer sound track), never the other way.
    if (duration_seconds > 0) last_start = std::min(last_start, duration_seconds - frame);
    // For a single frame last_start is 0, and half a frame earlier would be negative.
    return std::max(0.0, last_start - frame / 2);
}

// The text is width:height, where -8 tells FFmpeg's scale filter to work out that side from the
// aspect ratio in multiples of 8. A value of "1280" gives "1280:-8" for "width" and "-8:1280" for
// "height".
std::optional<std::string> Video::scale() const {
    const auto& vs = video_settings;
    // Without a value there is nothing to resize to.
    if (vs.resolution_method == "auto" || !vs.resolution_custom || vs.resolution_custom->empty()) return std::nullopt;
    const std::string& custom = *vs.resolution_custom;
    if (vs.resolution_method == "custom") return custom;
    if (vs.resolution_method == "long edge") {
        const auto [w, h] = streams ? determine_rotation(streams->json(), vs.selected_track) : std::pair{0, 0};
        // Uses the size after rotation, so an upright phone video has its height set. A square
        // picture, or an unknown size of (0, 0), also takes the height branch.
        return w > h ? custom + ":-8" : "-8:" + custom;
    }
    if (vs.resolution_method == "width") return custom + ":-8";
    // Reached by "height" and by any method text not matched above.
    return "-8:" + custom;
}

}  // namespace korvane

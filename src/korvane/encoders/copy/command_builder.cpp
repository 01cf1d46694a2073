#include "korvane/encoders/copy/command_builder.h"

#include <cmath>
#include <cstdlib>

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::copy {

namespace {

// A probed angle in whole degrees without sign, within one turn. The probe
// reads the file's own tags, so any number may stand there: reducing first
// keeps the sign removal and the sum below from overflowing.
long long turn_degrees(const ordered_json& v) {
    long long degrees = 0;
    if (v.is_number_unsigned()) {
        degrees = static_cast<long long>(v.get<unsigned long long>() % 360);
    } else if (v.is_number_integer()) {
        degrees = v.get<long long>() % 360;
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        degrees = std::isfinite(d) ? static_cast<long long>(std::fmod(d, 360.0)) : 0;
    } else if (v.is_string()) {
        degrees = records::parse_whole(v.get_ref<const std::string&>()).value_or(0) % 360;
    }
    return std::llabs(degrees);
}

// The stream's rotate tag, else its first side data entry's rotation, else 0.
long long source_rotation(const ordered_json& stream) {
    if (const auto tags = stream.find("tags"); tags != stream.end() && tags->is_object()) {
        if (const auto rotate = tags->find("rotate"); rotate != tags->end()) return turn_degrees(*rotate);
    }
    if (const auto list = stream.find("side_data_list");
        list != stream.end() && list->is_array() && !list->empty() && list->front().is_object()) {
        if (const auto rotation = list->front().find("rotation"); rotation != list->front().end())
            return turn_degrees(*rotation);
    }
    return 0;
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const CopySettings& s = settings_as<CopySettings>(video);
    const ordered_json* stream = video.current_video_stream();
    if (!stream) return {};

    const auto parts = generate_all(korvane, {.encoder = "copy", .disable_filters = true}, context.platform);

    const VideoSettings& vs = video.video_settings;
    std::string rotation;
    if (vs.output_path && lower(vs.output_path->filename().string()).ends_with("mp4")) {
        // A turn of a full circle or more is written as the angle it comes to.
        const long long degrees = ((source_rotation(*stream) + 90LL * vs.rotate) % 360 + 360) % 360;
        rotation = "-metadata:s:v rotate=" + std::to_string(degrees);
    }
    return {
        ffmpeg_command(join_line({parts.beginning, rotation, s.extra, parts.ending}), "No Video Encoding", context)};
}

}  // namespace korvane::encoders::copy

#include "korvane/encoders/copy/command_builder.h"

#include <cstdlib>

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::copy {

namespace {

std::optional<long long> whole(const ordered_json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) return static_cast<long long>(v.get<double>());
    if (v.is_string()) return records::parse_whole(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Degrees without sign: the stream's rotate tag, else its first side data
// entry's rotation, else 0.
long long source_rotation(const ordered_json& stream) {
    if (const auto tags = stream.find("tags"); tags != stream.end() && tags->is_object()) {
        if (const auto rotate = tags->find("rotate"); rotate != tags->end())
            return std::llabs(whole(*rotate).value_or(0));
    }
    if (const auto list = stream.find("side_data_list");
        list != stream.end() && list->is_array() && !list->empty() && list->front().is_object()) {
        if (const auto rotation = list->front().find("rotation"); rotation != list->front().end())
            return std::llabs(whole(*rotation).value_or(0));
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

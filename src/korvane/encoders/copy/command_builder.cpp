/*
 * Builds the one FFmpeg command that copies the video stream without encoding it. Since copied
 * pictures cannot be turned by a filter, a rotation is passed on as metadata for the player, and
 * only for output names ending in "mp4".
 */
#include "korvane/encoders/copy/command_builder.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/models/rotation.h"

namespace korvane::encoders::copy {

int shown_rotation(const Video& video) {
    const ordered_json* stream = video.current_video_stream();
    if (!stream) return 0;
    // The main window's quarter turns run clockwise.
    const long long degrees = rotation_of(*stream) - 90LL * (video.video_settings.rotate % 4);
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder. A stream at 0 with one clockwise turn gives -90, then 270.
    return static_cast<int>((degrees % 360 + 360) % 360);
}

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    const CopySettings& s = settings_as<CopySettings>(video);
    const ordered_json* stream = video.current_video_stream();
    if (!stream) return {};

    const auto parts = generate_all(korvane, {.encoder = "copy", .disable_filters = true, .source_timing = false},
                                    context.platform);

    const VideoSettings& vs = video.video_settings;
    // Stays empty for other outputs; for mp4 the tag is written even when the angle is 0.
    std::string rotation;
    if (vs.output_path && lower(vs.output_path->filename().string()).ends_with("mp4")) {
        // This FFmpeg (5.1) turns a picture tagged rotate=N by N degrees
        // counterclockwise, the way the source's own rotation is counted.
        rotation = "-metadata:s:v rotate=" + std::to_string(shown_rotation(video));
    }
    return {
        ffmpeg_command(join_line({parts.beginning, rotation, s.extra, parts.ending}), "No Video Encoding", context)};
}

}  // namespace korvane::encoders::copy

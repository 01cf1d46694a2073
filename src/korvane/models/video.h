#pragma once
// One source video with everything chosen for it; it is also the queue item.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/encoder_settings.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/models/tracks.h"
#include "korvane/models/uuid.h"

namespace korvane {

// Pixels cut from each edge, and the size left.
struct Crop {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Crop&, const Crop&) = default;

    KV_RECORD(Crop, KV_FIELD(top), KV_FIELD(right), KV_FIELD(bottom), KV_FIELD(left), KV_FIELD(width),
              KV_FIELD(height))
};

namespace video_conversions {
// A stored crop that is an empty map means no crop.
std::optional<ordered_json> empty_crop(const ordered_json& v);
}  // namespace video_conversions

struct VideoSettings {
    // Declared here and defaulted in the unit beside this header, so a user does not
    // compile its copy, move and clean-up code again.
    VideoSettings();
    VideoSettings(const VideoSettings&);
    VideoSettings(VideoSettings&&) noexcept;
    VideoSettings& operator=(const VideoSettings&);
    VideoSettings& operator=(VideoSettings&&) noexcept;
    ~VideoSettings();

    std::optional<Crop> crop;
    Number start_time = 0;
    Number end_time = 0;
    bool fast_seek = true;
    int rotate = 0;  // quarter turns clockwise, 0 to 3
    bool vertical_flip = false;
    bool horizontal_flip = false;
    bool remove_hdr = false;
    bool remove_metadata = true;
    bool copy_chapters = true;
    std::string video_title;
    std::string video_track_title;
    int selected_track = 0;
    std::optional<std::filesystem::path> output_path;
    std::string resolution_method = "auto";  // "auto", "long edge", "width", "height" or "custom"
    std::optional<std::string> resolution_custom;
    bool deinterlace = false;
    Number video_speed = 1;
    std::string tone_map = "hable";
    std::optional<std::string> denoise;
    std::optional<std::string> deblock;
    int deblock_size = 4;
    std::optional<std::string> color_space;
    std::optional<std::string> color_transfer;
    std::optional<std::string> color_primaries;
    std::optional<std::string> source_fps;
    std::optional<std::string> output_fps;
    std::optional<std::string> vsync;
    std::optional<int> maxrate;
    std::optional<int> bufsize;
    std::optional<std::string> brightness;
    std::optional<std::string> contrast;
    std::optional<std::string> saturation;
    AnySettings video_encoder_settings;
    std::vector<Command> conversion_commands;

    KV_RECORD(VideoSettings, KV_FIELD(crop, video_conversions::empty_crop), KV_FIELD(start_time), KV_FIELD(end_time),
              KV_FIELD(fast_seek), KV_FIELD(rotate), KV_FIELD(vertical_flip), KV_FIELD(horizontal_flip),
              KV_FIELD(remove_hdr), KV_FIELD(remove_metadata), KV_FIELD(copy_chapters), KV_FIELD(video_title),
              KV_FIELD(video_track_title), KV_FIELD(selected_track), KV_FIELD(output_path),
              KV_FIELD(resolution_method), KV_FIELD(resolution_custom), KV_FIELD(deinterlace), KV_FIELD(video_speed),
              KV_FIELD(tone_map), KV_FIELD(denoise), KV_FIELD(deblock), KV_FIELD(deblock_size),
              KV_FIELD(color_space), KV_FIELD(color_transfer), KV_FIELD(color_primaries), KV_FIELD(source_fps),
              KV_FIELD(output_fps), KV_FIELD(vsync), KV_FIELD(maxrate), KV_FIELD(bufsize),
              KV_FIELD(brightness, records::number_to_text), KV_FIELD(contrast, records::number_to_text),
              KV_FIELD(saturation, records::number_to_text), KV_FIELD(video_encoder_settings),
              KV_FIELD(conversion_commands))
};

// A queued video's progress.
struct Status {
    bool success = false;
    bool error = false;
    bool complete = false;
    bool running = false;
    bool cancelled = false;
    bool subtitle_fixed = false;
    int current_command = 0;  // index in conversion_commands of the command to run next

    // None of success, error, complete, running and cancelled is set.
    bool ready() const { return !(success || error || complete || running || cancelled); }
    void clear() { *this = Status{}; }

    KV_RECORD(Status, KV_FIELD(success), KV_FIELD(error), KV_FIELD(complete), KV_FIELD(running), KV_FIELD(cancelled),
              KV_FIELD(subtitle_fixed), KV_FIELD(current_command))
};

// (width, height) of the video stream with probe index `track` in a grouped
// probe result (its `video` list), exchanged when the stream is turned by 90
// or 270 degrees; (0, 0) when there is no such stream.
std::pair<int, int> determine_rotation(const ordered_json& streams, int track);

struct Video {
    std::filesystem::path source;  // required when stored
    Number duration = 0;
    std::optional<Tessel> streams;  // grouped `video`, `audio`, `subtitle`, `attachment` and `data` lists
    std::optional<std::filesystem::path> work_path;
    std::optional<Tessel> format;
    std::variant<bool, std::string> interlaced = false;  // "tff", "bff" or false
    bool concat = false;
    std::vector<Tessel> hdr10_streams;  // `index`, `master_display`, `cll` per stream with HDR10 data
    std::vector<int> hdr10_plus;
    VideoSettings video_settings;
    std::vector<AudioTrack> audio_tracks;
    std::vector<SubtitleTrack> subtitle_tracks;
    std::vector<AttachmentTrack> attachment_tracks;
    Status status;
    std::string uuid = uuid4();

    // Derived values of the selected video stream (video_settings.selected_track),
    // computed on every call; they never fail for a missing stream.
    const ordered_json* current_video_stream() const;  // nullptr when no stream has that index
    int width() const;
    int height() const;
    const ordered_json* master_display() const;  // nullptr when none
    std::optional<std::string> cll() const;
    std::string color_space() const;
    std::string color_primaries() const;
    std::string color_transfer() const;
    std::string pix_fmt() const;
    std::string frame_rate() const;          // r_frame_rate
    std::string average_frame_rate() const;  // avg_frame_rate
    std::optional<std::string> scale() const;
    // The latest seek (seconds from the start) that still lands on a picture
    // of the stream: half a frame before its last frame starts, so that the
    // seek time's rounding never passes that frame; 0 for a single frame.
    // The stream's frame count, else its own duration, else the container's
    // tells where the last frame starts. Without a frame rate: the duration.
    double last_picture_seek() const;

    KV_RECORD(Video, KV_FIELD(source, records::required), KV_FIELD(duration), KV_FIELD(streams), KV_FIELD(work_path),
              KV_FIELD(format), KV_FIELD(interlaced), KV_FIELD(concat), KV_FIELD(hdr10_streams),
              KV_FIELD(hdr10_plus), KV_FIELD(video_settings), KV_FIELD(audio_tracks), KV_FIELD(subtitle_tracks),
              KV_FIELD(attachment_tracks), KV_FIELD(status), KV_FIELD(uuid))

private:
    const ordered_json* hdr10_entry() const;
    std::string stream_text(const char* key) const;
};

// Their code is compiled once, in video.cpp.
KV_RECORD_CODE_ELSEWHERE(Crop)
KV_RECORD_CODE_ELSEWHERE(VideoSettings)
KV_RECORD_CODE_ELSEWHERE(Status)
KV_RECORD_CODE_ELSEWHERE(Video)

}  // namespace korvane

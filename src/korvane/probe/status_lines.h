#pragma once
// Reading the encoders' status lines for the status view: FFmpeg's progress
// line ("frame= ... time= ... bitrate= ... speed=") and the status line of
// NVEncC, QSVEncC and VCEEncC ("..., remain 0:05:10, ..., est out size 210.3MB"),
// turned into the time left and the size the output will reach. No widget
// here: the view shows what these give.

#include <optional>
#include <string>
#include <string_view>

#include "korvane/models/record.h"

namespace korvane {

struct Video;

// Lines the view drops while "Hide NAL unit messages" is ticked: x265's
// "... NAL unit 62" / "... NAL unit 63" warnings and FFmpeg's "Last message
// repeated" notes.
bool is_nal_message(std::string_view line);

enum class StatusLineKind {
    ffmpeg_progress,   // begins with "frame="
    encoder_progress,  // a standalone encoder's status line: "remain" anywhere
    plain,             // any other output
};
// A line that begins with "frame=" is FFmpeg's, even when it also says "remain".
StatusLineKind status_line_kind(std::string_view line);

// The two values the view reads off FFmpeg's progress line.
struct FFmpegProgress {
    std::string speed;    // the time, "|", the speed without its trailing "x"
    std::string bitrate;  // as FFmpeg writes it ("1257.1kbits/s", "N/A")
    friend bool operator==(const FFmpegProgress&, const FFmpegProgress&) = default;
};
// Each key is the last word before an "=", its value the words up to the next
// key. A key that is missing gives an empty text; a line that does not read
// as keys and values (or whose time, speed or bitrate is more than one word)
// gives nothing, and the view leaves its labels as they are.
std::optional<FFmpegProgress> parse_ffmpeg_progress(std::string_view line);

// The part of the source being encoded, in seconds: the end time (the whole
// duration when the end time is 0) minus the start time; 0 without a video.
Number get_movie_length(const Video* video);

// The time-left value after a progress line's speed text, as "H:MM:SS" or
// "N/A"; nothing when the label should keep its value (a speed of 0, an
// unknown length). A text that cannot be read logs "can't update size ETA".
std::optional<std::string> time_left_from_speed(std::string_view speed, const Number& length);

// The size the whole part will reach at the current bitrate, as "157.14MB",
// or "N/A". A text that cannot be read logs "can't update bitrate: ...".
std::string size_from_bitrate(std::string_view bitrate, const Number& length);

// The values a standalone encoder's status line gives, as it writes them;
// nothing for a value the line does not carry.
struct EncoderProgress {
    std::optional<std::string> time_left;  // "remain 0:05:10" -> "0:05:10"
    std::optional<std::string> size;       // "est out size 210.3MB" -> "210.3MB"
    friend bool operator==(const EncoderProgress&, const EncoderProgress&) = default;
};
EncoderProgress parse_encoder_progress(std::string_view line);

}  // namespace korvane

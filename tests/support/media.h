#pragma once
// Tiny media made at test time with the real FFmpeg ("-f lavfi" sources).
//
// Each clip is copied on first use into one temporary folder that belongs to
// the test process and is removed when it ends (from the build's shared cache,
// see shared_clip); later calls in the same process return the same file. A
// clip that cannot be made throws std::runtime_error with FFmpeg's error output.
// Clips are meant to be read, not changed: copy one into a test's own folder
// before writing to it.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvtest {

// The real tools the clips are made with, as found on the search path
// (std::runtime_error when missing).
std::filesystem::path ffmpeg_tool();
std::filesystem::path ffprobe_tool();

// What FFmpeg prints for `args` (without the tool itself) that only read its
// own tables, such as "-h", "encoder=libx264" or "-encoders": asked once for
// each FFmpeg and kept in the shared cache beside the clips, since each start
// of FFmpeg costs a test a noticeable part of a second. Throws
// std::runtime_error when FFmpeg fails.
std::string ffmpeg_answer(const std::vector<std::string>& args);

// The folder the clips are written into.
const std::filesystem::path& media_dir();

// How a clip is made: `files` (name, content) written first, then FFmpeg run
// once per argument list in `runs` (without the tool itself; names relative
// to the folder they run in); `output` names the file the last run writes.
struct ClipRecipe {
    std::string output;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::vector<std::string>> runs;
};

// The clip `recipe` makes, from a cache that every test process of this build
// shares (under the build folder): made once for each recipe and FFmpeg
// version, written under a temporary name and renamed into place, so a test
// process never sees half a clip. Shared: copy it before writing to it.
// Throws std::runtime_error with FFmpeg's error output when it cannot be made.
std::filesystem::path shared_clip(const ClipRecipe& recipe);

// The clip `recipe` makes, copied from the shared cache to `to` (its folder
// made when missing), for a test that owns its copy; returns `to`.
std::filesystem::path copy_of_clip(const ClipRecipe& recipe, const std::filesystem::path& to);

// MP4: H.264 (8-bit yuv420p) 128x72 at 25 fps from plain testsrc (a progressive
// picture), with one AAC stereo track; 1 second.
const std::filesystem::path& h264_clip();

// MP4: H.264 (8-bit yuv420p) 1920x1080 at 25 fps, a plain colour, with one
// AAC stereo track; 0.2 seconds.
const std::filesystem::path& full_hd_clip();

// MKV: HEVC Main 10 (yuv420p10le) 128x72 at 25 fps, 0.4 seconds, tagged HDR10:
// bt2020 primaries, smpte2084 transfer, bt2020nc matrix, and the mastering
// display and content light level below in its SEI (so on its frames, not in
// the container's stream map).
const std::filesystem::path& hdr10_clip();

// The HDR10 clip's tags in x265's notation and as ffprobe reads them back
// ("(x,y)" chromaticities on the base 50000, luminance max,min on the base 10000).
struct Hdr10Tags {
    static constexpr std::string_view master_display =
        "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)";
    static constexpr std::string_view max_cll = "1000,400";
    static constexpr std::string_view red = "(34000,16000)";
    static constexpr std::string_view green = "(13250,34500)";
    static constexpr std::string_view blue = "(7500,3000)";
    static constexpr std::string_view white = "(15635,16450)";
    static constexpr std::string_view luminance = "(10000000,50)";
};

// MKV: H.264 160x120 from testsrc woven into bottom-field-first frames
// (tinterlace=interleave_bottom) and coded interlaced (+ildct+ilme); 2 seconds.
const std::filesystem::path& interlaced_clip();

// MP4: H.264 of a 160x96 testsrc2 picture padded with black bars of 16 rows
// above and below to 160x128; 1 second.
const std::filesystem::path& letterboxed_clip();
struct Letterbox {
    static constexpr int width = 160;
    static constexpr int height = 128;
    static constexpr int bar = 16;  // rows of black at the top and at the bottom
};

// MP4: H.264 of 120x160 progressive frames (field order "progressive") shown
// turned by 90 degrees (a display-matrix rotation) as 160x120; 2 seconds. The
// frames hold the woven fields of interlaced_clip turned on their side, so
// the shown picture combs like interlaced material while the coded frames
// do not.
const std::filesystem::path& rotated_progressive_clip();

// letterboxed_clip with a display rotation of 90 degrees: shown as 128x160,
// its bars of 16 columns left and right.
const std::filesystem::path& rotated_letterboxed_clip();

// MP4: one H.264 frame of 100x60 at 24 fps with a display rotation of 90
// degrees, no sound: a clip with a single picture to show.
const std::filesystem::path& one_frame_clip();

// MP4: H.264 of 100x60 frames at 10 fps, black with a white band over the top
// 10 rows, 1 second, no sound; for a `rotate_tag` other than 0 remuxed with
// "-metadata:s:v rotate=" and that number, which gives it a display rotation.
const std::filesystem::path& banded_clip(int rotate_tag = 0);

// The first frame of `file` as FFmpeg shows it (turned by its display
// rotation, then through `filters` when given), as a grey PGM image: "P5",
// its size, then its pixels. Empty when FFmpeg fails.
std::string first_frame_shown(const std::filesystem::path& file, const std::string& filters = {});
// The command first_frame_shown runs, whose output is that image.
std::vector<std::string> first_frame_command(const std::filesystem::path& file, const std::string& filters = {});

// MKV with, in this order: 0 H.264 video 128x72 (1 second), 1 AAC "eng",
// 2 AAC "ger", 3 SRT subtitle (subtitle_file), 4 the cover image as attachment
// "cover.jpg" (image/jpeg; read back as an attached picture), 5 a font
// attachment "font.ttf" (application/x-truetype-font).
const std::filesystem::path& tracks_clip();

// MKV for the track tabs, in this order: 0 H.264 video 128x72 (1 second),
// 1 AAC 5.1 "eng" titled "Surround" (default), 2 AAC stereo "ger" titled
// "Commentary", 3 SRT "eng" (default), 4 SRT "fre" (forced), 5 the cover
// image as attachment "cover.jpg".
const std::filesystem::path& track_tabs_clip();

// The SRT subtitle muxed into tracks_clip: one cue, "Hello", 0 to 0.5 seconds.
const std::filesystem::path& subtitle_file();

// The 32x32 JPEG attached to tracks_clip as "cover.jpg".
const std::filesystem::path& cover_file();

// MKV: 1 second of H.264 128x72 at 25 fps and an SRT track whose second cue
// ends at 1000 seconds, so the container lasts 1000 seconds and the picture 1.
const std::filesystem::path& late_subtitle_clip();

// FLAC: 1 second of a sine with a 120x63 PNG cover as an attached picture; a
// song, not a video.
const std::filesystem::path& song_with_cover();

}  // namespace kvtest

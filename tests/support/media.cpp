#include "support/media.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace kvtest {

namespace fs = std::filesystem;

namespace {

std::mutex& media_mutex() {
    static std::mutex m;
    return m;
}

fs::path tool(const std::string& name) {
    auto p = tarvik::subprocess::which(name);
    if (p.empty()) throw std::runtime_error(name + " is not on the search path");
    return p;
}

const fs::path& folder_locked() {
    static const std::unique_ptr<TempDir> dir = std::make_unique<TempDir>("kvmedia");
    return dir->path();
}

void ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool("ffmpeg").string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = run(argv, folder_locked());
    if (r.exit_code != 0) throw std::runtime_error("could not make test media: " + r.err);
}

// The file `name` in the media folder, made by `make` the first time.
const fs::path& cached(const std::string& name, const std::function<void(const fs::path&)>& make) {
    static std::map<std::string, fs::path> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    const fs::path path = folder_locked() / name;
    make(path);
    if (!fs::exists(path)) throw std::runtime_error("could not make test media: " + name);
    return made.emplace(name, path).first->second;
}

const fs::path& subtitle_locked() {
    return cached("subtitle.srt", [](const fs::path& p) { write_file(p, "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n"); });
}

const fs::path& cover_locked() {
    return cached("cover.jpg", [](const fs::path& p) {
        ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=32x32", "-frames:v", "1", p.string()});
    });
}

}  // namespace

fs::path ffmpeg_tool() { return tool("ffmpeg"); }
fs::path ffprobe_tool() { return tool("ffprobe"); }

const fs::path& media_dir() {
    std::lock_guard lock(media_mutex());
    return folder_locked();
}

const fs::path& h264_clip() {
    std::lock_guard lock(media_mutex());
    return cached("h264_aac.mp4", [](const fs::path& p) {
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=128x72:rate=25:duration=1", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-b:a", "32k", "-ac", "2", p.string()});
    });
}

const fs::path& full_hd_clip() {
    std::lock_guard lock(media_mutex());
    return cached("full_hd.mp4", [](const fs::path& p) {
        ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=1920x1080:rate=25:duration=0.2", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=0.2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-b:a", "32k", "-ac", "2", p.string()});
    });
}

const fs::path& hdr10_clip() {
    std::lock_guard lock(media_mutex());
    return cached("hdr10_hevc.mkv", [](const fs::path& p) {
        const std::string params = "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
                                   "master-display=" + std::string(Hdr10Tags::master_display) +
                                   ":max-cll=" + std::string(Hdr10Tags::max_cll);
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25:duration=0.4", "-pix_fmt", "yuv420p10le", "-c:v",
                "libx265", "-preset", "ultrafast", "-x265-params", params, "-color_primaries", "bt2020",
                "-color_trc", "smpte2084", "-colorspace", "bt2020nc", p.string()});
    });
}

const fs::path& interlaced_clip() {
    std::lock_guard lock(media_mutex());
    return cached("interlaced.mkv", [](const fs::path& p) {
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-vf", "tinterlace=interleave_bottom",
                "-flags", "+ildct+ilme", "-c:v", "libx264", "-preset", "ultrafast", p.string()});
    });
}

const fs::path& letterboxed_clip() {
    std::lock_guard lock(media_mutex());
    return cached("letterboxed.mp4", [](const fs::path& p) {
        const std::string picture = "testsrc2=size=" + std::to_string(Letterbox::width) + "x" +
                                    std::to_string(Letterbox::height - 2 * Letterbox::bar) +
                                    ":rate=25:duration=1,pad=" + std::to_string(Letterbox::width) + ":" +
                                    std::to_string(Letterbox::height) + ":0:" + std::to_string(Letterbox::bar) +
                                    ":black";
        ffmpeg({"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                p.string()});
    });
}

namespace {

// `clip` remuxed with a display rotation of 90 degrees (what phones write):
// the same coded frames, shown turned.
void rotated_copy(const fs::path& clip, const fs::path& p) {
    ffmpeg({"-i", clip.string(), "-c", "copy", "-metadata:s:v", "rotate=90", p.string()});
}

}  // namespace

const fs::path& rotated_progressive_clip() {
    std::lock_guard lock(media_mutex());
    return cached("rotated_progressive.mp4", [](const fs::path& p) {
        const fs::path coded = folder_locked() / "rotated_progressive_coded.mp4";
        ffmpeg({"-f", "lavfi", "-i",
                "testsrc=size=160x120:rate=25:duration=2,tinterlace=interleave_bottom,transpose=1", "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", coded.string()});
        rotated_copy(coded, p);
    });
}

const fs::path& rotated_letterboxed_clip() {
    const fs::path& source = letterboxed_clip();
    std::lock_guard lock(media_mutex());
    return cached("rotated_letterboxed.mp4", [&](const fs::path& p) { rotated_copy(source, p); });
}

const fs::path& one_frame_clip() {
    std::lock_guard lock(media_mutex());
    return cached("one_frame.mp4", [](const fs::path& p) {
        const fs::path coded = folder_locked() / "one_frame_coded.mp4";
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=100x60:rate=24", "-frames:v", "1", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", coded.string()});
        rotated_copy(coded, p);
    });
}

const fs::path& banded_clip(int rotate_tag) {
    std::lock_guard lock(media_mutex());
    const auto plain = [](const fs::path& p) {
        ffmpeg({"-f", "lavfi", "-i", "color=black:size=100x60:rate=10:duration=1,drawbox=x=0:y=0:w=100:h=10:color=white:t=fill",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", p.string()});
    };
    if (rotate_tag == 0) return cached("banded.mp4", plain);
    return cached("banded_" + std::to_string(rotate_tag) + ".mp4", [&](const fs::path& p) {
        const fs::path coded = folder_locked() / ("banded_" + std::to_string(rotate_tag) + "_coded.mp4");
        plain(coded);
        ffmpeg({"-i", coded.string(), "-c", "copy", "-metadata:s:v", "rotate=" + std::to_string(rotate_tag),
                p.string()});
    });
}

std::string first_frame_shown(const fs::path& file, const std::string& filters) {
    std::vector<std::string> argv{tool("ffmpeg").string(), "-nostdin", "-hide_banner", "-loglevel", "error",
                                  "-i", file.string(), "-frames:v", "1"};
    if (!filters.empty()) argv.insert(argv.end(), {"-vf", filters});
    argv.insert(argv.end(), {"-pix_fmt", "gray", "-c:v", "pgm", "-f", "image2pipe", "-"});
    const auto r = run(argv);
    return r.exit_code == 0 ? r.out : std::string();
}

const fs::path& subtitle_file() {
    std::lock_guard lock(media_mutex());
    return subtitle_locked();
}

const fs::path& cover_file() {
    std::lock_guard lock(media_mutex());
    return cover_locked();
}

const fs::path& late_subtitle_clip() {
    std::lock_guard lock(media_mutex());
    return cached("late_subtitle.mkv", [](const fs::path& p) {
        const fs::path cues = folder_locked() / "late.srt";
        write_file(cues, "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n2\n00:16:39,000 --> 00:16:40,000\nBye\n\n");
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=128x72:rate=25:duration=1", "-i", cues.string(), "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "srt", p.string()});
    });
}

const fs::path& song_with_cover() {
    std::lock_guard lock(media_mutex());
    return cached("song.flac", [](const fs::path& p) {
        const fs::path cover = folder_locked() / "song_cover.png";
        ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=120x63", "-frames:v", "1", cover.string()});
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", cover.string(), "-map", "0", "-map", "1",
                "-c:a", "flac", "-c:v", "copy", "-disposition:v", "attached_pic", p.string()});
    });
}

const fs::path& tracks_clip() {
    std::lock_guard lock(media_mutex());
    return cached("tracks.mkv", [](const fs::path& p) {
        const fs::path font = folder_locked() / "font.ttf";
        write_file(font, "not really a font");
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25:duration=1", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=1", "-f", "lavfi", "-i", "sine=frequency=880:duration=1", "-i",
                subtitle_locked().string(), "-attach", cover_locked().string(), "-metadata:s:t:0", "mimetype=image/jpeg",
                "-metadata:s:t:0", "filename=cover.jpg", "-attach", font.string(), "-metadata:s:t:1",
                "mimetype=application/x-truetype-font", "-metadata:s:t:1", "filename=font.ttf", "-map", "0:v",
                "-map", "1:a", "-map", "2:a", "-map", "3:s", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                "-b:a", "32k", "-c:s", "srt", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=ger",
                p.string()});
    });
}

const fs::path& track_tabs_clip() {
    std::lock_guard lock(media_mutex());
    return cached("track_tabs.mkv", [](const fs::path& p) {
        const fs::path english = folder_locked() / "english.srt";
        const fs::path french = folder_locked() / "french.srt";
        write_file(english, "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n");
        write_file(french, "1\n00:00:00,000 --> 00:00:00,500\nBonjour\n\n");
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25:duration=1", "-f", "lavfi", "-i",
                "anullsrc=channel_layout=5.1:sample_rate=48000", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=1,aformat=channel_layouts=stereo", "-i", english.string(), "-i",
                french.string(), "-attach", cover_locked().string(), "-metadata:s:t:0", "mimetype=image/jpeg",
                "-metadata:s:t:0", "filename=cover.jpg", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
                "-map", "4:s", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "32k",
                "-c:s", "srt", "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Surround",
                "-metadata:s:a:1", "language=ger", "-metadata:s:a:1", "title=Commentary", "-metadata:s:s:0",
                "language=eng", "-metadata:s:s:1", "language=fre", "-disposition:a:0", "default",
                "-disposition:a:1", "0", "-disposition:s:0", "default", "-disposition:s:1", "forced", p.string()});
    });
}

}  // namespace kvtest

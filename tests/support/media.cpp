/*
 * Makes small test clips with FFmpeg and keeps them at two levels: a cache under the build folder,
 * shared by processes, and a temporary folder for this process. A clip function takes media_mutex
 * and hands a recipe to cached(), which copies the result of shared_clip() into the process folder
 * once. shared_clip() names each clip by a fingerprint of FFmpeg's identity and the whole recipe,
 * so a changed recipe makes a new file and an unchanged one is found again. Cache files appear by
 * rename alone, which lets a plain existence test stand for a finished file.
 */
#include "support/media.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/fingerprint.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace kvtest {

namespace fs = std::filesystem;

namespace {

// Guards the process folder and the table in cached(). It is not recursive, so a function that
// holds it must not call another clip function; it goes to shared_clip() with that clip's recipe
// instead.
std::mutex& media_mutex() {
    static std::mutex m;
    return m;
}

fs::path tool(const std::string& name) {
    auto p = tarvik::subprocess::which(name);
    if (p.empty()) throw std::runtime_error(name + " is not on the search path");
    return p;
}

// Called with media_mutex held; media_dir() is the entry that takes the lock itself. The folder is
// made at the first call and lives until the process ends.
const fs::path& folder_locked() {
    static const std::unique_ptr<TempDir> dir = std::make_unique<TempDir>("kvmedia");
    return dir->path();
}

// With the log level at "error", what a failed run leaves in its error output is the reason and
// not the usual progress lines. These options are part of shared_clip's key as well, so changing
// one here makes every clip anew.
std::vector<std::string> ffmpeg_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool("ffmpeg").string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

fs::path cache_folder() { return binary_dir() / "test-media"; }

// `text` written to `file` under a temporary name, then renamed into place.
void write_whole(const fs::path& file, const std::string& text) {
    // Next to the target, so the rename stays within one file system. mkstemp replaces the X's in
    // this string, which from then on holds the real temporary name.
    std::string pattern = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("could not write " + file.string());
    ::close(fd);
    // The descriptor served to reserve the name; the text is written by path.
    write_file(pattern, text);
    fs::rename(pattern, file);
}

// What names the FFmpeg that makes the clips: its place and its own account of
// its version, libraries and build. Asking costs a start of FFmpeg, so the
// answer is kept beside the clips for that file of FFmpeg (a new FFmpeg is a
// new file), and in the process for its place.
std::string ffmpeg_identity() {
    // A lock of its own, because clip functions arrive here with media_mutex already held. Nothing
    // under this lock takes media_mutex, so the order is the same everywhere.
    static std::mutex m;
    static std::map<fs::path, std::string> known;
    const fs::path ffmpeg = tool("ffmpeg");
    std::lock_guard lock(m);
    auto it = known.find(ffmpeg);
    if (it != known.end()) return it->second;
    struct stat st {};
    if (::stat(ffmpeg.c_str(), &st) != 0) throw std::runtime_error("cannot read " + ffmpeg.string());
    // Symbolic links are resolved first, and the times count to the nanosecond. The change time
    // also tells apart a replaced file that kept its size and modification time.
    Fingerprint file;
    for (const auto& part : {fs::canonical(ffmpeg).string(), std::to_string(st.st_dev), std::to_string(st.st_ino),
                             std::to_string(st.st_size), std::to_string(st.st_mtim.tv_sec),
                             std::to_string(st.st_mtim.tv_nsec), std::to_string(st.st_ctim.tv_sec),
                             std::to_string(st.st_ctim.tv_nsec)})
        file.add(part);
    const fs::path answer = cache_folder() / ("ffmpeg-" + file.hex() + ".version");
    std::string version;
    if (fs::exists(answer)) {
        version = read_file(answer);
    } else {
        const auto r = run({ffmpeg.string(), "-hide_banner", "-version"});
        if (r.exit_code != 0) throw std::runtime_error("ffmpeg -version failed: " + r.err);
        version = r.out;
        fs::create_directories(cache_folder());
        write_whole(answer, version);
    }
    // The place leads the version text, so two FFmpegs of the same version at different places do
    // not share clips.
    return known.emplace(ffmpeg, ffmpeg.string() + "\n" + version).first->second;
}

// The file `name` in the process's media folder, copied from the shared
// cache the first time.
const fs::path& cached(const std::string& name, const ClipRecipe& recipe) {
    // Has no lock of its own: callers hold media_mutex. Entries are never erased and map nodes do
    // not move, so the returned reference stays good after the lock is released.
    static std::map<std::string, fs::path> made;
    // The name alone decides here, and the recipe is not compared. Two recipes under one name
    // would both give the first one's clip, so each needs its own name.
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    const fs::path path = folder_locked() / name;
    // If this throws, nothing has been entered in the table and the next call tries again.
    fs::copy_file(shared_clip(recipe), path, fs::copy_options::overwrite_existing);
    return made.emplace(name, path).first->second;
}

// One lavfi run writing `output`, as its recipe.
ClipRecipe one_run(const std::string& output, std::vector<std::string> args) {
    // FFmpeg takes the output name last. It is a bare name, which lands in the work folder that
    // shared_clip() runs in.
    args.push_back(output);
    return {output, {}, {std::move(args)}};
}

// Shared by subtitle_file() and the recipes that mux it, so the track and the file carry the same
// cue. The blank line at the end closes the cue.
constexpr const char* hello_cue = "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n";

ClipRecipe cover_recipe() {
    return one_run("cover.jpg", {"-f", "lavfi", "-i", "color=c=red:size=32x32", "-frames:v", "1"});
}

ClipRecipe letterboxed_recipe() {
    // The bars are taken off the source height and padded back: 128 - 2 * 16 = 96, so a 160x96
    // picture goes through "pad=160:128:0:16:black", which puts it 16 rows down.
    const std::string picture = "testsrc2=size=" + std::to_string(Letterbox::width) + "x" +
                                std::to_string(Letterbox::height - 2 * Letterbox::bar) +
                                ":rate=25:duration=1,pad=" + std::to_string(Letterbox::width) + ":" +
                                std::to_string(Letterbox::height) + ":0:" + std::to_string(Letterbox::bar) +
                                ":black";
    return one_run("letterboxed.mp4",
                   {"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// `coded` remuxed with a display rotation of `degrees` (what phones write):
// the same coded frames, shown turned.
std::vector<std::string> rotated_copy(const std::string& coded, const std::string& output, int degrees = 90) {
    // Stream copy leaves the coded frames untouched. `coded` may be a name in the work folder or
    // the path of a clip in the cache.
    return {"-i", coded, "-c", "copy", "-metadata:s:v", "rotate=" + std::to_string(degrees), output};
}

}  // namespace

fs::path shared_clip(const ClipRecipe& recipe) {
    Fingerprint key;
    key.add(ffmpeg_identity());
    for (const auto& [name, content] : recipe.files) {
        key.add(name);
        key.add(content);
    }
    for (const auto& args : recipe.runs) {
        // Marks where a run starts, so the key depends on how the arguments are split into runs
        // and not just on their sequence.
        key.add("run");
        for (const auto& arg : ffmpeg_argv(args)) key.add(arg);
    }
    key.add(recipe.output);

    const fs::path cache = cache_folder();
    // Ends in the output name, so the cached file keeps its extension.
    const fs::path clip = cache / (key.hex() + "-" + recipe.output);
    if (fs::exists(clip)) return clip;

    // Made in a folder of this process's own beside the cache, then renamed
    // into place in one step; a clip made by two processes at once is the
    // same clip, and either rename leaves a whole file.
    fs::create_directories(cache);
    // mkdtemp fills in the X's in place, so `work` is taken from the string afterwards. Being
    // inside the cache folder keeps the final rename on one file system.
    std::string pattern = (cache / "making-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("could not make a folder in " + cache.string());
    const fs::path work = pattern;
    const auto drop_work = [&work] {
        // The overload with an error code does not throw for file errors, so a failed clean-up
        // cannot hide the exception being passed on below.
        std::error_code ignore;
        fs::remove_all(work, ignore);
    };
    try {
        for (const auto& [name, content] : recipe.files) write_file(work / name, content);
        for (const auto& args : recipe.runs) {
            // Runs in the work folder, which is why recipes can name their inputs and intermediate
            // files without a path.
            const auto r = run(ffmpeg_argv(args), work);
            if (r.exit_code != 0) throw std::runtime_error("could not make test media " + recipe.output + ": " + r.err);
        }
        // FFmpeg can succeed and still have written another name, when the last run's output
        // differs from recipe.output. This reports it as a media error before the rename would
        // fail.
        if (!fs::exists(work / recipe.output))
            throw std::runtime_error("could not make test media: " + recipe.output);
        fs::rename(work / recipe.output, clip);
    } catch (...) {
        drop_work();
        throw;
    }
    drop_work();
    return clip;
}

std::string ffmpeg_answer(const std::vector<std::string>& args) {
    static std::mutex m;
    static std::map<std::vector<std::string>, std::string> known;
    // Fetched before the lock below, so this lock and the one in ffmpeg_identity() are never held
    // together.
    const std::string identity = ffmpeg_identity();
    // Held while FFmpeg runs, so threads that ask the same thing at once start it one time.
    std::lock_guard lock(m);
    if (auto it = known.find(args); it != known.end()) return it->second;
    Fingerprint key;
    key.add(identity);
    // Keeps these keys apart from those of clips, which start from the same identity.
    key.add("answer");
    for (const auto& arg : args) key.add(arg);
    const fs::path answer = cache_folder() / (key.hex() + ".answer");
    std::string text;
    if (fs::exists(answer)) {
        text = read_file(answer);
    } else {
        // The usual options of ffmpeg_argv() are left out: the arguments go through as given, and
        // the answer is what arrives on standard output.
        std::vector<std::string> argv{tool("ffmpeg").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = run(argv);
        // Thrown before anything is stored, so a failure is not remembered and the next call asks
        // again.
        if (r.exit_code != 0) throw std::runtime_error("ffmpeg failed to answer: " + r.err);
        text = r.out;
        fs::create_directories(cache_folder());
        write_whole(answer, text);
    }
    return known.emplace(args, std::move(text)).first->second;
}

fs::path ffmpeg_tool() { return tool("ffmpeg"); }
fs::path ffprobe_tool() { return tool("ffprobe"); }

const fs::path& media_dir() {
    std::lock_guard lock(media_mutex());
    return folder_locked();
}

fs::path copy_of_clip(const ClipRecipe& recipe, const fs::path& to) {
    // Taken straight from the shared cache without touching the process folder, so media_mutex is
    // not needed.
    const fs::path clip = shared_clip(recipe);
    // A bare name such as "a.mp4" has no parent path, and then there is no folder to make.
    if (to.has_parent_path()) fs::create_directories(to.parent_path());
    fs::copy_file(clip, to, fs::copy_options::overwrite_existing);
    return to;
}

const fs::path& h264_clip() {
    std::lock_guard lock(media_mutex());
    // The sine source is mono; "-ac 2" makes the track stereo.
    return cached("h264_aac.mp4",
                  one_run("h264_aac.mp4", {"-f", "lavfi", "-i", "testsrc=size=128x72:rate=25:duration=1", "-f",
                                           "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "libx264",
                                           "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                                           "32k", "-ac", "2"}));
}

const fs::path& full_hd_clip() {
    std::lock_guard lock(media_mutex());
    // 0.2 seconds at 25 fps is 5 frames, which keeps encoding at this size short.
    return cached("full_hd.mp4",
                  one_run("full_hd.mp4", {"-f", "lavfi", "-i", "color=c=blue:size=1920x1080:rate=25:duration=0.2",
                                          "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "32k",
                                          "-ac", "2"}));
}

const fs::path& hdr10_clip() {
    std::lock_guard lock(media_mutex());
    // Colons separate x265's options, while the values use commas and brackets. In Hdr10Tags,
    // L(10000000,50) on the base 10000 means 1000 down to 0.005 cd/m2, and "1000,400" is the
    // content and the frame-average light level.
    const std::string params = "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
                               "master-display=" + std::string(Hdr10Tags::master_display) +
                               ":max-cll=" + std::string(Hdr10Tags::max_cll);
    return cached("hdr10_hevc.mkv",
                  one_run("hdr10_hevc.mkv", {"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25:duration=0.4",
                                             "-pix_fmt", "yuv420p10le", "-c:v", "libx265", "-preset", "ultrafast",
                                             "-x265-params", params, "-color_primaries", "bt2020", "-color_trc",
                                             "smpte2084", "-colorspace", "bt2020nc"}));
}

const fs::path& interlaced_clip() {
    std::lock_guard lock(media_mutex());
    // tinterlace weaves frames in pairs: the 50 source frames of 2 seconds become 25 at half the
    // rate, each holding two moments.
    return cached("interlaced.mkv",
                  one_run("interlaced.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-vf",
                                             "tinterlace=interleave_bottom", "-flags", "+ildct+ilme", "-c:v",
                                             "libx264", "-preset", "ultrafast"}));
}

const fs::path& letterboxed_clip() {
    std::lock_guard lock(media_mutex());
    return cached("letterboxed.mp4", letterboxed_recipe());
}

const fs::path& rotated_progressive_clip() {
    std::lock_guard lock(media_mutex());
    // The weave comes before transpose, which turns its combed rows into columns. Without the
    // interlace flags the frames are coded as progressive. The second run adds the rotation, and
    // coded.mp4 goes away with the work folder.
    return cached("rotated_progressive.mp4",
                  {"rotated_progressive.mp4",
                   {},
                   {{"-f", "lavfi", "-i",
                     "testsrc=size=160x120:rate=25:duration=2,tinterlace=interleave_bottom,transpose=1", "-c:v",
                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "coded.mp4"},
                    rotated_copy("coded.mp4", "rotated_progressive.mp4")}});
}

const fs::path& rotated_letterboxed_clip() {
    std::lock_guard lock(media_mutex());
    // letterboxed_clip() would lock media_mutex a second time, so the recipe is used directly. The
    // source's file name holds its own key, so a change to the letterbox recipe also changes the
    // key of this clip.
    const std::string source = shared_clip(letterboxed_recipe()).string();
    return cached("rotated_letterboxed.mp4",
                  {"rotated_letterboxed.mp4", {}, {rotated_copy(source, "rotated_letterboxed.mp4")}});
}

const fs::path& one_frame_clip() {
    std::lock_guard lock(media_mutex());
    // This testsrc has no duration and would run on without end; "-frames:v 1" stops it.
    return cached("one_frame.mp4",
                  {"one_frame.mp4",
                   {},
                   {{"-f", "lavfi", "-i", "testsrc=size=100x60:rate=24", "-frames:v", "1", "-c:v", "libx264",
                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", "coded.mp4"},
                    rotated_copy("coded.mp4", "one_frame.mp4")}});
}

const fs::path& banded_clip(int rotate_tag) {
    std::lock_guard lock(media_mutex());
    // The band touches one edge only, so the side on which it shows tells which way the picture
    // was turned.
    const auto plain = [](const std::string& output) -> std::vector<std::string> {
        return {"-f", "lavfi", "-i",
                "color=black:size=100x60:rate=10:duration=1,drawbox=x=0:y=0:w=100:h=10:color=white:t=fill", "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", output};
    };
    if (rotate_tag == 0) return cached("banded.mp4", {"banded.mp4", {}, {plain("banded.mp4")}});
    // The tag is part of the name because cached() looks clips up by name: 90 gives
    // "banded_90.mp4", and 180 a file of its own.
    const std::string name = "banded_" + std::to_string(rotate_tag) + ".mp4";
    return cached(name, {name, {}, {plain("coded.mp4"), rotated_copy("coded.mp4", name, rotate_tag)}});
}

std::vector<std::string> first_frame_command(const fs::path& file, const std::string& filters) {
    std::vector<std::string> argv{tool("ffmpeg").string(), "-nostdin", "-hide_banner", "-loglevel", "error",
                                  "-i", file.string(), "-frames:v", "1"};
    if (!filters.empty()) argv.insert(argv.end(), {"-vf", filters});
    // Grey takes one byte per pixel, so a 100x60 picture is 6000 bytes after the PGM header. The
    // final "-" sends it to standard output.
    argv.insert(argv.end(), {"-pix_fmt", "gray", "-c:v", "pgm", "-f", "image2pipe", "-"});
    return argv;
}

std::string first_frame_shown(const fs::path& file, const std::string& filters) {
    // A failed run gives the empty string, but a missing ffmpeg still throws while the command is
    // built.
    const auto r = run(first_frame_command(file, filters));
    return r.exit_code == 0 ? r.out : std::string();
}

const fs::path& subtitle_file() {
    std::lock_guard lock(media_mutex());
    // Plain text needs no FFmpeg, so it skips the shared cache. If writing throws, the static
    // stays unset and the next call tries again.
    static const fs::path file = [] {
        const fs::path p = folder_locked() / "subtitle.srt";
        write_file(p, hello_cue);
        return p;
    }();
    return file;
}

const fs::path& cover_file() {
    std::lock_guard lock(media_mutex());
    return cached("cover.jpg", cover_recipe());
}

const fs::path& late_subtitle_clip() {
    std::lock_guard lock(media_mutex());
    // The second cue runs from 00:16:39 to 00:16:40, 16 * 60 + 39 = 999 to 1000 seconds, far past
    // the one second of video.
    return cached("late_subtitle.mkv",
                  {"late_subtitle.mkv",
                   {{"late.srt",
                     "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n2\n00:16:39,000 --> 00:16:40,000\nBye\n\n"}},
                   {{"-f", "lavfi", "-i", "testsrc=size=128x72:rate=25:duration=1", "-i", "late.srt", "-c:v",
                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "srt", "late_subtitle.mkv"}}});
}

const fs::path& song_with_cover() {
    std::lock_guard lock(media_mutex());
    // The first run draws the PNG, and the second copies it unchanged beside the sound. The
    // attached_pic disposition marks it as a cover rather than a video track.
    return cached("song.flac",
                  {"song.flac",
                   {},
                   {{"-f", "lavfi", "-i", "color=c=red:size=120x63", "-frames:v", "1", "song_cover.png"},
                    {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", "song_cover.png", "-map", "0", "-map",
                     "1", "-c:a", "flac", "-c:v", "copy", "-disposition:v", "attached_pic", "song.flac"}}});
}

const fs::path& tracks_clip() {
    std::lock_guard lock(media_mutex());
    const std::string cover = shared_clip(cover_recipe()).string();
    // Attachments come after the mapped streams: four maps give 0 to 3, so the cover is 4 and the
    // font 5. Each has its type set by hand, and the font's content is just text, since name and
    // type are what it is there for.
    return cached(
        "tracks.mkv",
        {"tracks.mkv",
         {{"subtitle.srt", hello_cue}, {"font.ttf", "not really a font"}},
         {{"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25:duration=1", "-f", "lavfi", "-i",
           "sine=frequency=440:duration=1", "-f", "lavfi", "-i", "sine=frequency=880:duration=1", "-i", "subtitle.srt",
           "-attach", cover, "-metadata:s:t:0", "mimetype=image/jpeg", "-metadata:s:t:0", "filename=cover.jpg",
           "-attach", "font.ttf", "-metadata:s:t:1", "mimetype=application/x-truetype-font", "-metadata:s:t:1",
           "filename=font.ttf", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-c:v", "libx264",
           "-preset", "ultrafast", "-c:a", "aac", "-b:a", "32k", "-c:s", "srt", "-metadata:s:a:0", "language=eng",
           "-metadata:s:a:1", "language=ger", "tracks.mkv"}}});
}

const fs::path& track_tabs_clip() {
    std::lock_guard lock(media_mutex());
    const std::string cover = shared_clip(cover_recipe()).string();
    // anullsrc never ends, so "-t 1" sets the length. Five maps fill 0 to 4 and leave 5 to the
    // cover. The dispositions are written out, with "0" clearing the flags of the second sound
    // track, so that just the first is the default.
    return cached(
        "track_tabs.mkv",
        {"track_tabs.mkv",
         {{"english.srt", hello_cue}, {"french.srt", "1\n00:00:00,000 --> 00:00:00,500\nBonjour\n\n"}},
         {{"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25:duration=1", "-f", "lavfi", "-i",
           "anullsrc=channel_layout=5.1:sample_rate=48000", "-f", "lavfi", "-i",
           "sine=frequency=440:duration=1,aformat=channel_layouts=stereo", "-i", "english.srt", "-i", "french.srt",
           "-attach", cover, "-metadata:s:t:0", "mimetype=image/jpeg", "-metadata:s:t:0", "filename=cover.jpg",
           "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s", "-t", "1", "-c:v", "libx264",
           "-preset", "ultrafast", "-c:a", "aac", "-b:a", "32k", "-c:s", "srt", "-metadata:s:a:0", "language=eng",
           "-metadata:s:a:0", "title=Surround", "-metadata:s:a:1", "language=ger", "-metadata:s:a:1",
           "title=Commentary", "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=fre",
           "-disposition:a:0", "default", "-disposition:a:1", "0", "-disposition:s:0", "default",
           "-disposition:s:1", "forced", "track_tabs.mkv"}}});
}

}  // namespace kvtest

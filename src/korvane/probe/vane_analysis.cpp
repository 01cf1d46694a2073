/*
 * Runs FFmpeg, ffprobe and an HDR10+ tool on a source and turns their text or JSON into
 * interlacing, crop and HDR facts. Reading is kept apart from running: interlace_from_idet,
 * crop_from_cropdetect and convert_mastering_display take finished output or parsed data, and the
 * functions that start the tools pass it to them. The HDR10 and HDR10+ checks walk video.streams,
 * so the streams must be filled in beforehand; with none listed they leave the video as it is.
 * Results go into the Video, except crop samples, which are appended to the caller's list. The one
 * state shared between calls is the HDR10+ tool's version, kept behind a mutex.
 */
#include "korvane/probe/vane_analysis.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <mutex>
#include <regex>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/exceptions.h"
#include "korvane/probe/vane.h"
#include "korvane/probe/vane_detail.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;
namespace sp = tarvik::subprocess;
using vane_detail::after_last_blank;
using vane_detail::split_lines;
using vane_detail::member;
using vane_detail::strip;
using vane_detail::text_value;
using vane_detail::whole_value;

// Takes the raw frames detect_interlaced makes FFmpeg write; only the detector's counts on the
// error output are wanted.
std::string null_device(tarvik::Platform p) { return tarvik::is_windows(p) ? "NUL" : "/dev/null"; }

// The file the analysis reads: the source, or for a concatenation list the
// entry that was probed for its streams.
fs::path analysed_file(const Video& video) {
    return video.concat ? get_concat_item(video.source, 0) : video.source;
}

// Pairs each video stream's file index with a pointer into video.streams. The pointers hold only
// while that JSON is neither replaced nor changed, so callers must not touch video.streams while
// they walk the list. A stream without a whole-number index is left out, since no tool could be
// told to select it.
std::vector<std::pair<int, const ordered_json*>> video_streams(const Video& video) {
    std::vector<std::pair<int, const ordered_json*>> list;
    if (!video.streams) return list;
    const auto* streams = member(video.streams->json(), "video");
    if (!streams || !streams->is_array()) return list;
    for (const auto& s : *streams)
        if (auto index = whole_value(member(s, "index"))) list.emplace_back(static_cast<int>(*index), &s);
    return list;
}

// An empty list counts as no side data, which sends parse_hdr_details on to look at the first
// frame instead.
bool has_side_data(const ordered_json& map) {
    const auto* list = member(map, "side_data_list");
    return list && list->is_array() && !list->empty();
}

}  // namespace

// --- interlacing ----------------------------------------------------------------

std::variant<bool, std::string> interlace_from_idet(std::string_view error_output) {
    static const std::regex tff_re(R"(TFF:\s+(\d+))"), bff_re(R"(BFF:\s+(\d+))"),
        progressive_re(R"(Progressive:\s+(\d+))");
    // Gives nothing both when the label is missing and when its digits overflow a long long, so
    // the caller treats either as an unreadable line.
    auto count = [](const std::string& line, const std::regex& re) -> std::optional<long long> {
        std::smatch m;
        if (!std::regex_search(line, m, re)) return std::nullopt;
        long long v = 0;
        const auto& digits = m[1];
        auto [ptr, ec] = std::from_chars(&*digits.first, &*digits.first + digits.length(), v);
        if (ec != std::errc()) return std::nullopt;
        return v;
    };
    // The first single-frame line where interlaced frames outnumber progressive ones decides;
    // other lines let the search go on. TFF 60, BFF 2 and Progressive 38 give 62 > 38, hence
    // "tff". With 50 interlaced against 50 progressive the line decides nothing, and if no line
    // decides, the result is false.
    for (std::string_view view : split_lines(error_output)) {
        if (view.find("Single frame detection") == std::string_view::npos) continue;
        // The matches keep iterators into a std::string, so the view is copied into one that
        // outlives all three counts.
        const std::string line(view);
        const auto tff = count(line, tff_re), bff = count(line, bff_re), progressive = count(line, progressive_re);
        long long fields = 0;
        // Counts whose sum no number holds are no reading either.
        if (!tff || !bff || !progressive || __builtin_add_overflow(*tff, *bff, &fields)) {
            log().error("Could not extract interlaced information via regex: " + line);
            continue;
        }
        // Equal field counts fall to "bff": TFF 30, BFF 30 and Progressive 20 pass the first test,
        // but 30 > 30 is false.
        if (fields > *progressive) return std::string(*tff > *bff ? "tff" : "bff");
    }
    return false;
}

void detect_interlaced(Video& video, const fs::path& ffmpeg, const fs::path& source, tarvik::Platform p) {
    ExecuteResult r;
    try {
        // The coded frames: a display rotation turned before the detector
        // makes columns into rows, and the comb it looks for with them.
        r = execute({ffmpeg.string(), "-hide_banner", "-noautorotate", "-i", vane::clean_file_string(source), "-vf",
                     "idet", "-frames:v", "100", "-an", "-sn", "-dn", "-f", "rawvideo", null_device(p), "-y"});
    } catch (const std::exception&) {
        log().exception("Error while running the interlace detection command");
        return;
    }
    // The detector reports on the error output, so an empty one means there is nothing to read. As
    // after a failed run, interlaced and deinterlace keep their earlier values.
    if (r.err.empty()) {
        log().warning("Could not extract interlaced information");
        return;
    }
    video.interlaced = interlace_from_idet(r.err);
    // The variant holds a string only when a field order was found. A progressive result therefore
    // also switches off a deinterlace setting made earlier.
    video.video_settings.deinterlace = std::holds_alternative<std::string>(video.interlaced);
}

// --- crop ---------------------------------------------------------------------------

namespace {

// Whether a crop reading fits the whole numbers a crop holds; sums and
// differences of such values cannot overflow.
bool pixel_count(long long v) { return v >= -(1LL << 31) + 1 && v <= (1LL << 31) - 1; }

}  // namespace

// Turns detector lines into the borders to cut, in the order right, bottom, left, top. For a
// 1920x1080 picture, "crop=1920:800:0:140" gives right 1920-1920-0 = 0, bottom 1080-800-140 = 140,
// left 0 and top 140.
std::optional<CropSample> crop_from_cropdetect(std::string_view error_output, int video_width, int video_height) {
    std::optional<long long> width, left, height, top;
    for (std::string_view line : split_lines(error_output)) {
        if (!line.starts_with("[Parsed_cropdetect")) continue;
        auto eq = line.find("crop=");
        // Both branches leave eq on an equals sign: "crop=" is found at its c, and four further on
        // is the sign. Without that word the line's first equals sign is used.
        eq = eq == std::string_view::npos ? line.find('=') : eq + 4;
        if (eq == std::string_view::npos) continue;  // a detector line without a value
        const std::string_view value = strip(line.substr(eq + 1));
        long long v[4];
        std::size_t start = 0, n = 0;
        bool ok = true;
        while (ok && n < 4) {
            const auto colon = value.find(':', start);
            const auto piece = value.substr(start, colon == std::string_view::npos ? value.npos : colon - start);
            const auto parsed = records::parse_whole(piece);
            // Pieces 0 to 2 must be followed by a colon and piece 3 must not, so exactly four
            // numbers pass. "1920:800:0" fails at the third piece, and a fifth number fails at the
            // fourth.
            ok = parsed.has_value() && (n == 3) == (colon == std::string_view::npos);
            if (ok) v[n++] = *parsed;
            // After the last piece colon is npos and this wraps to 0, but the loop ends there:
            // either four values are stored or ok is false.
            start = colon + 1;
        }
        // A malformed value raises an error and ends the whole reading, whereas well-formed
        // numbers that cannot fit the picture only skip their line.
        if (!ok || n != 4) throw VaneError("Could not read the crop detection value " + std::string(value));
        const auto [w, h, x, y] = v;
        // Values past any frame size cannot be edges: the line is passed over.
        if (!pixel_count(w) || !pixel_count(h) || !pixel_count(x) || !pixel_count(y) ||
            !pixel_count(video_width - w - x) || !pixel_count(video_height - h - y))
            continue;
        // Nor can a value reaching past this picture: the detector then saw
        // frames of another shape (turned otherwise than the probe said), and
        // its edges would come out negative.
        if (x < 0 || y < 0 || w + x > video_width || h + y > video_height) continue;
        // Width and left are replaced together so they describe one reading. An unset or zero
        // value accepts anything; otherwise left must grow and width must shrink. After 1920 at 0,
        // a reading of 1440 at 240 is taken, but a later 1600 at 160 is not, because 240 < 160
        // fails.
        if ((!left || *left == 0 || *left < x) && (!width || *width == 0 || *width > w)) {
            width = w;
            left = x;
        }
        // Height and top follow the same rule on their own, so the final sample may combine the
        // sides of one line with the top and bottom of another.
        if ((!height || *height == 0 || *height > h) && (!top || *top == 0 || *top < y)) {
            height = h;
            top = y;
        }
    }
    // Reached without values when no detector line passed the checks, which is different from a
    // sample of four zeros, meaning that there is nothing to cut.
    if (!width || !left || !height || !top) return std::nullopt;
    return CropSample{static_cast<int>(video_width - *width - *left), static_cast<int>(video_height - *height - *top),
                      static_cast<int>(*left), static_cast<int>(*top)};
}

// Adds at most one sample and never clears the list, so a caller can gather samples from several
// start times. A failed start of FFmpeg or a malformed crop value reaches the caller as VaneError.
void get_auto_crop(const fs::path& ffmpeg, const fs::path& source, int video_width, int video_height,
                   int input_track, Number start_time, std::vector<CropSample>& result_list) {
    // Unlike the interlace check, this leaves FFmpeg's automatic rotation on. The width and height
    // passed in must therefore be those of the turned picture, or readings that reach past them
    // are dropped.
    const auto r = execute({ffmpeg.string(), "-y", "-hide_banner", "-ss", start_time.str(), "-i",
                            vane::clean_file_string(source), "-map", "0:" + std::to_string(input_track), "-vf",
                            "cropdetect=round=2", "-vframes", "10", "-f", "null", "-"});
    if (r.err.empty()) return;
    if (auto sample = crop_from_cropdetect(r.err, video_width, video_height)) result_list.push_back(*sample);
}

// --- HDR10 ----------------------------------------------------------------------------

namespace {

// One mastering value in units of `base`: ffprobe's fraction text
// ("34000/50000") or a number (the value itself, as ffprobe writes content
// light levels).
long long hdr_value(const ordered_json& item, const char* key, long long base) {
    const auto* v = member(item, key);
    // A JSON null is treated like a missing key. Both keep the denominator at 0 and so end in the
    // range error below.
    if (v && v->is_null()) v = nullptr;
    long long numerator = 0, denominator = 0;  // a missing key counts as "0/0"
    std::string shown = "0/0";
    if (v && (v->is_number_integer() || v->is_number_unsigned())) {
        numerator = v->get<long long>();
        denominator = 1;
        shown = v->dump();
    } else if (v && v->is_number_float()) {
        // The range is tested on the double before the cast, because converting one that does not
        // fit is undefined. The negated form also refuses NaN, for which every comparison is
        // false.
        const double scaled = std::trunc(v->get<double>() * static_cast<double>(base));
        if (!(scaled >= 0 && scaled <= 4294967295.0)) throw VaneError("HDR value outside expected range");
        return static_cast<long long>(scaled);
    } else if (v) {
        shown = text_value(v);
        if (!v->is_string()) throw VaneError(fmt::format("Could not parse HDR value {} from {}", shown, key));
        // Without a slash the whole text is the numerator over 1, so "1000" reads as 1000/1.
        const auto slash = shown.find('/');
        const auto num = records::parse_whole(std::string_view(shown).substr(0, slash));
        const auto den = slash == std::string::npos ? std::optional<long long>(1)
                                                    : records::parse_whole(std::string_view(shown).substr(slash + 1));
        if (!num || !den) throw VaneError(fmt::format("Could not parse HDR value {} from {}", shown, key));
        numerator = *num;
        denominator = *den;
    }
    if (denominator <= 0) throw VaneError(fmt::format("HDR value outside expected range, {} was {}", key, shown));
    // The product is formed in 128 bits because a large numerator times 50000 would overflow 64.
    // With base 50000, "34000/50000" stays 34000 and "17/25" becomes 17*50000/25 = 34000.
    __int128 value = numerator;
    if (denominator != base) value = value * base / denominator;  // cut toward zero
    if (value < 0 || value > 4294967295LL) throw VaneError("HDR value outside expected range");
    return static_cast<long long>(value);
}

std::string point(const ordered_json& item, const char* x, const char* y, long long base) {
    return fmt::format("({},{})", hdr_value(item, x, base), hdr_value(item, y, base));
}

// The hdr10_streams entry of one stream, when its map holds a mastering display.
std::optional<Tessel> hdr10_entry(int index, const ordered_json& map, const ordered_json& stream) {
    // Reads the side data from map, which is either the stream itself or its first frame; stream
    // serves only the log text. A missing mastering display and a failed conversion both return
    // nothing, so one bad stream does not stop the others.
    try {
        auto [master_display, cll] = convert_mastering_display(map);
        if (!master_display) return std::nullopt;
        ordered_json entry = ordered_json::object();
        entry["index"] = index;
        entry["master_display"] = std::move(*master_display);
        entry["cll"] = cll ? ordered_json(*cll) : ordered_json(nullptr);
        return Tessel(std::move(entry));
    } catch (const VaneError& e) {
        log().error(e.what());
    } catch (const std::exception&) {
        log().exception("Unexpected error while processing master-display from " + stream.dump());
    }
    return std::nullopt;
}

}  // namespace

// The two results are independent, and when a type occurs twice the last item wins. A value that
// cannot be read throws out of the whole call, so a bad light level also discards a mastering
// display already found.
std::pair<std::optional<ordered_json>, std::optional<std::string>> convert_mastering_display(const ordered_json& data) {
    std::optional<ordered_json> master_display;
    std::optional<std::string> cll;
    const auto* list = member(data, "side_data_list");
    if (!list || !list->is_array()) return {master_display, cll};
    for (const auto& item : *list) {
        const std::string type = text_value(member(item, "side_data_type"));
        if (type == "Mastering display metadata") {
            ordered_json md = ordered_json::object();
            md["red"] = point(item, "red_x", "red_y", 50000);
            md["green"] = point(item, "green_x", "green_y", 50000);
            md["blue"] = point(item, "blue_x", "blue_y", 50000);
            md["white"] = point(item, "white_point_x", "white_point_y", 50000);
            // The maximum comes first: "10000000/10000" and "50/10000" give "(10000000,50)".
            md["luminance"] = point(item, "max_luminance", "min_luminance", 10000);
            master_display = std::move(md);
        } else if (type == "Content light level metadata") {
            cll = fmt::format("{},{}", hdr_value(item, "max_content", 1), hdr_value(item, "max_average", 1));
        }
    }
    return {master_display, cll};
}

void parse_hdr_details(Video& video, const fs::path& ffprobe) {
    const auto streams = video_streams(video);
    if (streams.empty()) return;
    const fs::path source = analysed_file(video);
    std::vector<Tessel> found;
    for (const auto& [index, stream] : streams) {
        // Only the selected track may be answered from the probe result, which saves an ffprobe
        // run. If its side data yields no mastering display, it falls through to the frame query
        // like the other streams.
        if (index == video.video_settings.selected_track && has_side_data(*stream)) {
            if (auto entry = hdr10_entry(index, *stream, *stream)) {
                found.push_back(std::move(*entry));
                continue;
            }
        }
        // Asks for the frame data at the very start of this stream only, since HDR metadata often
        // sits on the frames rather than the stream and reading the whole file would take long.
        const auto r = execute({ffprobe.string(), "-loglevel", "panic", "-select_streams", std::to_string(index),
                                "-print_format", "json", "-show_frames", "-read_intervals", "%+#1", "-show_entries",
                                "frame=color_space,color_primaries,color_transfer,side_data_list,pix_fmt",
                                vane::clean_file_string(source)});
        std::optional<Tessel> data;
        try {
            data = Tessel::from_json(r.out, true);
        } catch (const std::exception&) {
            log().error("COULD NOT PARSE FFPROBE HDR METADATA, PLEASE OPEN ISSUE WITH THESE DETAILS:\nSTDOUT: " + r.out +
                        "\nSTDERR: " + r.err);
            continue;
        }
        const Tessel& frame_data = *data;  // read through the const side: missing names read as empty
        const auto& frames = frame_data["frames"];
        // The empty test must come before front(), which needs at least one element.
        if (!frames.is_array() || frames.empty() || !has_side_data(frames.front())) continue;
        if (auto entry = hdr10_entry(index, frames.front(), *stream)) found.push_back(std::move(*entry));
    }
    // Replaces the earlier list even when nothing was found, so old entries do not linger after a
    // new run.
    video.hdr10_streams = std::move(found);
}

// --- HDR10+ --------------------------------------------------------------------------

namespace {
// Guards known_version, which is shared by the whole process. The version is not tied to a tool
// path: once known, it is returned for any path until forget_hdr10_parser_version clears it.
std::mutex version_mutex;
std::optional<VersionNumber> known_version;
}  // namespace

void detail::forget_hdr10_parser_version() {
    std::lock_guard lock(version_mutex);
    known_version.reset();
}

VersionNumber get_hdr10_parser_version(const fs::path& hdr10plus_parser) {
    // Held while the tool runs, so callers arriving together wait for one run instead of each
    // starting their own. A failure throws before anything is stored, and the next call tries
    // again.
    std::lock_guard lock(version_mutex);
    if (known_version) return *known_version;
    const auto r = execute({hdr10plus_parser.string(), "--version"});
    if (r.returncode != 0)
        throw VaneError(fmt::format("\"{}\" --version ended with return code {}: {}", hdr10plus_parser.string(),
                                    r.returncode, r.err));
    const auto word = after_last_blank(strip(r.out));
    if (!word) throw VaneError(fmt::format("Cannot parse version of the HDR10+ tool from \"{}\"", r.out));
    const auto version = VersionNumber::parse(*word);
    if (!version) throw VaneError(fmt::format("Cannot parse version of the HDR10+ tool from \"{}\"", r.out));
    log().debug("Using HDR10 parser version " + std::string(strip(*word)));
    known_version = version;
    return *version;
}

// The final "-" makes the tool read standard input, where stream_has_hdr10_plus sends the video.
// Version 1.0.0 itself already gets the "extract" form, while 0.9.9 gets the shorter one.
std::vector<std::string> hdr10plus_verify_arguments(const VersionNumber& version) {
    static const VersionNumber first_with_extract = *VersionNumber::parse("1.0.0");
    if (version >= first_with_extract) return {"--verify", "extract", "-"};
    return {"--verify", "-"};
}

namespace {

// FFmpeg writes the stream's HEVC bitstream into the tool's standard input;
// the verdict is the tool's standard output.
bool stream_has_hdr10_plus(const fs::path& ffmpeg, const fs::path& source, int index, const fs::path& tool,
                           const VersionNumber& version) {
    int ends[2];
    // Close-on-exec keeps the children from inheriting stray pipe ends. A copy of the writing end
    // inside the tool would keep its own input from ever ending.
    if (::pipe2(ends, O_CLOEXEC) != 0) tarvik::raise_os_error(errno, "could not create a pipe");
    sp::OwnedFd read_end(ends[0]), write_end(ends[1]);

    sp::SpawnOptions ffmpeg_options;
    ffmpeg_options.argv = {ffmpeg.string(), "-y", "-i", vane::clean_file_string(source), "-map",
                           "0:" + std::to_string(index), "-loglevel", "panic", "-c:v", "copy", "-bsf:v",
                           "hevc_mp4toannexb", "-f", "hevc", "-"};
    ffmpeg_options.in = sp::Redirect::devnull();
    ffmpeg_options.out = sp::Redirect::to_fd(write_end.get());
    ffmpeg_options.err = sp::Redirect::devnull();

    sp::SpawnOptions tool_options;
    tool_options.argv = {tool.string()};
    for (auto& a : hdr10plus_verify_arguments(version)) tool_options.argv.push_back(std::move(a));
    tool_options.in = sp::Redirect::to_fd(read_end.get());
    tool_options.out = sp::Redirect::pipe();
    tool_options.err = sp::Redirect::devnull();

    log().info(t("Running command") + ": " + tarvik::text::join(ffmpeg_options.argv, " ") + " | " +
               tarvik::text::join(tool_options.argv, " "));
    // Both exist before the first spawn, so if starting the tool throws, the FFmpeg already
    // running is still covered by its reaper.
    sp::Child ffmpeg_child, tool_child;
    // Declared after both children, so these run first when the check leaves.
    sp::ChildReaper end_tool{tool_child}, end_ffmpeg{ffmpeg_child};

    ffmpeg_child = sp::Child::spawn(ffmpeg_options);
    // Only FFmpeg may hold the writing end, so the tool sees the stream end with it.
    write_end.close();
    tool_child = sp::Child::spawn(tool_options);
    // With this copy gone the tool is the only reader. When it quits early, FFmpeg's next write
    // fails instead of blocking on a full pipe.
    read_end.close();

    sp::OwnedFd out(tool_child.release_stdout());
    std::string verdict;
    char buf[16384];
    // The output is read to its end before the wait below. Waiting first could hang for good if
    // the tool filled its output pipe and blocked. A read interrupted by a signal is simply
    // repeated.
    while (true) {
        const ssize_t n = ::read(out.get(), buf, sizeof buf);
        if (n > 0) verdict.append(buf, static_cast<std::size_t>(n));
        else if (n == 0) break;
        else if (errno != EINTR) tarvik::raise_os_error(errno, "could not read the HDR10+ tool's output");
    }
    tool_child.wait();
    // FFmpeg may still be writing into a pipe nobody reads; the reaper ends it.
    return tarvik::utf8::make_valid(verdict).find("Dynamic HDR10+ metadata detected.") != std::string::npos;
}

}  // namespace

// Does nothing without a configured tool that exists. A failed version query reaches the caller,
// while a failure in one stream is logged and the next stream is still checked.
void detect_hdr10_plus(Video& video, const fs::path& ffmpeg, const std::optional<fs::path>& hdr10plus_parser) {
    if (!hdr10plus_parser || hdr10plus_parser->empty()) return;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (!fs::exists(*hdr10plus_parser, ec)) return;
    const VersionNumber version = get_hdr10_parser_version(*hdr10plus_parser);
    const auto streams = video_streams(video);
    if (streams.empty()) return;
    const fs::path source = analysed_file(video);
    std::vector<int> noted;
    for (const auto& [index, stream] : streams) {
        log().debug("Checking for hdr10+ in stream " + std::to_string(index));
        try {
            if (stream_has_hdr10_plus(ffmpeg, source, index, *hdr10plus_parser, version)) noted.push_back(index);
        } catch (const std::exception&) {
            log().exception("Unexpected error while trying to detect HDR10+ metadata in stream " +
                            std::to_string(index));
        }
    }
    // Written only when a stream was noted; otherwise hdr10_plus keeps what it held before.
    if (!noted.empty()) video.hdr10_plus = std::move(noted);
}

}  // namespace korvane

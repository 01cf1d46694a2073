/*
 * Runs FFmpeg and FFprobe and turns their output into application settings and video records. All
 * tool runs go through `execute`, which throws when a tool cannot start or runs out of time but
 * leaves a non-zero exit code for its callers to judge. Start-up queries store what the tools can
 * do on the `Korvane` object. `parse` chains `probe` and `group_streams` to fill a `Video`, whose
 * attachment group `extract_attachments` reads later. For a concatenation list, `parse` probes its
 * first file in place of the list.
 */
#include "korvane/probe/vane.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/probe/kept_answers.h"
#include "korvane/probe/vane_detail.h"
#include "korvane/base/command_line.h"
#include "korvane/base/log.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"
#include "tarvik/utf8.h"

namespace fs = std::filesystem;

namespace korvane {

namespace {

using vane_detail::split_lines;
using vane_detail::member;
using vane_detail::split_at_blank;
using vane_detail::strip;
using vane_detail::text_value;
using vane_detail::whole_value;

// Dividing by 1000.0 keeps the fraction: 5000 ms gives "5", 1500 ms gives "1.5".
std::string seconds_text(std::chrono::milliseconds d) { return fmt::format("{:g}", d.count() / 1000.0); }

// A start-up query reads the tool's answer as text; bytes that are not UTF-8
// mean the answer cannot be trusted.
void require_utf8(const ExecuteResult& r, const fs::path& tool) {
    // `execute` has already repaired the text by now, so only the flag shows that bytes were bad.
    // It covers both output streams, so a bad byte in the error output is enough.
    if (!r.valid_utf8) throw VaneError(fmt::format("\"{}\" printed output that is not UTF-8", tool.string()));
}

// Text counts as true whenever it is not empty, even "0"; arrays and objects count by having
// elements; null is false.
bool truthy(const ordered_json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.is_null() && !v.empty();
}

bool is_image_mimetype(const ordered_json& stream) {
    // Each level may be absent, and a missing or non-text value means no image. The tag's key is
    // matched in capitals only.
    const auto* tags = member(stream, "tags");
    const auto* mime = tags ? member(*tags, "MIMETYPE") : nullptr;
    return mime && mime->is_string() && mime->get_ref<const std::string&>().starts_with("image");
}

bool is_attached_picture(const ordered_json& stream) {
    const auto* disposition = member(stream, "disposition");
    const auto* pic = disposition ? member(*disposition, "attached_pic") : nullptr;
    return pic && truthy(*pic);
}

}  // namespace

bool makes_video(const ordered_json& stream) {
    // FFprobe reports embedded cover art with the codec type "video", so the type alone does not
    // prove a moving picture.
    return text_value(member(stream, "codec_type")) == "video" && !is_attached_picture(stream) &&
           !is_image_mimetype(stream);
}

// --- the tool runner ------------------------------------------------------------

ExecuteResult execute(const std::vector<std::string>& command, const std::optional<fs::path>& work_dir,
                      std::optional<std::chrono::milliseconds> timeout) {
    // Logged before the lookup of kept answers, so a command answered from there still leaves its
    // line.
    log().info(t("Running command") + ": " + tarvik::text::join(command, " "));
    // The error messages below quote `command.front()`, which needs at least one word.
    if (command.empty()) throw VaneError("No command to run");
    KeptAnswers* kept = KeptAnswers::in_force();
    // No work folder is keyed as an empty text. The time limit is not part of the key.
    const std::string kept_dir = work_dir ? work_dir->string() : std::string();
    if (kept) {
        // The result is returned by value, so the caller's copy does not depend on how long `kept`
        // lives.
        if (const ExecuteResult* answer = kept->answer(command, kept_dir)) return *answer;
    }
    tarvik::subprocess::RunOptions options;
    if (work_dir) options.cwd = *work_dir;
    options.timeout = timeout;
    tarvik::subprocess::RunResult run;
    try {
        run = tarvik::subprocess::run(command, options);
    } catch (const std::exception& e) {
        throw VaneError(fmt::format("\"{}\" could not be started: {}", command.front(), e.what()));
    }
    // Reading `*timeout` for the message relies on `timed_out` being set only when a limit was
    // given.
    if (run.timed_out)
        throw ToolTimeout(fmt::format("\"{}\" did not finish within {} seconds and was stopped", command.front(),
                                      seconds_text(*timeout)));
    ExecuteResult result;
    result.returncode = run.returncode;
    // Validity is judged on the raw bytes, before make_valid replaces the bad ones and hides the
    // difference.
    result.valid_utf8 = tarvik::utf8::is_valid(run.out) && tarvik::utf8::is_valid(run.err);
    result.out = tarvik::utf8::make_valid(run.out);
    result.err = tarvik::utf8::make_valid(run.err);
    // Start failures and timeouts have thrown by now, so only finished runs are offered for
    // keeping.
    if (kept) kept->keep(command, kept_dir, result);
    return result;
}

// --- start-up queries -------------------------------------------------------------

std::string parse_tool_version(std::string_view output, std::string_view tool) {
    const auto pieces = split_at_blank(output, 4);
    if (pieces.size() < 3) throw VaneError(fmt::format("Cannot parse version of {} from \"{}\"", tool, output));
    return std::string(pieces[2]);
}

// "configuration: --enable-gpl --disable-doc --enable-libx264" gives "gpl" and "libx264". Without
// such a line the list is empty.
std::vector<std::string> parse_build_features(std::string_view output) {
    static constexpr std::string_view prefix = "configuration: ";
    std::vector<std::string> features;
    for (std::string_view line : split_lines(output)) {
        if (!line.starts_with(prefix)) continue;
        // A later configuration line replaces what an earlier one gave, so features of two lines
        // do not mix.
        features.clear();
        std::istringstream words{std::string(line.substr(prefix.size()))};
        // "--enable-" has nine characters. The cut is capped at the word's length, because a bare
        // "--enable" has eight and substr would throw past its end.
        for (std::string word; words >> word;)
            if (word.starts_with("--enable")) features.emplace_back(strip(std::string_view(word).substr(std::min<std::size_t>(9, word.size()))));
    }
    return features;
}

std::vector<std::string> parse_audio_encoders(std::string_view output) {
    std::vector<std::string> encoders;
    bool listing = false;
    for (std::string_view line : split_lines(output)) {
        if (!listing) {
            // The legend above the divider also has lines that begin with "A", such as "A..... =
            // Audio"; reading only after the divider keeps "=" out of the list.
            listing = line.starts_with(" ------");
            continue;
        }
        const std::string_view s = strip(line);
        // An entry begins with its flags, where a leading "A" marks audio, and the name follows:
        // "A....D aac AAC" gives "aac".
        if (!s.starts_with("A")) continue;
        const auto pieces = split_at_blank(s);
        if (pieces.size() > 1) encoders.emplace_back(pieces[1]);
    }
    return encoders;
}

void ffmpeg_configuration(Korvane& app, const fs::path& ffmpeg) {
    const auto r = execute({ffmpeg.string(), "-version"});
    if (r.returncode != 0) {
        // Both outputs go to the log before the throw, as the exception carries only the path and
        // the return code.
        log().error(ffmpeg.string() + " command stdout: " + r.out);
        log().error(ffmpeg.string() + " command stderr: " + r.err);
        throw VaneError(fmt::format("\"{}\" file not found or errored while executing. Return code {}",
                                    ffmpeg.string(), r.returncode));
    }
    require_utf8(r, ffmpeg);
    // Reached only after the exit code and encoding checks; a version that cannot be parsed throws
    // before either member changes.
    app.ffmpeg_version = parse_tool_version(r.out, "ffmpeg");
    app.ffmpeg_config = parse_build_features(r.out);
}

void ffprobe_configuration(Korvane& app, const fs::path& ffprobe) {
    const auto r = execute({ffprobe.string(), "-version"});
    if (r.returncode != 0) throw VaneError(fmt::format("\"{}\" file not found", ffprobe.string()));
    // The encoding is checked after the exit code, so a failed run is reported as such even if its
    // output is garbled.
    require_utf8(r, ffprobe);
    app.ffprobe_version = parse_tool_version(r.out, "ffprobe");
}

std::vector<std::string> ffmpeg_audio_encoders(Korvane& app, const fs::path& ffmpeg) {
    const auto r = execute({ffmpeg.string(), "-hide_banner", "-encoders"});
    require_utf8(r, ffmpeg);
    app.audio_encoders = parse_audio_encoders(r.out);
    // The list is stored on `app` and also returned as a copy. Output without the divider line
    // gives an empty list.
    return *app.audio_encoders;
}

bool ffmpeg_opencl_support(Korvane& app, const fs::path& ffmpeg) {
    // FFmpeg is asked to open the first OpenCL device and print its help. Failure to open it shows
    // as a non-zero exit code, which here is a plain "no" and not an error.
    const auto r = execute(
        {ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-init_hw_device", "opencl:0.0", "-h"});
    require_utf8(r, ffmpeg);
    app.opencl_support = r.returncode == 0;
    return app.opencl_support;
}

// --- probing ------------------------------------------------------------------------

Tessel probe(const fs::path& ffprobe, const fs::path& file, std::optional<std::chrono::milliseconds> timeout) {
    const auto r = execute({ffprobe.string(), "-v", "quiet", "-loglevel", "panic", "-print_format", "json",
                            "-show_format", "-show_streams", vane::clean_file_string(file)},
                           std::nullopt, timeout);
    if (r.returncode != 0) throw VaneError("Error code returned running FFprobe: " + r.out + " - " + r.err);
    // A run can end with 0 and still print an empty object, which would parse as JSON but hold no
    // streams.
    if (strip(r.out) == "{}") throw VaneError("No output from FFprobe, not a known video type. stderr: " + r.err);
    try {
        return Tessel::from_json(r.out);
    } catch (const std::exception&) {
        log().error("Could not read output: " + r.out + " - " + r.err);
        // ffprobe runs quiet, so its error output is mostly empty; say what failed then.
        throw VaneError(r.err.empty() ? "Could not read output of FFprobe: " + r.out : r.err);
    }
}

// Sorts the flat stream list into groups by kind, keeping probe order inside each. On return the
// video group has at least one stream, and its streams carry a `bit_depth`.
Tessel group_streams(const Tessel& probe_result) {
    const auto* streams = member(probe_result.json(), "streams");
    if (!streams || !streams->is_array())
        throw VaneError("Not a video file, FFprobe output: " + probe_result.to_json());
    ordered_json groups = ordered_json::object();
    // All five groups are created up front: the lookup below uses them as the list of known kinds,
    // and later readers find an array even for a kind without streams.
    for (const char* kind : {"video", "audio", "subtitle", "attachment", "data"}) groups[kind] = ordered_json::array();
    for (const auto& stream : *streams) {
        const std::string type = text_value(member(stream, "codec_type"));
        // Cover art typed as video goes to the attachments, and so does a stream of another type
        // whose MIME tag says image.
        if ((type == "video" && !makes_video(stream)) || is_image_mimetype(stream)) {
            groups["attachment"].push_back(stream);
        } else if (groups.contains(type)) {
            groups[type].push_back(stream);
        } else {
            // A stream of unknown kind is logged and left out; it does not make the file fail.
            log().error("Unknown codec: " + type);
        }
    }
    // Tested after the sorting, so an audio file whose only video stream is its cover is refused
    // as well.
    if (groups["video"].empty())
        throw VaneError("There were no video streams detected: " + probe_result.to_json());
    for (auto& stream : groups["video"]) {
        // The sample size FFprobe reports wins over a guess from the pixel format.
        if (auto bits = whole_value(member(stream, "bits_per_raw_sample"))) {
            stream["bit_depth"] = *bits;
        } else {
            const auto* primaries = member(stream, "color_primaries");
            std::optional<std::string> p;
            // The text is held in `p` while the call below views it.
            if (primaries && primaries->is_string()) p = primaries->get<std::string>();
            stream["bit_depth"] = guess_bit_depth(text_value(member(stream, "pix_fmt")),
                                                  p ? std::optional<std::string_view>(*p) : std::nullopt);
        }
    }
    return Tessel(std::move(groups));
}

void parse(Video& video, const fs::path& ffprobe, std::optional<std::chrono::milliseconds> timeout) {
    fs::path file = video.source;
    if (is_concat_source(video.source)) {
        // The first file of the list stands for all: streams, format and duration come from it
        // alone.
        file = get_concat_item(video.source, 0);
        video.concat = true;
    }
    const Tessel result = probe(ffprobe, file, timeout);
    Tessel streams = group_streams(result);
    // `front()` relies on `group_streams` having refused a result without video. The index is read
    // here because `streams` is moved away below.
    const int first_index = static_cast<int>(whole_value(member(streams["video"].front(), "index")).value_or(0));

    std::optional<Tessel> format;
    Number duration = 0;
    if (const auto* f = member(result.json(), "format"); f && f->is_object()) {
        format = Tessel(*f);
        const auto* d = member(*f, "duration");
        if (d && d->is_number()) {
            // An integer duration stays whole in `Number`, so later subtraction of whole times is
            // done without rounding.
            duration = d->is_number_integer() ? Number(d->get<long long>()) : Number(d->get<double>());
        } else if (d && d->is_string()) {
            // ffprobe writes "N/A" for a duration it does not know.
            try {
                std::size_t used = 0;
                const double value = std::stod(d->get<std::string>(), &used);
                if (used > 0) duration = value;
            } catch (const std::exception&) {
            }
        }
    }
    // Assigned only once probing and grouping have succeeded, so a failure there leaves these
    // members as they were.
    video.streams = std::move(streams);
    video.video_settings.selected_track = first_index;
    video.format = std::move(format);
    video.duration = duration;
}

// --- covers -----------------------------------------------------------------------------

bool is_cover_name(std::string_view file_name) {
    // The name becomes a file in the work folder: a name that reaches into
    // another folder is no cover.
    if (file_name.find('/') != std::string_view::npos || file_name.find('\\') != std::string_view::npos)
        return false;
    std::string_view stem = file_name;
    // Like a path's stem: a name that only starts with a dot has no extension.
    if (const auto dot = file_name.rfind('.'); dot != std::string_view::npos && dot > 0) stem = file_name.substr(0, dot);
    // The match is exact and case-sensitive: "cover.jpg" passes, "Cover.jpg" and "cover.old.jpg"
    // do not, the latter because only the last extension is cut.
    return stem == "cover" || stem == "small_cover" || stem == "cover_land" || stem == "small_cover_land";
}

ExecuteResult extract_attachment(const fs::path& ffmpeg, const fs::path& source, int stream_index,
                                 const fs::path& work_dir, const std::string& file_name) {
    // The picture is copied without re-encoding and overwrites a file of the same name. The tool
    // runs inside `work_dir`, so a bare file name lands there, and five seconds without an end
    // raise `ToolTimeout`.
    return execute({ffmpeg.string(), "-y", "-i", vane::clean_file_string(source), "-map",
                    "0:" + std::to_string(stream_index), "-c", "copy", "-vframes", "1",
                    vane::clean_file_string(file_name)},
                   work_dir, std::chrono::seconds(5));
}

void extract_attachments(const Video& video, const fs::path& ffmpeg, bool disable_cover_extraction) {
    // Needs the groups `parse` has stored and a work folder to write to; without either there is
    // nothing to do.
    if (disable_cover_extraction || !video.streams || !video.work_path) return;
    const auto* attachments = member(video.streams->json(), "attachment");
    if (!attachments || !attachments->is_array()) return;
    for (const auto& stream : *attachments) {
        const auto* tags = member(stream, "tags");
        const std::string name = tags ? text_value(member(*tags, "filename")) : std::string();
        // The name comes from the source file's own tags, so it is checked before it is used as an
        // output path.
        if (!is_cover_name(name)) continue;
        const auto index = whole_value(member(stream, "index"));
        if (!index) continue;
        // A cover that cannot be copied is not offered; the log says why.
        try {
            // Each cover has its own try block, so one that fails or times out does not stop the
            // ones after it.
            const auto r = extract_attachment(ffmpeg, video.source, static_cast<int>(*index), *video.work_path, name);
            if (r.returncode != 0)
                log().warning(fmt::format("Could not extract cover file {}: {}", name, strip(r.err)));
        } catch (const ToolTimeout&) {
            log().warning("WARNING Timeout while extracting cover file " + name);
        } catch (const std::exception& e) {
            log().warning(fmt::format("Could not extract cover file {}: {}", name, e.what()));
        }
    }
}

// --- preview command ----------------------------------------------------------------------

std::vector<std::string> generate_thumbnail_command(const fs::path& ffmpeg, const fs::path& source,
                                                    const fs::path& output, std::string_view filters,
                                                    Number start_time, int input_track, bool enable_opencl) {
    std::vector<std::string> command{ffmpeg.string()};
    // Placed before "-i", "-ss" makes FFmpeg seek in the input instead of decoding everything up
    // to that time. A start of 0 needs no seek.
    if (start_time != Number(0)) {
        command.push_back("-ss");
        command.push_back(start_time.str());
    }
    for (const char* a : {"-loglevel", "warning", "-i"}) command.emplace_back(a);
    command.push_back(vane::clean_file_string(source));
    if (enable_opencl)
        for (const char* a : {"-init_hw_device", "opencl:0.0=ocl", "-filter_hw_device", "ocl"}) command.emplace_back(a);
    for (auto& word : split_command(filters)) command.push_back(std::move(word));
    // Filters that bring their own "-map" already choose the stream; a second one would add
    // another stream to the output.
    if (filters.find("-map") == std::string_view::npos) {
        command.emplace_back("-map");
        command.push_back("0:" + std::to_string(input_track));
    }
    // The limit of one frame makes the output a single picture; sound and metadata are left out.
    // FFmpeg applies these options to the output named after them, so the path comes last.
    for (const char* a : {"-an", "-y", "-map_metadata", "-1", "-frames:v", "1"}) command.emplace_back(a);
    command.push_back(vane::clean_file_string(output));
    return command;
}

// --- concatenation lists ----------------------------------------------------------------------

bool is_concat_source(const fs::path& source) {
    // Only the ending of the file name is compared, in lower case, so "LIST.TXT" counts too. The
    // content is not looked at.
    return tarvik::text::lower_ascii(source.filename().string()).ends_with("txt");
}

std::string read_concat_name(std::string_view rest) {
    const std::string_view s = strip(rest);
    // A name wholly in double quotes is taken as it stands, with no escapes inside. The size test
    // keeps a lone quote from counting as both ends.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return std::string(s.substr(1, s.size() - 2));
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Outside quotes a backslash takes the next character literally; inside single quotes it
        // is an ordinary character. So 'it'\''s.mp4' reads as "it", an escaped quote, then
        // "s.mp4". A backslash at the very end is kept, and an unclosed quote runs to the end.
        if (c == '\\' && i + 1 < s.size()) out += s[++i];
        else if (c == '\'') {
            while (++i < s.size() && s[i] != '\'') out += s[i];
        } else if (c == ' ' || c == '\t') break;  // the name ends at the first blank outside quotes
        else out += c;
    }
    return out;
}

std::string quote_concat_name(std::string_view name) {
    std::string out = "'";
    for (char c : name) {
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote is written and the quoting opens again. `read_concat_name` undoes exactly this.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Folder "/a" with "x.mp4" and "y.mp4" gives the lines file '/a/x.mp4' and file '/a/y.mp4', with
// no line break after the last. The Windows separator needs no doubling, because backslashes are
// literal inside single quotes.
std::string concat_list_text(std::string_view folder, const std::vector<std::string>& names,
                             tarvik::Platform platform) {
    const bool windows = platform == tarvik::Platform::Windows;
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += windows ? "\r\n" : "\n";
        out += "file " + quote_concat_name(std::string(folder) + (windows ? "\\" : "/") + names[i]);
    }
    return out;
}

// Gives the listed files in order, or throws at the first one that does not exist, so a caller
// does not get a partial list.
std::vector<fs::path> get_all_concat_items(const fs::path& concat_file) {
    std::ifstream in(concat_file, std::ios::binary);
    if (!in) throw VaneError(fmt::format("Could not read concat file \"{}\"", concat_file.string()));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<fs::path> items;
    // Relative names are read from the list's folder, like FFmpeg reads them.
    auto placed = [&](std::string_view name) {
        fs::path path{std::string(name)};
        // An empty name stays empty; joined with the folder it would name the folder itself and
        // pass the existence test.
        if (!name.empty() && path.is_relative()) path = concat_file.parent_path() / path;
        return path;
    };
    for (std::string_view line : split_lines(text)) {
        const std::string_view s = strip(line);
        // Comments and other directives, such as "duration", are skipped without an error.
        if (s.starts_with("#") || !s.starts_with("file")) continue;
        // The name follows "file" and its separator; more blanks than one are
        // allowed there, as FFmpeg allows them.
        const std::string_view rest = s.substr(std::min<std::size_t>(5, s.size()));
        const std::string name = read_concat_name(rest);
        fs::path path = placed(name);
        std::error_code ec;
        // The error_code form of exists does not throw, so a path that cannot be examined counts
        // as missing.
        if (!name.empty() && !fs::exists(path, ec)) {
            // Lists of older versions hold a quote in a name unescaped.
            const std::string_view plain = tarvik::text::strip(strip(rest), "'\"");
            // The quote-stripped reading is used only if it leads to an existing file; otherwise
            // the error below names the path from the regular reading.
            if (fs::exists(placed(plain), ec)) path = placed(plain);
        }
        if (name.empty() || !fs::exists(path, ec))
            throw VaneError(fmt::format("No file \"{}\" exists", name.empty() ? std::string() : path.string()));
        items.push_back(std::move(path));
    }
    return items;
}

fs::path get_concat_item(const fs::path& concat_file, int position) {
    const auto items = get_all_concat_items(concat_file);
    if (items.empty()) throw VaneError("concat file must start with `file` on each line.");
    // Position 0 is the first item, whatever the length of the list.
    if (position == 0) return items.front();
    const long long n = static_cast<long long>(items.size());
    // Other positions step through the list in tenths: with 40 items, position 3 gives 3 * 4 - 1 =
    // 11. The product is formed in long long, so a large position does not overflow an int.
    long long index = static_cast<long long>(position) * (n / 10) - 1;
    // With fewer than ten items n / 10 is 0, which makes the index -1 and so selects the last
    // item.
    if (index < 0) index += n;
    if (index < 0 || index >= n) return items.back();
    return items[static_cast<std::size_t>(index)];
}

// --- bit depth ---------------------------------------------------------------------------------

int guess_bit_depth(std::string_view pix_fmt, std::optional<std::string_view> color_primaries) {
    static constexpr std::array<std::string_view, 29> eight_bit{
        "bgr0",    "bgra",    "gbrp",    "gray",     "monob",    "monow",    "nv12",     "nv12m",
        "nv16",    "nv20le",  "nv21",    "pal8",     "rgb24",    "rgb48le",  "rgba",     "rgba64le",
        "ya8",     "yuv410p", "yuv411p", "yuv420p",  "yuv422p",  "yuv440p",  "yuv444p",  "yuva420p",
        "yuva422p", "yuva444p", "yuvj420p", "yuvj422p", "yuvj444p"};
    static constexpr std::array<std::string_view, 6> ten_bit{"yuv420p10le", "yuv422p10le", "yuv444p10le",
                                                             "gbrp10le",    "gray10le",    "p010le"};
    static constexpr std::array<std::string_view, 5> twelve_bit{"yuv420p12le", "yuv422p12le", "yuv444p12le",
                                                                "gbrp12le", "gray12le"};
    auto in = [&](const auto& table) { return std::find(table.begin(), table.end(), pix_fmt) != table.end(); };
    // A format found in a table settles the depth, and the primaries are not consulted: "yuv420p"
    // with bt2020 is still 8. They decide only for formats in none of the tables.
    if (in(eight_bit)) return 8;
    if (in(ten_bit)) return 10;
    if (in(twelve_bit)) return 12;
    if (color_primaries && color_primaries->starts_with("bt2020")) return 10;
    return 8;
}

namespace vane {

// Used for the media paths put into commands, so that they all get the same trimming; the path
// itself is not changed.
std::string clean_file_string(const fs::path& path) { return std::string(strip(path.string())); }

}  // namespace vane

}  // namespace korvane

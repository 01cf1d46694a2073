/*
 * Runs FFmpeg, and for HDR10+ a second tool fed by it, as child processes, and turns their output
 * into log and progress callbacks. Both runs build the argument lists, spawn, empty the children's
 * pipes in short waits while watching the stop flag, and then collect the exit. The pipes are read
 * to their end before the wait, since a child blocked on a full pipe would never exit. Errors
 * raised while spawning or reading become log lines.
 */
#include "korvane/probe/extraction.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <tuple>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/models/exceptions.h"
#include "korvane/probe/vane.h"
#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace fs = std::filesystem;
namespace sp = tarvik::subprocess;

namespace {

// How long a run sleeps when nothing arrived, and so how soon a stop is seen.
constexpr int poll_ms = 50;

// Blanks, then quotes, off both ends: a path pasted with its quotes still names the file.
std::string clean_path(const fs::path& path) {
    const std::string whole = path.string();
    // Blanks go first, as they would hide the quotes from the second strip. Blanks inside the
    // quotes stay, being part of the name.
    std::string_view text = tarvik::text::strip(whole);
    text = tarvik::text::strip(text, "'\"");
    return std::string(text);
}

// Reads what the descriptor holds now into `out`; false once it reached its end.
bool drain(int fd, std::string& out) {
    char buf[16384];
    while (true) {
        // The descriptor has to be non-blocking or a plain file, or this loop would hang once the
        // data runs out.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // An empty pipe is still open; any other error counts as its end, so the caller drops it.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The open pipes of a child, read as they fill so the child never blocks on a full pipe.
struct Outputs {
    // Descriptors and strings are borrowed: the caller keeps both alive while pumping and closes
    // the descriptors itself.
    std::vector<std::pair<int, std::string*>> open;

    void add(int fd, std::string& into) {
        if (fd < 0) return;
        set_nonblocking(fd);
        open.emplace_back(fd, &into);
    }
    // Waits up to `ms` for output and reads it; pipes at their end are dropped.
    void pump(int ms) {
        // With no pipe left this still sleeps, so a loop waiting for a process to end doesn't
        // spin.
        if (open.empty()) {
            ::poll(nullptr, 0, ms);
            return;
        }
        std::vector<pollfd> fds;
        for (const auto& [fd, _] : open) fds.push_back({fd, POLLIN, 0});
        // A timeout or an interrupted wait reads nothing; the callers' loops simply come round
        // again.
        if (::poll(fds.data(), fds.size(), ms) <= 0) return;
        // Backwards, because erasing shifts the later entries: the ones still to visit keep the
        // same index in both lists.
        for (std::size_t i = fds.size(); i-- > 0;) {
            // Any event counts, not just readable data: a closed pipe may report only a hang-up,
            // and the read then finds its end.
            if (!fds[i].revents) continue;
            if (!drain(open[i].first, *open[i].second)) open.erase(open.begin() + static_cast<long>(i));
        }
    }
};

// Complete lines of a growing file; a carriage return ends a line too, as
// FFmpeg ends its progress lines with one.
class LineReader {
public:
    explicit LineReader(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}

    template <class F>
    void read(F&& each, bool final = false) {
        // At the end of a plain file the result only means nothing more for now. The file offset
        // stays, so the next call continues there.
        if (fd_.get() >= 0) drain(fd_.get(), pending_);
        std::size_t start = 0;
        while (true) {
            // "a\r\nb" passes on "a" and an empty line, and keeps "b" for the next call. The views
            // point into the buffer and are valid only during the callback.
            const auto end = pending_.find_first_of("\r\n", start);
            if (end == std::string::npos) break;
            each(std::string_view(pending_).substr(start, end - start));
            start = end + 1;
        }
        pending_.erase(0, start);
        // Text without a line end is held back as possibly half written; the final call hands it
        // over.
        if (final && !pending_.empty()) {
            each(std::string_view(pending_));
            pending_.clear();
        }
    }

private:
    sp::OwnedFd fd_;
    std::string pending_;
};

}  // namespace

// --- subtitles ---------------------------------------------------------------------

std::string subtitle_file_name(std::string_view output_video, int index) {
    std::string name = fmt::format("{}.{}.srt", output_video, index);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::vector<std::string> subtitle_extract_command(const SubtitleExtraction& job) {
    // The index counts all streams of the input, not just the subtitles. "-y" overwrites an
    // existing file without a question.
    return {job.ffmpeg.string(), "-y", "-i", job.source.string(),      "-map", "0:" + std::to_string(job.index),
            "-c",                "srt", "-f", "srt", subtitle_file_name(job.output_video, job.index)};
}

void run_subtitle_extraction(const SubtitleExtraction& job, const ExtractionLine& log, const std::atomic<bool>& stop) {
    const std::string file = subtitle_file_name(job.output_video, job.index);
    log("INFO:" + t("Extracting subtitles to") + " " + file);
    const std::string failed = t("Could not extract subtitle track") + " " + std::to_string(job.index);

    sp::SpawnOptions options;
    options.argv = subtitle_extract_command(job);
    // With no input to read, FFmpeg can't wait for a key press.
    options.in = sp::Redirect::devnull();
    options.out = sp::Redirect::pipe();
    options.err = sp::Redirect::to_stdout();
    sp::Child ffmpeg;
    // Declared after the child it refers to, so it is destroyed first, while the child still
    // exists.
    sp::ChildReaper end{ffmpeg};
    std::string output;
    try {
        ffmpeg = sp::Child::spawn(options);
        sp::OwnedFd out(ffmpeg.release_stdout());
        Outputs outputs;
        outputs.add(out.get(), output);
        while (!outputs.open.empty() && !stop) outputs.pump(poll_ms);
        // The child has to be ended before the wait, which would otherwise last until FFmpeg
        // finished by itself.
        if (stop) sp::ChildReaper::end(ffmpeg);
        const int code = ffmpeg.wait();
        // Repaired as a whole, since a character of several bytes may have been split between two
        // reads.
        output = tarvik::utf8::make_valid(output);
        if (code != 0) log("WARNING:" + failed + ": " + output);
        else log("INFO:" + t("Extracted subtitles successfully"));
    } catch (const std::exception& e) {
        log("ERROR:" + failed + " - " + e.what());
    }
}

// --- HDR10+ -----------------------------------------------------------------------------

std::vector<std::string> hdr10plus_extract_arguments(const VersionNumber& version, const std::string& output) {
    static const VersionNumber first_with_extract = *VersionNumber::parse("1.0.0");
    // Version 1.0.0 itself already gets "extract"; 0.9.0 doesn't.
    if (version >= first_with_extract) return {"extract", "-o", output, "-"};
    return {"-o", output, "-"};
}

std::vector<std::string> hdr10plus_ffmpeg_command(const fs::path& ffmpeg, const fs::path& source, int track) {
    // The video is copied, not encoded again. The filter replaces the length prefixes used in MP4
    // with start codes, which a raw stream needs to mark its units.
    return {ffmpeg.string(), "-y",   "-i",   clean_path(source), "-map", "0:" + std::to_string(track),
            "-c:v",          "copy", "-bsf:v", "hevc_mp4toannexb", "-f",  "hevc", "-"};
}

std::pair<std::string, VersionNumber> read_hdr10plus_tool_version(const fs::path& tool) {
    const auto r = execute({tool.string(), "--version"});
    if (r.returncode != 0)
        throw VaneError(fmt::format("\"{}\" --version ended with return code {}: {}", tool.string(), r.returncode,
                                    r.err));
    // The line end has to go before the last blank is sought: "tool 1.2.0\n" gives "1.2.0". Output
    // of a single word is taken whole.
    const std::string_view text = tarvik::text::strip(r.out);
    const auto blank = text.rfind(' ');
    const std::string word(blank == std::string_view::npos ? text : text.substr(blank + 1));
    const auto version = VersionNumber::parse(word);
    if (!version) throw VaneError(fmt::format("Cannot parse version of the HDR10+ tool from \"{}\"", r.out));
    return {word, *version};
}

std::string run_hdr10plus_extraction(const Hdr10PlusExtraction& job, const ExtractionLine& log,
                                     const ExtractionLine& progress, const std::atomic<bool>& stop) {
    // These checks come before any process starts. This one also guarantees that the fallback
    // below finds a first track.
    if (job.hdr10_plus.empty()) {
        log("ERROR:No tracks have HDR10+ data to extract");
        return {};
    }
    if (!job.work_path || job.work_path->empty()) {
        log("ERROR:The video has no work folder to extract HDR10+ metadata into");
        return {};
    }
    if (!job.tool || job.tool->empty()) {
        log("ERROR:No HDR10+ tool is configured");
        return {};
    }
    const fs::path output = *job.work_path / std::string(hdr10plus_metadata_name);
    const std::string output_text = output.string();
    int track = job.selected_track;
    if (std::find(job.hdr10_plus.begin(), job.hdr10_plus.end(), track) == job.hdr10_plus.end()) {
        log("WARNING:Selected video track not detected to have HDR10+ data, selecting first track that does");
        track = job.hdr10_plus.front();
    }
    log("INFO:" + t("Extracting HDR10+ metadata") + " to " + output_text);
    progress("Extracting HDR10+ metadata");

    std::string version_word;
    VersionNumber version;
    try {
        // Asked before the pipeline is built, because the version decides the tool's arguments.
        std::tie(version_word, version) = read_hdr10plus_tool_version(*job.tool);
    } catch (const std::exception& e) {
        log(std::string("ERROR:Could not read the HDR10+ tool's version: ") + e.what());
        return {};
    }
    log("Using HDR10 parser version " + version_word);

    sp::SpawnOptions ffmpeg_options;
    ffmpeg_options.argv = hdr10plus_ffmpeg_command(job.ffmpeg, job.source, track);
    sp::SpawnOptions tool_options;
    tool_options.argv = {job.tool->string()};
    for (auto& a : hdr10plus_extract_arguments(version, clean_path(output))) tool_options.argv.push_back(std::move(a));
    log("Running command: " + tarvik::text::join(ffmpeg_options.argv, " ") + " | " +
        tarvik::text::join(tool_options.argv, " "));

    const fs::path progress_file = *job.work_path / std::string(hdr10plus_progress_name);
    sp::Child ffmpeg, tool;
    // Declared after both children, so they run first when the run leaves.
    sp::ChildReaper end_tool{tool}, end_ffmpeg{ffmpeg};
    std::string out, err;
    try {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) tarvik::raise_os_error(errno, "could not create a pipe");
        sp::OwnedFd read_end(ends[0]), write_end(ends[1]);

        ffmpeg_options.in = sp::Redirect::devnull();
        ffmpeg_options.out = sp::Redirect::to_fd(write_end.get());
        // FFmpeg's standard output carries the video, so its progress goes through standard error
        // into a file, which is followed below.
        ffmpeg_options.err = sp::Redirect::file(progress_file);
        ffmpeg = sp::Child::spawn(ffmpeg_options);
        // Only FFmpeg may hold the writing end, so the tool sees the stream end with it.
        write_end.close();

        tool_options.in = sp::Redirect::to_fd(read_end.get());
        tool_options.out = sp::Redirect::pipe();
        tool_options.err = sp::Redirect::pipe();
        tool_options.cwd = *job.work_path;
        tool = sp::Child::spawn(tool_options);
        // This process gives up its reading end too: if the tool ends early, FFmpeg's writes then
        // fail instead of blocking on a full pipe.
        read_end.close();

        Outputs outputs;
        sp::OwnedFd tool_out(tool.release_stdout()), tool_err(tool.release_stderr());
        outputs.add(tool_out.get(), out);
        outputs.add(tool_err.get(), err);
        LineReader lines(progress_file);
        auto report = [&](std::string_view line) {
            // Lines about the input or the codecs also pass through here; only the frame counters
            // go on to the caller.
            const std::string_view text = tarvik::text::rstrip(line);
            if (text.substr(0, 5) == "frame") progress(tarvik::utf8::make_valid(text));
        };

        // Either process ending leaves the loop: without FFmpeg no more progress comes, and
        // without the tool nobody reads the stream.
        while (!stop && ffmpeg.alive() && tool.alive()) {
            outputs.pump(poll_ms);
            lines.read(report);
        }
        // Picks up what was written between the last round and FFmpeg's end, including a last line
        // without a line end.
        lines.read(report, true);
        // The tool still works through what FFmpeg gave it; its pipes end with it.
        while (!stop && !outputs.open.empty()) outputs.pump(poll_ms);
        if (stop) {
            // Both are ended before the waits below, so a stop isn't held up by a tool still
            // working through its input.
            sp::ChildReaper::end(tool);
            sp::ChildReaper::end(ffmpeg);
            log("WARNING:HDR10+ extraction stopped");
        }
        // The tool's pipes can close shortly before it exits, so their end doesn't replace this
        // wait.
        tool.wait();
        // A FFmpeg whose reader is gone has nothing left to do.
        if (!ffmpeg.wait_for(std::chrono::seconds(2))) sp::ChildReaper::end(ffmpeg);
        log("DEBUG: HDR10+ Extract: " + tarvik::utf8::make_valid(out));
    } catch (const std::exception& e) {
        log(std::string("ERROR:HDR10+ extraction failed: ") + e.what());
    }
    // Also reached after a stop or an error, so a path here doesn't mean that the file exists or
    // is complete.
    return output_text;
}

}  // namespace korvane

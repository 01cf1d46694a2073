/*
 * Makes two small source clips and turns ffprobe's JSON into the video record that encoder tests
 * start from. Readings come in two kinds that share their arguments and parsing: sources go
 * through run_reading and may be answered from its cache, while files a test wrote are probed anew
 * each time. probed_clip joins the source side together, taking streams and HDR10 data from
 * source_probe, which also remembers them within the process. A failed reading comes back as a
 * non-object or as empty HDR10 data, not as an exception.
 */
#include "support/encoder_clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>

#include "support/clip_readings.h"
#include "support/media.h"

namespace kvtest {

namespace {

// "34000/50000" in units of 1/denominator, rounded: AV1 keeps these values
// in binary fixed point, so they come back as other fractions.
std::string numerator(const korvane::ordered_json& value, long long denominator) {
    // ffprobe's value may be a string or a plain number, and dump() gives the number's text. Text
    // without a slash, or with a zero denominator, is returned unchanged.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    const auto slash = text.find('/');
    if (slash == std::string::npos) return text;
    const long long num = std::atoll(text.substr(0, slash).c_str());
    const long long den = std::atoll(text.substr(slash + 1).c_str());
    if (den == 0) return text;
    // For example, 44564/65536 in units of 1/50000 is 33999.63, which rounds to 34000, the same
    // text that 34000/50000 gives. The product is formed in double, so large numerators do not
    // overflow an integer.
    return std::to_string(
        std::llround(static_cast<double>(num) * static_cast<double>(denominator) / static_cast<double>(den)));
}

// A coordinate missing from the entry counts as "0", so the result always has the "(x,y)" shape.
std::string pair(const korvane::ordered_json& entry, const char* x, const char* y, long long denominator) {
    return "(" + numerator(entry.value(x, korvane::ordered_json("0")), denominator) + "," +
           numerator(entry.value(y, korvane::ordered_json("0")), denominator) + ")";
}

}  // namespace

namespace {

// `recipe`'s clip from the shared cache copied to `to`; a clip that cannot be
// made fails the calling test.
void copy_clip(const ClipRecipe& recipe, const fs::path& to) {
    // shared_clip may throw, and so may the copy. ADD_FAILURE marks the test failed without
    // leaving the function, so make_encoder_clips still goes on to the next clip and returns.
    try {
        fs::copy_file(shared_clip(recipe), to, fs::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

}  // namespace

std::unique_ptr<EncoderClips> make_encoder_clips() {
    auto clips = std::make_unique<EncoderClips>();
    copy_clip({"sdr.mkv",
               {},
               {{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=12:duration=1", "-f", "lavfi", "-i",
                 "sine=frequency=440:duration=1", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                 "yuv420p", "-c:a", "aac", "-shortest", "sdr.mkv"}}},
              clips->sdr);
    copy_clip({"hdr10.mkv",
               {},
               {{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=12:duration=1", "-c:v", "libx265", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "smpte2084",
                 "-colorspace", "bt2020nc", "-x265-params",
                 "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
                 "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,"
                 "400:hdr10=1",
                 "hdr10.mkv"}}},
              clips->hdr10);
    return clips;
}

namespace {

std::vector<std::string> probe_argv(const fs::path& file) {
    return {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", file.string()};
}

// Parsing runs with exceptions off: malformed output gives a discarded value and a failed run
// gives null. Neither is an object, so is_object() is the one check callers need for both.
korvane::ordered_json probed_of(const RunResult& r) {
    if (r.exit_code != 0) return nullptr;
    return korvane::ordered_json::parse(r.out, nullptr, false);
}

// The interval "%+#1" stops reading after one packet, so the cost does not grow with the clip's
// length, and the entries shown are cut down to the frame's side data.
std::vector<std::string> hdr10_argv(const fs::path& file) {
    return {"ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-show_frames",
            "-show_entries", "frame=side_data_list", "-of", "json", file.string()};
}

Hdr10Data hdr10_of(const RunResult& r);

}  // namespace

korvane::ordered_json probe_file(const fs::path& file) { return probed_of(run(probe_argv(file))); }

korvane::ordered_json probe_source(const fs::path& file) { return probed_of(run_reading(probe_argv(file), file)); }

// `probed` must be an object with "streams". All five groups exist even when empty, so they can be
// indexed without a check. A stream with no codec_type, or one of another kind, goes to "data".
korvane::Tessel grouped_streams(const korvane::ordered_json& probed) {
    korvane::ordered_json g = {{"video", korvane::ordered_json::array()},
                               {"audio", korvane::ordered_json::array()},
                               {"subtitle", korvane::ordered_json::array()},
                               {"attachment", korvane::ordered_json::array()},
                               {"data", korvane::ordered_json::array()}};
    for (const auto& s : probed["streams"]) {
        const std::string kind = s.value("codec_type", "data");
        (g.contains(kind) ? g[kind] : g["data"]).push_back(s);
    }
    return korvane::Tessel(g);
}

Hdr10Data first_frame_hdr10(const fs::path& file) { return hdr10_of(run(hdr10_argv(file))); }

Hdr10Data source_hdr10(const fs::path& file) { return hdr10_of(run_reading(hdr10_argv(file), file)); }

namespace {

Hdr10Data hdr10_of(const RunResult& r) {
    Hdr10Data out;
    if (r.exit_code != 0) return out;
    const auto probed = korvane::ordered_json::parse(r.out, nullptr, false);
    if (!probed.is_object() || !probed.contains("frames") || probed["frames"].empty()) return out;
    const auto& frame = probed["frames"][0];
    if (!frame.contains("side_data_list")) return out;
    for (const auto& entry : frame["side_data_list"]) {
        const std::string type = entry.value("side_data_type", "");
        // These names are matched against ffprobe's text exactly; entries of other types are
        // passed over. Chromaticities are in units of 1/50000 and luminances in 1/10000, so a peak
        // of 1000 cd/m2 becomes 10000000 and a floor of 0.0001 becomes 1.
        if (type == "Mastering display metadata") {
            out.master_display = korvane::ordered_json{
                {"red", pair(entry, "red_x", "red_y", 50000)},
                {"green", pair(entry, "green_x", "green_y", 50000)},
                {"blue", pair(entry, "blue_x", "blue_y", 50000)},
                {"white", pair(entry, "white_point_x", "white_point_y", 50000)},
                {"luminance", pair(entry, "max_luminance", "min_luminance", 10000)},
            };
        } else if (type == "Content light level metadata") {
            out.cll =
                std::to_string(entry.value("max_content", 0)) + "," + std::to_string(entry.value("max_average", 0));
        }
    }
    return out;
}

// What ffprobe reads of a source clip: its streams and format, and the HDR10
// data of its first frame.
struct SourceProbe {
    korvane::ordered_json probed;
    Hdr10Data hdr;
};

// A test loads the same clip for every case, and each probe is two starts of
// ffprobe: the reading is kept for as long as the file is unchanged, and
// across the test processes as readings of sources are.
SourceProbe source_probe(const fs::path& clip) {
    static std::mutex m;
    static std::map<std::tuple<fs::path, std::uintmax_t, fs::file_time_type>, SourceProbe> known;
    std::error_code ignore;
    // Size and modification time are in the key, so a clip rewritten at the same path is normally
    // read again. Errors are ignored here because a missing file then fails its probe, and that
    // result is not stored.
    const auto key = std::make_tuple(clip, fs::file_size(clip, ignore), fs::last_write_time(clip, ignore));
    // Held through the probing too, so threads asking for the same clip start ffprobe once and the
    // rest wait for the stored reading.
    std::lock_guard lock(m);
    if (auto it = known.find(key); it != known.end()) return it->second;
    SourceProbe read{probe_source(clip), source_hdr10(clip)};
    // A failed probe is not kept: the next call asks again.
    if (read.probed.is_object()) known.emplace(key, read);
    return read;
}

}  // namespace

korvane::Video probed_clip(const fs::path& clip, const fs::path& work_path, const fs::path& output) {
    const auto [probed, hdr] = source_probe(clip);
    EXPECT_TRUE(probed.is_object()) << clip;
    korvane::Video v;
    v.source = clip;
    v.work_path = work_path;
    v.streams = grouped_streams(probed);
    // ffprobe writes the duration as a string, hence the text default and atof.
    v.duration = std::atof(probed["format"].value("duration", "0").c_str());
    // A clip with neither kind of data gets no HDR10 record at all. With only one of them, the
    // other is stored as an explicit null, so both keys are present whenever the record is.
    if (hdr.master_display || hdr.cll) {
        korvane::ordered_json entry{{"index", 0}};
        entry["master_display"] = hdr.master_display ? *hdr.master_display : korvane::ordered_json(nullptr);
        entry["cll"] = hdr.cll ? korvane::ordered_json(*hdr.cll) : korvane::ordered_json(nullptr);
        v.hdr10_streams = {korvane::Tessel(entry)};
    }
    // Output places count from 1 in stream order, apart from the source's own indexes: audio
    // streams 1 and 3 would become places 1 and 2.
    int outdex = 1;
    for (const auto& stream : v.streams->json()["audio"]) {
        korvane::AudioTrack track;
        track.index = stream["index"].get<int>();
        track.outdex = outdex++;
        track.language = "eng";
        track.raw_info = korvane::Tessel(stream);
        v.audio_tracks.push_back(std::move(track));
    }
    v.video_settings.output_path = output;
    return v;
}

// A video stream without a duration is skipped rather than taken as 0. Matroska often gives none
// per stream, and then the container's duration is used.
double duration_of(const korvane::ordered_json& probed) {
    if (!probed.is_object()) return 0;
    for (const auto& s : probed.value("streams", korvane::ordered_json::array()))
        if (s.value("codec_type", "") == "video" && s.contains("duration"))
            return std::atof(s["duration"].get<std::string>().c_str());
    if (probed.contains("format") && probed["format"].contains("duration"))
        return std::atof(probed["format"]["duration"].get<std::string>().c_str());
    return 0;
}

}  // namespace kvtest

/*
 * Builds the command lines of the NVEncC, QSVEncC and VCEEncC tools from the parts they have in
 * common. The add_ functions append to one Line: add_input comes first, since it starts with the
 * program's path, and add_output closes the line with the output path. They lean on smaller
 * functions that return an empty text for an option that does not apply, which Line then drops.
 * Audio and subtitle tracks are addressed by their place among streams of their kind, so the
 * probe's stream indexes are translated first.
 */
#include "korvane/encoders/common/encc_helpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "korvane/base/log.h"
#include "korvane/encoders/common/audio.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/hdr_metadata.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/config.h"
#include "korvane/probe/vane.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::encc {

namespace {

using tarvik::text::has_text;
using tarvik::text::strip;

// Static because stream_list hands it out by reference; a local list would be gone when the caller
// reads it.
const ordered_json& empty_list() {
    static const ordered_json list = ordered_json::array();
    return list;
}

// The probe's list of one kind of stream; an empty list when there is none.
const ordered_json& stream_list(const Video& video, const char* kind) {
    // Each step of the lookup may fail on an incomplete probe, and all failures end in the same
    // empty list. A list that is found belongs to the video and lives no longer than its probe
    // data.
    if (!video.streams) return empty_list();
    const auto& all = video.streams->json();
    if (!all.is_object()) return empty_list();
    auto it = all.find(kind);
    if (it == all.end() || !it->is_array()) return empty_list();
    return *it;
}

// The names of the dispositions that are on, or "unset".
std::string disposition_list(const FlagMap& dispositions) {
    std::vector<std::string> on;
    for (const auto& [name, value] : dispositions)
        if (value) on.push_back(name);
    return on.empty() ? std::string("unset") : word(tarvik::text::join(on, ","));
}

// The enabled records in output order; equal positions keep their order.
template <class Track>
std::vector<const Track*> in_output_order(const std::vector<Track>& tracks) {
    // The result points into the caller's vector, which must not grow or go away while it is in
    // use.
    std::vector<const Track*> out;
    for (const auto& t : tracks)
        if (t.enabled) out.push_back(&t);
    std::stable_sort(out.begin(), out.end(), [](const Track* a, const Track* b) { return a->outdex < b->outdex; });
    return out;
}

// `positions` comes from get_stream_pos. A track the probe does not know raises an error here
// instead of silently addressing another stream.
int track_number(const std::map<int, int>& positions, int index, std::string_view kind) {
    auto it = positions.find(index);
    if (it == positions.end())
        throw tarvik::KeyError("No " + std::string(kind) + " stream with index " + std::to_string(index) +
                               " in the source");
    return it->second;
}

bool is_copy(const AudioTrack& track) { return track.conversion_codec.empty() || track.conversion_codec == "none"; }

// Same order of choice as on the FFmpeg line: nothing for lossless, then the typed bitrate, then
// the quality index. `n` is the track's place among the source's audio streams, not its `outdex`.
std::string audio_rate(const AudioTrack& track, int n) {
    const std::string& codec = track.conversion_codec;
    if (is_lossless(codec)) return {};
    if (has_text(track.conversion_bitrate))
        return "--audio-bitrate " + std::to_string(n) + "?" + word(audio_bitrate_text(*track.conversion_bitrate));
    // Neither a bitrate nor a quality: the tool's own default rate.
    if (!track.conversion_aq) return {};
    return audio_quality_converter(*track.conversion_aq, codec, source_channels(track), n);
}

// A subtitle language between single quotes; a text those cannot carry
// (a quote or a backslash in it) goes in double quotes instead.
std::string subtitle_language(const std::string& language) {
    if (language.find_first_of("'\\") != std::string::npos) return quote_text(language);
    return "'" + language + "'";
}

// Each record type is asked in turn for its own `decoder` field. A settings type that is not
// listed gives an empty text, and the reader is then chosen by file extension, so a new encoder
// with a decoder choice needs a line here.
std::string decoder_of(const EncoderSettings* s) {
    if (!s) return {};
    if (auto* r = dynamic_cast<const NVEncCSettings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const NVEncCAV1Settings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const NVEncCAVCSettings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const QSVEncCSettings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const QSVEncCAV1Settings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const QSVEncCH264Settings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const VCEEncCSettings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const VCEEncCAV1Settings*>(s)) return r->decoder;
    if (auto* r = dynamic_cast<const VCEEncCAVCSettings*>(s)) return r->decoder;
    return {};
}

// A template, because the three VCEEncC records carry the same fields. The first five values are
// written whenever pre-analysis is on, the others only when set. All of them form one
// comma-separated argument, so they are quoted together at the end.
template <class S>
std::string pre_analysis(const S& s) {
    if (!s.pre_analysis) return {};
    std::string p = "sc=" + s.pa_sc + ",ss=" + s.pa_ss + ",activity-type=" + s.pa_activity_type +
                    ",caq-strength=" + s.pa_caq_strength + ",ltr=" + (s.pa_ltr ? "true" : "false");
    if (s.pa_initqpsc) p += ",initqpsc=" + std::to_string(*s.pa_initqpsc);
    if (s.pa_lookahead) p += ",lookahead=" + std::to_string(*s.pa_lookahead);
    if (s.pa_fskip_maxqp) p += ",fskip-maxqp=" + std::to_string(*s.pa_fskip_maxqp);
    if (has_text(s.pa_paq)) p += ",paq=" + *s.pa_paq;
    if (s.pa_taq) p += ",taq=" + std::to_string(*s.pa_taq);
    if (has_text(s.pa_motion_quality)) p += ",motion-quality=" + *s.pa_motion_quality;
    return "--pa " + word(p);
}

// Accepts the number with or without "0x", so "0x1011" and "1011" both give 4113. The whole text
// has to be read: a stray character at the end or a value too large for the type gives nothing.
std::optional<unsigned long long> parse_hex(std::string_view text) {
    text = strip(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// ---- the shared operations ------------------------------------------------------------

std::string zemrik_avformat_reader(std::string_view decoder, const std::filesystem::path& source) {
    // An explicit decoder choice wins. Otherwise the listed extensions write no reader option,
    // leaving the choice to the tool, and every other file gets the software reader. The extension
    // is lowered first, so ".AVS" matches too.
    if (decoder == "Hardware") return "--avhw";
    if (decoder == "Software") return "--avsw";
    const std::string ext = tarvik::text::lower_ascii(source.extension().string());
    for (std::string_view own : {".avs", ".vpy", ".avi", ".y4m", ".yuv"})
        if (ext == own) return {};
    return "--avsw";
}

std::string zemrik_avformat_reader(const Korvane& korvane) {
    const Video& video = current_video(korvane);
    return zemrik_avformat_reader(decoder_of(video.video_settings.video_encoder_settings.get()), video.source);
}

// A colour value set by the user is written in either case; "auto" is added only when a reader
// option is on the line. With a reader and only a color_space of bt709 the line has "--colormatrix
// bt709", and "auto" for the transfer, primaries, chroma location and range.
std::string zemrik_auto_options(bool reader_written, const VideoSettings& s) {
    const std::pair<std::string_view, const std::optional<std::string>*> overrides[] = {
        {"--colormatrix", &s.color_space}, {"--transfer", &s.color_transfer}, {"--colorprim", &s.color_primaries}};
    Line line;
    if (reader_written) line << "--chromaloc auto --colorrange auto";
    for (const auto& [option, value] : overrides) {
        if (has_text(*value))
            line << std::string(option) + " " + word(**value);
        else if (reader_written)
            line << std::string(option) + " auto";
    }
    return line.str();
}

std::string zemrik_auto_options(const Korvane& korvane) {
    return zemrik_auto_options(!zemrik_avformat_reader(korvane).empty(), current_video(korvane).video_settings);
}

// Positions count from 1 over the whole list. An entry without a usable index still takes up its
// position, so the later ones stay right: audio streams with indexes 1, 2 and 4 map to 1, 2 and 3.
// If an index occurs twice, the first position is kept.
std::map<int, int> get_stream_pos(const ordered_json& streams) {
    std::map<int, int> out;
    if (!streams.is_array()) return out;
    int position = 0;
    for (const auto& s : streams) {
        ++position;
        if (!s.is_object()) continue;
        auto it = s.find("index");
        if (it == s.end()) continue;
        if (auto index = records::whole_value(*it)) out.emplace(static_cast<int>(*index), position);
    }
    return out;
}

// Uses the same table and factors as the FFmpeg version but puts the track number in front as
// "2?". Quality 3 in stereo with ac3 on track 2 gives 48 * 2 * 4, written "--audio-bitrate
// 2?384k".
std::string audio_quality_converter(int quality, std::string_view codec, int channels, int track_number) {
    const int q = std::clamp(quality, 0, 9);
    const auto& step = quality_table[static_cast<std::size_t>(q)];
    const std::string n = std::to_string(track_number) + "?";
    const auto kbps = [&](int factor) { return std::to_string(step.base_kbps * channels * factor) + "k"; };

    if (codec == "aac") return "--audio-quality " + n + std::string(step.aac);
    if (codec == "libfdk_aac") return "--audio-quality " + n + std::string(step.fdk_aac);
    if (codec == "libvorbis" || codec == "vorbis") return "--audio-quality " + n + std::string(step.vorbis);
    if (codec == "libmp3lame" || codec == "mp3") return "--audio-quality " + n + std::to_string(q);
    if (codec == "ac3" || codec == "eac3" || codec == "truehd") return "--audio-bitrate " + n + kbps(4);
    return "--audio-bitrate " + n + kbps(1);  // libopus and every other codec
}

// Copied tracks are only collected in the loop, because the tool takes them as one list: tracks 1
// and 3 give "--audio-copy 1,3" ahead of the other options. Converted tracks write their options
// one by one.
std::string build_audio(const std::vector<AudioTrack>& audio_tracks, const ordered_json& audio_streams) {
    const auto positions = get_stream_pos(audio_streams);
    std::vector<std::string> copies;
    std::set<int> taken;
    Line pieces;
    for (const AudioTrack* t : in_output_order(audio_tracks)) {
        const int number = track_number(positions, t->index, "audio");
        const std::string n = std::to_string(number);
        // insert reports false when the same source stream was met before; this is only logged,
        // and the track is still written.
        if (!taken.insert(t->index).second) log().warning("*EncC does not support copy and duplicate of audio tracks!");

        if (!t->language.empty()) pieces << "--audio-metadata " + n + "?language=" + word(t->language);
        if (is_copy(*t)) {
            copies.push_back(n);
        } else {
            if (has_text(t->downmix) && *t->downmix != "No Downmix")
                pieces << "--audio-stream " + n + "?:" + word(*t->downmix);
            pieces << "--audio-codec " + n + "?" + word(t->conversion_codec);
            pieces << audio_rate(*t, number);
            pieces << "--audio-metadata " + n + "?clear";
        }
        if (!t->title.empty()) {
            pieces << "--audio-metadata " + n + "?title=" + quote_text(t->title);
            pieces << "--audio-metadata " + n + "?handler=" + quote_text(t->title);
        }
        pieces << "--audio-disposition " + n + "?" + disposition_list(t->dispositions);
    }
    Line out;
    if (!copies.empty()) out << "--audio-copy " + tarvik::text::join(copies, ",");
    out << pieces.str();
    return out.str();
}

std::string build_subtitle(const std::vector<SubtitleTrack>& subtitle_tracks, const ordered_json& subtitle_streams,
                           int video_height) {
    const auto positions = get_stream_pos(subtitle_streams);
    const auto enabled = in_output_order(subtitle_tracks);
    // Leaves before the muxer option at the end, so a line without subtitles does not carry it.
    if (enabled.empty()) return {};
    // Picture subtitles drawn at their own size look tiny on a 4K frame.
    const std::string burn_in_scale = video_height > 1800 ? ",scale=2.0" : "";
    std::vector<std::string> copies;
    Line pieces;
    for (const SubtitleTrack* t : enabled) {
        const std::string n = std::to_string(track_number(positions, t->index, "subtitle"));
        // A burned-in track becomes part of the picture, so it is neither copied nor given a
        // disposition or language. At a height of 2160 it is drawn at double size, at 1440
        // unchanged.
        if (t->burn_in) {
            pieces << "--vpp-subburn track=" + n + burn_in_scale;
            continue;
        }
        copies.push_back(n);
        pieces << "--sub-disposition " + n + "?" + disposition_list(t->dispositions);
        pieces << "--sub-metadata " + n + "?language=" + subtitle_language(t->language);
    }
    Line out;
    if (!copies.empty()) out << "--sub-copy " + tarvik::text::join(copies, ",");
    // This Matroska muxer setting keeps it from marking a subtitle as default on its own; only the
    // dispositions written above count.
    out << pieces.str() << "-m default_mode:infer_no_subs";
    return out.str();
}

// These overloads are the outside entry to the template, which is local to this source file.
std::string pa_builder(const VCEEncCSettings& settings) { return pre_analysis(settings); }
std::string pa_builder(const VCEEncCAV1Settings& settings) { return pre_analysis(settings); }
std::string pa_builder(const VCEEncCAVCSettings& settings) { return pre_analysis(settings); }

// ---- writing values ---------------------------------------------------------------------

std::string video_bitrate(std::string_view bitrate) {
    // Brings every spelling to whole kilobits: "6M" gives 6000, "1.5m" gives 1500, and "800k" or a
    // plain "800" gives 800.
    const std::string_view text = strip(bitrate);
    // The number, then an optional unit.
    std::size_t i = 0;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    const std::string_view number = text.substr(0, i);
    const std::string unit = tarvik::text::lower_ascii(text.substr(i));
    // A factor left at 0 marks a unit that was not recognised and sends the text to the fallback
    // below.
    double factor = 0;
    if (unit.empty() || unit == "k" || unit == "kb") factor = 1;
    else if (unit == "m" || unit == "mb") factor = 1e3;
    else if (unit == "g" || unit == "gb") factor = 1e6;

    double value = 0;
    // from_chars ignores the system's locale, so "." is the decimal sign everywhere. It may stop
    // early, as on "1.2.3", hence the test that the whole number was read.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    const bool read = factor > 0 && !number.empty() && ec == std::errc{} && end == number.data() + number.size();
    // The limit keeps an absurdly long number within what llround can return.
    if (read && value * factor < 1e12) return std::to_string(std::llround(value * factor));

    // Not a rate: passed on as the tool would get it without this reading.
    std::string_view rest = bitrate;
    while (!rest.empty() && rest.back() == 'k') rest.remove_suffix(1);
    return word(rest);
}

// Both branches quote the path; they differ only in how it is cleaned first. The input and output
// functions pass on the caller's choice.
std::string path_argument(const std::filesystem::path& path, PathCleaning cleaning) {
    if (cleaning == PathCleaning::blanks_and_quotes) return quote_text(clean_file_string(path));
    return quote_text(vane::clean_file_string(path));
}

// ---- the values every line derives alike ------------------------------------------------

std::optional<unsigned long long> stream_identifier(const Video& video) {
    std::optional<unsigned long long> id;
    // The id is kept as hexadecimal text in the probe. Its absence matters only when there are
    // several video streams to confuse, so a single stream gives no warning.
    if (const auto* s = video.current_video_stream()) {
        auto it = s->find("id");
        if (it != s->end() && it->is_string()) id = parse_hex(it->get_ref<const std::string&>());
    }
    if (!id && stream_list(video, "video").size() > 1)
        log().warning("Could not get stream ID from source, the proper video track may not be selected!");
    return id;
}

std::string qp_triple(const std::optional<std::string>& i, const std::optional<std::string>& p,
                      const std::optional<std::string>& b) {
    if (!has_text(i)) return {};
    if (has_text(p) && has_text(b)) return word(*i + ":" + *p + ":" + *b);
    return word(*i);
}

// The three parts are independent, so a source without a mastering record can still have its light
// levels written or its dynamic metadata copied. The primaries go in the order green, blue, red,
// not in the record's reading order.
std::string hdr10_options(const Video& video, bool copy_hdr10) {
    Line line;
    if (const auto* record = video.master_display()) {
        const MasteringDisplay m = mastering_display(*record);
        line << "--master-display " + quote_text("G" + m.green + "B" + m.blue + "R" + m.red + "WP" + m.white + "L" +
                                                 m.luminance);
    }
    if (auto cll = video.cll()) line << "--max-cll " + quote_text(*cll);
    if (copy_hdr10) line << "--dhdr10-info copy";
    return line.str();
}

// The answer is either 8 or 10: a 12-bit source counts as 10, and an unknown depth as 8. Removing
// HDR also means 8, whatever the source holds.
int source_depth(const Video& video) {
    if (video.video_settings.remove_hdr) return 8;
    const auto* s = video.current_video_stream();
    if (!s) return 8;
    auto it = s->find("bit_depth");
    if (it == s->end()) return 8;
    const auto depth = records::whole_value(*it);
    return depth && *depth > 8 ? 10 : 8;
}

// The buffer size is only written along with a maximum bitrate; set alone, it has no effect.
std::string rate_caps(const VideoSettings& s) {
    if (!s.maxrate) return {};
    Line line;
    line << "--max-bitrate " + std::to_string(*s.maxrate);
    if (s.bufsize) line << "--vbv-bufsize " + std::to_string(*s.bufsize);
    return line.str();
}

std::string level_option(const std::optional<std::string>& level) {
    return "--level " + (has_text(level) ? word(*level) : std::string("auto"));
}

std::string metrics_option(bool metrics) { return metrics ? "--psnr --ssim" : ""; }

// The source decides unless the user has chosen. An explicit "cfr" becomes "forcecfr", while plain
// "cfr" is what a source with a steady rate gets without being asked.
std::string avsync_option(const Video& video) {
    std::string mode = variable_frame_rate(video) ? "vfr" : "cfr";
    const auto& vsync = video.video_settings.vsync;
    if (vsync == "cfr") mode = "forcecfr";
    else if (vsync == "vfr") mode = "vfr";
    return "--avsync " + mode;
}

// ---- assembling a line ------------------------------------------------------------------

Line& Line::operator<<(std::string_view piece) {
    // Pieces that are empty or only blanks add nothing, not even a separator, so callers can
    // stream in optional parts unchecked. Any other piece is appended as it is, without trimming.
    if (strip(piece).empty()) return *this;
    if (!text_.empty()) text_ += ' ';
    text_ += piece;
    return *this;
}

// Each entry pairs the names shown for a command with a pointer to the Config field that holds the
// program's path.
const Tool nvencc_tool{"NVEncC Encode", "NVEncC", &Config::nvencc};
const Tool qsvencc_tool{"QSVEncC Encode", "QSVEncC", &Config::qsvencc};
const Tool vceencc_tool{"VCEEncC Encode", "VCEEncC", &Config::vceencc};

void add_input(Line& line, const Korvane& korvane, const Tool& tool, std::optional<int> device,
               PathCleaning cleaning) {
    const Video& video = current_video(korvane);
    std::filesystem::path tool_path;
    // tool.path is a pointer to a member, so this one expression reads whichever tool's field the
    // caller's record selects; the outer star then opens the optional.
    if (korvane.config && (*korvane.config).*tool.path) tool_path = *((*korvane.config).*tool.path);
    line << path_argument(tool_path, cleaning);
    line << zemrik_avformat_reader(korvane);
    if (device) line << "--device " + std::to_string(*device);
    line << "-i " + path_argument(video.source, cleaning);
}

void add_source(Line& line, const Video& video, std::string_view codec) {
    const auto& vs = video.video_settings;
    // An id of 0 is treated like a missing one and leaves the stream choice to the tool.
    if (auto id = stream_identifier(video); id && *id != 0) line << "--video-streamid " + std::to_string(*id);
    // A start or end time of 0 means none was set, so an uncut video gets neither option.
    if (vs.start_time != Number(0)) line << "--seek " + vs.start_time.str();
    if (vs.end_time != Number(0)) line << "--seekto " + vs.end_time.str();
    if (has_text(vs.source_fps)) line << "--fps " + word(*vs.source_fps);
    // `rotate` counts quarter turns: 3 gives 270 degrees.
    if (vs.rotate != 0) line << "--vpp-rotate " + std::to_string(90 * vs.rotate);
    // One option carries both flips, so each is spelled out even when only the other is on.
    if (vs.horizontal_flip || vs.vertical_flip)
        line << std::string("--vpp-transform flip_x=") + (vs.horizontal_flip ? "true" : "false") +
                    ",flip_y=" + (vs.vertical_flip ? "true" : "false");
    if (auto scale = video.scale()) {
        // The scale arrives in FFmpeg's form with a colon, while these tools want an "x":
        // "1920:1080" becomes "1920x1080".
        std::replace(scale->begin(), scale->end(), ':', 'x');
        line << "--output-res " + word(*scale);
    }
    if (vs.crop)
        line << "--crop " + std::to_string(vs.crop->left) + "," + std::to_string(vs.crop->top) + "," +
                    std::to_string(vs.crop->right) + "," + std::to_string(vs.crop->bottom);
    line << (vs.remove_metadata ? "--video-metadata clear --metadata clear" : "--video-metadata copy --metadata copy");
    // Stands after the clear or copy choice, so a title can be given with either.
    if (!vs.video_title.empty()) line << "--video-metadata title=" + quote_text(vs.video_title);
    if (vs.copy_chapters) line << "--chapter-copy";
    line << "-c " + std::string(codec);
}

void add_picture(Line& line, const Video& video, std::string_view deinterlacer) {
    const auto& vs = video.video_settings;
    line << avsync_option(video);
    // `interlaced` is a variant: get_if gives null when it holds something other than text, and
    // the text "False" also means not interlaced.
    if (const auto* field_order = std::get_if<std::string>(&video.interlaced);
        field_order && !field_order->empty() && *field_order != "False")
        line << "--interlace " + word(*field_order);
    if (vs.deinterlace) line << deinterlacer;
    if (vs.remove_hdr) {
        // A tone map these tools are not given by name here falls back to mobius, so removing HDR
        // still works.
        const bool known = vs.tone_map == "mobius" || vs.tone_map == "hable" || vs.tone_map == "reinhard";
        line << "--vpp-colorspace hdr2sdr=" + (known ? vs.tone_map : std::string("mobius"));
    }
}

void add_output(Line& line, const Video& video, bool metrics, std::string_view extra, PathCleaning cleaning) {
    line << metrics_option(metrics);
    line << build_audio(video.audio_tracks, stream_list(video, "audio"));
    line << build_subtitle(video.subtitle_tracks, stream_list(video, "subtitle"), video.height());
    // Placed after the generated options and before the output path, which ends the line.
    line << extra;  // the user's own options, as typed
    line << "-o " + path_argument(video.video_settings.output_path.value_or(std::filesystem::path{}), cleaning);
}

std::vector<Command> single_command(std::string line, const Tool& tool, RandomSource& random) {
    // An empty line means there is nothing to run, so the caller gets an empty list and no
    // identifier is drawn.
    if (line.empty()) return {};
    std::vector<Command> out;
    out.push_back(make_command(std::move(line), std::string(tool.display_name), std::string(tool.label), random));
    return out;
}

}  // namespace korvane::encc

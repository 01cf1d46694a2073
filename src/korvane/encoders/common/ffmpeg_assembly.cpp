/*
 * Turns a video's settings into the text of an FFmpeg command, as a head and an ending between
 * which further encoder options can be placed. The central routine first builds the audio,
 * subtitle and cover arguments, then the filter graph, then the ending, and the head last. That
 * order matters: the graph needs the burned-in subtitle found while the subtitles are built, and
 * the head both embeds the graph and looks at whether it is empty to decide how the video stream
 * is mapped. The functions share no state; everything passes through option structs and returned
 * strings.
 */
#include "korvane/encoders/common/ffmpeg_assembly.h"

#include <charconv>
#include <vector>

#include "korvane/base/file_names.h"
#include "korvane/encoders/common/attachments.h"
#include "korvane/encoders/common/audio.h"
#include "korvane/encoders/common/builder_support.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/encoders/common/subtitles.h"
#include "korvane/models/config.h"
#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

using tarvik::text::has_text;

// Release builds name themselves "n" and the version ("n6.1"); from 5.0 on
// FFmpeg calls the frame-rate mode option "fps_mode". Anything else (a
// distribution's "5.1.9-0", a development build's "N-1234-g...") keeps "vsync".
std::string_view frame_rate_mode_option(std::string_view version) {
    // For "n6.1" the text between the "n" and the first dot is "6", so the result is "fps_mode";
    // "n4.4" gives 4 and "vsync". Without a dot the whole rest is taken, so "n7" reads as 7.
    if (version.size() < 2 || version[0] != 'n') return "vsync";
    const std::string_view rest = version.substr(1);
    const std::string_view major = rest.substr(0, rest.find('.'));
    if (major.empty()) return "vsync";
    int value = 0;
    const auto [end, ec] = std::from_chars(major.data(), major.data() + major.size(), value);
    // from_chars stops without error at the first character that is not a digit, so the end
    // pointer is checked too; otherwise "n5x.1" would pass as 5. A number too large for int
    // arrives here as an error code.
    if (ec != std::errc{} || end != major.data() + major.size()) return "vsync";
    return value >= 5 ? "fps_mode" : "vsync";
}

// FFmpeg's default gives the encoder a time base of one frame at the source's
// guessed rate; frames of a variable-rate source that round onto the same tick
// of it are dropped (and an MP4 output is filled up to a constant rate).
// Passed through on the source stream's own time base, each keeps its time.
std::string frame_timing(const FfmpegStartOptions& o) {
    const std::string option = "-" + std::string(frame_rate_mode_option(o.ffmpeg_version)) + " ";
    // A vsync value chosen by the user wins over the pass-through timing below.
    if (has_text(o.vsync)) return option + quote_word(*o.vsync);
    if (o.keep_source_timing) return option + "passthrough -enc_time_base:v -1";
    return {};
}

// A zero start or a zero end counts as not set. The text is either empty or ends in a blank, and
// the caller decides on which side of the input it goes.
std::string time_options(const FfmpegStartOptions& o) {
    std::string out;
    if (o.start_time != Number(0)) out += "-ss " + o.start_time.str() + " ";
    if (o.end_time && *o.end_time != Number(0)) out += "-to " + o.end_time->str() + " ";
    return out;
}

// The blank is added even after an empty piece, so an unset option leaves only extra blanks in the
// line and neighbouring options can't run together. Values must arrive already quoted.
void append_piece(std::string& out, std::string_view piece) {
    out += piece;
    out += ' ';
}

}  // namespace

// The device that discards what is written to it, which generate_ending puts in place of an output
// path.
std::string_view null(tarvik::Platform p) { return tarvik::is_windows(p) ? "NUL" : "/dev/null"; }

Command make_command(std::string command, std::string name, std::optional<std::string> exe, RandomSource& random) {
    return Command{
        .command = std::move(command), .name = std::move(name), .exe = std::move(exe), .uuid = uuid4(random)};
}

// FFmpeg applies an option to the next file named after it, so the place of each piece relative to
// "-i" is part of its meaning: before it describes how the source is read, after it how the output
// is written. The text ends in a blank, ready for more options.
std::string generate_ffmpeg_start(const FfmpegStartOptions& o) {
    const bool no_filters = o.filters.empty();
    std::string out;
    out.reserve(256 + o.filters.size());

    append_piece(out, quote_text(clean_file_string(o.ffmpeg)));
    append_piece(out, o.start_extra);
    // The device is set up only when the graph will hold the OpenCL tone mapping. Its name, "ocl",
    // has to be the same in both options, since the second one hands that device to the graph's
    // hwupload step.
    append_piece(out, o.enable_opencl && o.remove_hdr ? "-init_hw_device opencl:0.0=ocl -filter_hw_device ocl" : "");
    append_piece(out, "-y");
    // Before "-i" FFmpeg seeks inside the source, which is quick; after it, the frames ahead of
    // the start are decoded and thrown away. The same flag is tested again below the input, so the
    // times are written in just one of the two places.
    append_piece(out, o.fast_seek ? time_options(o) : "");
    // Ahead of the input, "-r" makes FFmpeg ignore the stored timestamps and assume this steady
    // rate. The output rate is a separate "-r" in the ending.
    append_piece(out, has_text(o.source_fps) ? "-r " + quote_word(*o.source_fps) : "");
    // The source is then a list of files, and "-safe 0" lets that list name absolute paths.
    append_piece(out, o.concat ? "-f concat -safe 0" : "");
    append_piece(out, "-i " + quote_text(clean_file_string(o.source)));
    append_piece(out, o.fast_seek ? "" : time_options(o));
    append_piece(out, o.video_title.empty() ? "" : "-metadata title=" + quote_text(o.video_title));
    append_piece(out, o.max_muxing_queue_size == "default" ? "" : "-max_muxing_queue_size " + quote_word(o.max_muxing_queue_size));
    // A filter graph brings its own "-map" of the label [v]. Writing this one as well would put a
    // second, unfiltered video stream into the output.
    append_piece(out, no_filters ? "-map 0:" + std::to_string(o.selected_track) : "");
    append_piece(out, frame_timing(o));
    append_piece(out, o.filters);
    append_piece(out, "-c:v " + o.encoder);
    append_piece(out, "-pix_fmt " + quote_word(o.pix_fmt));
    // Both rate limits are in kilobits: 8000 becomes "-maxrate:v 8000k". Only presence is tested,
    // so a stored 0 is still written.
    append_piece(out, o.maxrate ? "-maxrate:v " + std::to_string(*o.maxrate) + "k" : "");
    append_piece(out, o.bufsize ? "-bufsize:v " + std::to_string(*o.bufsize) + "k" : "");
    append_piece(out, o.video_track_title.empty() ? "" : "-metadata:s:v:0 title=" + quote_text(o.video_track_title));
    out += ' ';
    return out;
}

// Copies only what the settings record holds. The source, scale, burned-in subtitle and hardware
// flags come from the video, the tool or the caller, and generate_all fills them in afterwards.
FilterOptions filter_options(const VideoSettings& s) {
    return FilterOptions{
        .selected_track = s.selected_track,
        .crop = s.crop,
        .remove_hdr = s.remove_hdr,
        .rotate = s.rotate,
        .vertical_flip = s.vertical_flip,
        .horizontal_flip = s.horizontal_flip,
        .deinterlace = s.deinterlace,
        .contrast = s.contrast,
        .brightness = s.brightness,
        .saturation = s.saturation,
        .tone_map = s.tone_map,
        .video_speed = s.video_speed,
        .deblock = s.deblock,
        .deblock_size = s.deblock_size,
        .denoise = s.denoise,
    };
}

// Collects the steps in a list and joins them with commas; FFmpeg runs them in that order, each on
// the result of the one before, so moving a step changes the picture. Returns an empty string when
// there is neither a step nor a subtitle to burn in, which the head takes as its cue to map the
// stream directly.
std::string generate_filters(const FilterOptions& o) {
    std::vector<std::string> steps;
    if (has_text(o.start_filters)) steps.push_back(*o.start_filters);
    // Deinterlacing goes ahead of scaling because the two fields lie on alternate lines, and
    // resizing would blend them.
    if (o.deinterlace) steps.emplace_back("yadif");
    if (o.crop) {
        // The rectangle is in pixels of the unscaled frame, so this must stay ahead of the scale
        // step. FFmpeg expects width, height, x, y: an area of 1920 by 800 starting 140 lines down
        // gives "crop=1920:800:0:140".
        const Crop& c = *o.crop;
        steps.push_back("crop=" + std::to_string(c.width) + ":" + std::to_string(c.height) + ":" +
                        std::to_string(c.left) + ":" + std::to_string(c.top));
    }
    // On the VAAPI path the hardware encoder's own size is used; no scale step.
    if (has_text(o.scale) && !o.vaapi)
        steps.push_back("scale=" + *o.scale + ":flags=" + o.scale_filter + ",setsar=1:1");
    // The value counts clockwise quarter turns: 1 is one turn, 2 is a half turn made of two
    // counterclockwise ones, and 3 is a single counterclockwise turn. Scaling has already
    // happened, so a frame scaled to 1920x1080 leaves a quarter turn as 1080x1920.
    if (o.rotate == 1) steps.emplace_back("transpose=1");
    if (o.rotate == 2) steps.emplace_back("transpose=2,transpose=2");
    if (o.rotate == 3) steps.emplace_back("transpose=2");
    if (o.vertical_flip) steps.emplace_back("vflip");
    if (o.horizontal_flip) steps.emplace_back("hflip");
    // The factor multiplies the timestamps, so 2 plays at half speed and 0.5 at double speed.
    if (o.video_speed != Number(1)) steps.push_back("setpts=" + o.video_speed.str() + "*PTS");
    if (has_text(o.deblock))
        steps.push_back("deblock=filter=" + *o.deblock + ":block=" + std::to_string(o.deblock_size));
    if (has_text(o.denoise)) steps.push_back(*o.denoise);
    // The three adjustments share one eq filter, and those without text keep FFmpeg's defaults.
    // Brightness 0.1 with contrast 1.2 gives "eq=eval=frame:brightness=0.1:contrast=1.2".
    if (has_text(o.brightness) || has_text(o.saturation) || has_text(o.contrast)) {
        std::string eq = "eq=eval=frame";
        if (has_text(o.brightness)) eq += ":brightness=" + *o.brightness;
        if (has_text(o.saturation)) eq += ":saturation=" + *o.saturation;
        if (has_text(o.contrast)) eq += ":contrast=" + *o.contrast;
        steps.push_back(std::move(eq));
    }
    // With only a crop set, the chain becomes "hwdownload,crop=...,format=nv12|vaapi,hwupload".
    // The last step is added even when nothing else is, so on this path the graph is never empty.
    if (o.vaapi) {
        // Software filters need the frames in memory; the encoder needs them back on the device.
        if (!steps.empty()) steps.insert(steps.begin(), "hwdownload");
        steps.emplace_back("format=nv12|vaapi,hwupload");
    }
    // OpenCL is tested first and so wins when both hardware flags are set. The VAAPI variant does
    // not use the chosen tone_map. The software variant converts to linear light in floating-point
    // RGB first, because the tonemap filter works on linear values, and applies the BT.709
    // transfer curve only afterwards.
    if (o.remove_hdr) {
        if (o.enable_opencl)
            steps.push_back("format=p010,hwupload,tonemap_opencl=tonemap=" + o.tone_map +
                            ":desat=0:r=tv:p=bt709:t=bt709:m=bt709:format=nv12,hwdownload,format=nv12");
        else if (o.vaapi)
            steps.emplace_back("tonemap_vaapi=format=nv12:p=bt709:t=bt709:m=bt709");
        else
            steps.push_back("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=" + o.tone_map +
                            ":desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
    }
    if (has_text(o.custom_filters)) steps.push_back(*o.custom_filters);
    const std::string chain = tarvik::text::join(steps, ",");

    const std::string input = "[0:" + std::to_string(o.selected_track) + "]";
    std::string graph;
    if (o.burn_in_subtitle_track && o.burn_in_subtitle_type == "picture") {
        // Laid over the full source frame, before any other filter.
        const std::string overlay = input + "[0:" + std::to_string(*o.burn_in_subtitle_track) + "]overlay";
        // A picture subtitle is a stream of the source, addressed by its absolute index. With
        // video stream 0, subtitle stream 3 and a crop, the graph reads
        // "[0:0][0:3]overlay[subbed];[subbed]crop=...[v]"; the middle label carries the overlaid
        // frame into the chain.
        graph = chain.empty() ? overlay + "[v]" : overlay + "[subbed];[subbed]" + chain + "[v]";
    } else if (o.burn_in_subtitle_track) {
        // A text subtitle is drawn after the chain, so cropping, scaling and turning don't touch
        // the lettering. The filter opens the source file itself, hence the path inside the graph,
        // and "si" is a position among subtitle streams rather than a stream index.
        graph = input + (chain.empty() ? "" : chain + ",") + "subtitles='" +
                quoted_path(clean_file_string(o.source.value_or(std::filesystem::path{}))) +
                "':si=" + std::to_string(*o.burn_in_subtitle_track) + "[v]";
    } else if (!chain.empty()) {
        graph = input + chain + "[v]";
    } else {
        return {};
    }

    // Raw callers get the bare graph and must write the option and the mapping of [v] themselves.
    if (o.raw_filters) return graph;
    return " -filter_complex " + quote_text(graph) + " -map " + quote_text("[v]") + " ";
}

// The output path has to come last, since the options before it apply to it. The output rate is
// also returned on its own, as a single blank when unset.
Ending generate_ending(const EndingOptions& o) {
    std::string out;
    // Resets the rotation tag so that players don't turn the re-encoded picture again.
    // generate_all turns this off for "copy", where the frames are not touched and still need
    // their tag.
    if (!o.remove_metadata && !o.disable_rotate_metadata) out += " -metadata:s:v rotate=0 ";
    out += o.remove_metadata ? " -map_metadata -1" : " -map_metadata 0";
    out += o.copy_chapters ? " -map_chapters 0" : " -map_chapters -1";
    if (has_text(o.output_fps)) out += " -r " + quote_word(*o.output_fps);
    out += ' ';
    out += o.audio;
    out += ' ';
    out += o.subtitles;
    out += ' ';
    out += o.cover;
    out += ' ';
    if (o.null_ending || !o.output_video || o.output_video->empty())
        out += null(o.platform);
    else
        append_quoted(out, clean_file_string(sanitize(*o.output_video, o.platform)));
    return Ending{.ending = std::move(out), .output_fps = has_text(o.output_fps) ? "-r " + quote_word(*o.output_fps) + " " : " "};
}

// Nothing is written once HDR is removed: the filter chain has then converted the picture to
// BT.709, and the source's colour tags would describe it wrongly.
std::string generate_color_details(const VideoSettings& s) {
    if (s.remove_hdr) return {};
    std::vector<std::string> parts;
    if (has_text(s.color_primaries)) parts.push_back("-color_primaries " + quote_word(*s.color_primaries));
    if (has_text(s.color_transfer)) parts.push_back("-color_trc " + quote_word(*s.color_transfer));
    if (has_text(s.color_space)) parts.push_back("-colorspace " + quote_word(*s.color_space));
    return tarvik::text::join(parts, " ");
}

// Without a loaded video this gives an empty string, whereas generate_all throws.
std::string generate_color_details(const Korvane& korvane) {
    return korvane.current_video ? generate_color_details(korvane.current_video->video_settings) : std::string{};
}

FfmpegCommandParts generate_all(const Video& video, const FfmpegTool& tool, const GenerateAllOptions& options,
                                tarvik::Platform p) {
    const VideoSettings& vs = video.video_settings;
    if (!vs.video_encoder_settings) throw tarvik::AttributeError("The video has no encoder settings");
    const EncoderSettings& settings = *vs.video_encoder_settings;

    const std::string audio = options.audio ? build_audio(video.audio_tracks) : std::string{};

    SubtitleArguments subtitles;
    if (options.subs) {
        subtitles = build_subtitle(video.subtitle_tracks);
        // The subtitles filter counts only the source's subtitle streams.
        if (subtitles.burn_in_type == "text" && video.streams) {
            // With subtitle streams at indexes 2 and 3, a burn-in index of 3 becomes position 1.
            // Entries without a usable index still count towards the position, and if none
            // matches, the index stays as it was.
            const auto& all = video.streams->json();
            if (auto list = all.find("subtitle"); list != all.end() && list->is_array()) {
                int position = 0;
                for (const auto& stream : *list) {
                    const auto index = stream.is_object() ? stream.find("index") : stream.end();
                    if (index != stream.end() && index->is_number_integer() &&
                        index->get<int>() == *subtitles.burn_in_index) {
                        // The loop must end here, as the value it compares against has just been
                        // replaced by a position.
                        subtitles.burn_in_index = position;
                        break;
                    }
                    ++position;
                }
            }
        }
    }

    // Covers follow every mapped stream; a burned-in subtitle or a track left
    // out of this line takes no stream, so they are counted from what is written.
    int mapped = 1;
    // The count starts at 1 for the video stream. Two enabled audio tracks and three enabled
    // subtitles, one of them burned in, make 1 + 2 + 2 = 5.
    if (options.audio)
        for (const auto& track : video.audio_tracks) mapped += track.enabled ? 1 : 0;
    if (options.subs)
        for (const auto& track : video.subtitle_tracks) mapped += track.enabled && !track.burn_in ? 1 : 0;
    const std::string cover = build_attachments(video.attachment_tracks, mapped);

    // An explicit choice by the caller, including false, overrides what the tool reports.
    const bool opencl = options.enable_opencl.value_or(tool.opencl_support);
    // A source or output frame rate the user sets gives the frames a steady
    // step of its own; so does a vsync choice (written by the head).
    const bool keep_source_timing = options.source_timing && !has_text(vs.source_fps) &&
                                    !has_text(vs.output_fps) && variable_frame_rate(video);

    std::string filters;
    if (!options.disable_filters) {
        FilterOptions f = filter_options(vs);
        f.source = video.source;
        f.burn_in_subtitle_track = subtitles.burn_in_index;
        f.burn_in_subtitle_type = subtitles.burn_in_type;
        f.scale = video.scale();
        f.enable_opencl = opencl;
        f.vaapi = options.vaapi;
        // Runs after all fields are filled so that it can replace any of them. Its changes reach
        // the graph only; the head takes its OpenCL and HDR flags from the values outside this
        // struct.
        if (options.filter_overrides) options.filter_overrides(f);
        filters = generate_filters(f);
    }

    Ending ending = generate_ending(EndingOptions{
        .audio = audio,
        .subtitles = subtitles.text,
        .cover = cover,
        .output_video = vs.output_path,
        .copy_chapters = vs.copy_chapters,
        .remove_metadata = vs.remove_metadata,
        .output_fps = vs.output_fps,
        .disable_rotate_metadata = options.encoder == "copy",
        .platform = p,
    });

    std::string beginning = generate_ffmpeg_start(FfmpegStartOptions{
        .source = video.source,
        .ffmpeg = tool.ffmpeg,
        .encoder = options.encoder,
        .selected_track = vs.selected_track,
        .ffmpeg_version = tool.ffmpeg_version,
        .start_time = vs.start_time,
        .end_time = vs.end_time,
        .pix_fmt = settings.pix_fmt,
        .filters = std::move(filters),
        .max_muxing_queue_size = settings.max_muxing_queue_size,
        .fast_seek = vs.fast_seek,
        .video_title = vs.video_title,
        .video_track_title = vs.video_track_title,
        .maxrate = vs.maxrate,
        .bufsize = vs.bufsize,
        .source_fps = vs.source_fps,
        .vsync = vs.vsync,
        .keep_source_timing = keep_source_timing,
        .concat = video.concat,
        .enable_opencl = opencl,
        .remove_hdr = vs.remove_hdr,
        .start_extra = options.start_extra,
    });

    return FfmpegCommandParts{.beginning = std::move(beginning),
                              .ending = std::move(ending.ending),
                              .output_fps = std::move(ending.output_fps)};
}

// Takes the tool's path, version and OpenCL support from the application state. A missing
// configuration gives an empty path rather than an error.
FfmpegCommandParts generate_all(const Korvane& korvane, const GenerateAllOptions& options, tarvik::Platform p) {
    if (!korvane.current_video) throw tarvik::AttributeError("No video is loaded");
    FfmpegTool tool{
        .ffmpeg = korvane.config ? korvane.config->ffmpeg.value_or(std::filesystem::path{}) : std::filesystem::path{},
        .ffmpeg_version = korvane.ffmpeg_version,
        .opencl_support = korvane.opencl_support};
    return generate_all(*korvane.current_video, tool, options, p);
}

}  // namespace korvane

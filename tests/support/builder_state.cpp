// The encoder tests' probed video, compiled once rather than in every test that builds lines.
#include "korvane/encoders/builder_fixture.h"

#include <filesystem>
#include <utility>

namespace kvtest {

// Indexes run 0 to 2 across the kinds, as in a real file, so a number names one stream whatever
// its kind. The track helpers below rely on audio being 1 and the subtitle 2. The video is 10-bit
// but tagged bt709, so it starts as SDR.
korvane::ordered_json probe_streams() {
    return {{"video",
             {{{"index", 0},
               {"codec_name", "hevc"},
               {"width", 1920},
               {"height", 1080},
               {"pix_fmt", "yuv420p10le"},
               {"color_primaries", "bt709"},
               {"color_transfer", "bt709"},
               {"color_space", "bt709"},
               {"chroma_location", "left"}}}},
            {"audio", {{{"index", 1}, {"codec_name", "aac"}, {"channels", 2}, {"channel_layout", "stereo"}}}},
            {"subtitle", {{{"index", 2}, {"codec_name", "subrip"}}}}};
}

// `settings` is moved into the video, so the record a test passes decides the encoder. No tracks
// are added here, although the streams include audio and a subtitle: a test adds those it needs.
BuilderState::BuilderState(korvane::AnySettings settings) {
    korvane.config = std::make_shared<korvane::Config>();
    korvane.config->ffmpeg = "/usr/bin/ffmpeg";
    korvane.ffmpeg_version = "n6.1";
    auto v = std::make_shared<korvane::Video>();
    v->source = "/media/in.mkv";
    v->work_path = std::filesystem::path(work_folder);
    v->streams = korvane::Tessel(probe_streams());
    v->video_settings.output_path = std::filesystem::path("/out/film.mkv");
    v->video_settings.video_encoder_settings = std::move(settings);
    korvane.current_video = std::move(v);
}

// Changes the stored stream through a reference, so the video itself carries the new tags. The
// pixel format stays, being 10-bit already.
void BuilderState::make_hdr10() {
    auto& stream = video().streams->json()["video"][0];
    stream["color_primaries"] = "bt2020";
    stream["color_transfer"] = "smpte2084";
    stream["color_space"] = "bt2020nc";
    stream["chroma_location"] = "topleft";
    // Mastering luminance 1000 cd/m2 down to 0.0001.
    video().hdr10_streams = {korvane::Tessel(hdr10_record("(10000000,1)"))};
}

// Returns the stored track, not the local one, so a test's later changes to it count.
korvane::AudioTrack& BuilderState::add_audio_track(int outdex) {
    korvane::AudioTrack t;
    t.index = 1;
    t.outdex = outdex;
    t.raw_info = korvane::Tessel(video().streams->json()["audio"][0]);
    return video().audio_tracks.emplace_back(std::move(t));
}

korvane::SubtitleTrack& BuilderState::add_text_subtitle(int outdex) {
    korvane::SubtitleTrack t;
    t.index = 2;
    t.outdex = outdex;
    t.subtitle_type = "text";
    return video().subtitle_tracks.emplace_back(std::move(t));
}

}  // namespace kvtest

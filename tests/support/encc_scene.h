#pragma once
// An application state with one probed video, for the NVEncC, QSVEncC and
// VCEEncC command lines: an isolated home, the three tools configured, and a
// 1080p 8-bit source with one video stream and nothing else, until a test
// adds streams and tracks.

#include <memory>
#include <string>
#include <utility>

#include "korvane/models/config.h"
#include "korvane/models/korvane.h"
#include "support/config_sandbox.h"
#include "support/hdr10_record.h"

namespace kvtest {

class EnccScene {
    ConfigSandbox sandbox_{false};  // first, so the state below sees the isolated home

public:
    EnccScene() {
        auto config = std::make_shared<korvane::Config>(sandbox_.config());
        config->nvencc = "/opt/encc/NVEncC64";
        config->qsvencc = "/opt/encc/QSVEncC64";
        config->vceencc = "/opt/encc/VCEEncC64";
        korvane.config = std::move(config);
        auto v = std::make_shared<korvane::Video>();
        v->source = "/media/in.mkv";
        v->video_settings.output_path = "/media/out.mkv";
        v->streams = korvane::Tessel(korvane::ordered_json{
            {"video", korvane::ordered_json::array({video_stream(0)})},
            {"audio", korvane::ordered_json::array()},
            {"subtitle", korvane::ordered_json::array()}});
        korvane.current_video = std::move(v);
    }

    korvane::Korvane korvane;

    korvane::Video& video() { return *korvane.current_video; }
    korvane::VideoSettings& settings() { return video().video_settings; }
    korvane::ordered_json& streams() { return video().streams->json(); }
    korvane::ordered_json& stream(std::size_t i = 0) { return streams()["video"][i]; }

    // Puts `record` on the video and returns the stored copy to change.
    template <class S>
    S& use(S record = S{}) {
        settings().video_encoder_settings = std::move(record);
        return *settings().video_encoder_settings.template as<S>();
    }

    static korvane::ordered_json video_stream(int index, int bit_depth = 8) {
        return {{"index", index},        {"codec_name", "h264"},    {"width", 1920},
                {"height", 1080},        {"r_frame_rate", "24/1"}, {"avg_frame_rate", "24/1"},
                {"bit_depth", bit_depth}};
    }

    // A 10-bit stream with mastering-display and content-light data.
    void make_hdr10() {
        stream()["bit_depth"] = 10;
        stream()["pix_fmt"] = "yuv420p10le";
        video().hdr10_streams = {korvane::Tessel(hdr10_record("(10000000,50)"))};
    }
    static constexpr const char* master_display = "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)";

    // Appends a probed stream of `kind` ("audio" or "subtitle").
    void add_stream(const char* kind, int index, int channels = 2) {
        korvane::ordered_json s{{"index", index}};
        if (std::string(kind) == "audio") s["channels"] = channels;
        streams()[kind].push_back(std::move(s));
    }
};

}  // namespace kvtest

#pragma once
// A probed video in the application state, built with a fixed random source so
// the built lines are exact, and read back as the runner reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/token_helpers.h"
#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/config.h"
#include "korvane/models/korvane.h"
#include "korvane/models/video.h"
#include "support/fixed_random.h"
#include "support/hdr10_record.h"
#include "support/test_support.h"

namespace kvtest {

// A Sequence's first two draws in hexadecimal: a build's first pass-log name
// is "pass_log_file_" and these.
inline const std::string first_draw_hex = "11111111111111112222";
inline const std::string work_folder = "/work/temp_1";
inline const std::string first_pass_log = work_folder + "/pass_log_file_" + first_draw_hex;

struct Built {
    std::string name;
    std::optional<std::string> exe;
    Tokens line;
    std::string uuid;
};

inline std::vector<std::string> names(const std::vector<Built>& built) {
    std::vector<std::string> out;
    for (const auto& b : built) out.push_back(b.name);
    return out;
}

// The argument after the first `option`, or empty.
inline std::string after(const Tokens& line, const std::string& option) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == option) return line[i + 1];
    return {};
}

inline bool contains(const Tokens& line, const std::string& token) { return !lacks(line, token); }

// Stream 0 SDR HEVC video (all bt709, chroma left), 1 audio, 2 subtitle.
korvane::ordered_json probe_streams();

class BuilderState {
public:
    explicit BuilderState(korvane::AnySettings settings);

    korvane::Video& video() { return *korvane.current_video; }
    korvane::VideoSettings& video_settings() { return video().video_settings; }
    template <class T>
    T& settings() {
        return *video_settings().video_encoder_settings.as<T>();
    }
    template <class T>
    T* settings_ptr() {
        return video_settings().video_encoder_settings.as<T>();
    }

    // The source's stream turns HDR10: BT.2020, PQ, mastering data and light levels.
    void make_hdr10();

    // Source stream 1 (stereo AAC) as audio track `outdex`, with its probe data.
    korvane::AudioTrack& add_audio_track(int outdex = 1);

    // Source stream 2 as text subtitle track `outdex`.
    korvane::SubtitleTrack& add_text_subtitle(int outdex);

    // Builds with a fresh fixed sequence.
    template <class F>
    std::vector<Built> build(F&& builder, tarvik::Platform p = tarvik::Platform::Linux) {
        Sequence random;
        const auto commands = builder(korvane, korvane::BuildContext{.random = &random, .platform = p});
        std::vector<Built> out;
        for (const auto& c : commands) {
            EXPECT_EQ(c.item, "command");
            EXPECT_FALSE(c.shell);
            out.push_back({c.name, c.exe, tokens(c.command), c.uuid});
        }
        return out;
    }

    IsolatedHome home;
    korvane::Korvane korvane;
};

// The head of the fixture's video for `encoder` and pixel format with defaults.
inline Tokens default_head(const std::string& encoder, const std::string& pix_fmt) {
    return {
        "/usr/bin/ffmpeg", "-y",       "-i",   "/media/in.mkv", "-max_muxing_queue_size", "1024", "-map", "0:0", "-c:v",
        encoder,           "-pix_fmt", pix_fmt};
}

// The tail of the fixture's video without tracks.
inline const Tokens default_tail{"-map_metadata", "-1",           "-map_chapters", "0", "-default_mode",
                                 "infer_no_subs", "/out/film.mkv"};

}  // namespace kvtest

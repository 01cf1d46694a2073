#pragma once
// The rate modes the x264 and x265 builders share: two bitrate passes, one
// bitrate pass or one CRF pass, each line the head, the builder's own pass
// option, the rate, the preset, the custom options and the tail.

#include <optional>
#include <string>
#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/command.h"
#include "korvane/models/record.h"
#include "korvane/models/video.h"

namespace korvane {

// What the choice reads of an x264 or x265 record.
struct X26xRate {
    std::optional<std::string> bitrate;
    int bitrate_passes = 2;
    std::optional<Number> crf;
    std::string preset;
    std::string extra;
    bool extra_both_passes = false;
};

template <class S>
X26xRate x26x_rate(const S& s) {
    return {s.bitrate, s.bitrate_passes, s.crf, s.preset, s.extra, s.extra_both_passes};
}

// The option right after the head of each line: "-pass 1" for x264, the
// "-x265-params" list for x265. Empty ones add nothing.
struct X26xPassOptions {
    std::string first_pass;
    std::string second_pass;
    std::string single_pass;
};

// "First pass bitrate" and "Second pass bitrate" (the pass-log name drawn
// first), "Single pass bitrate" or "Single pass CRF"; empty without a bitrate
// or a CRF other than 0.
std::vector<Command> x26x_commands(const Video& video, const X26xRate& rate, const std::string& beginning,
                                   const X26xPassOptions& passes, const FfmpegCommandParts& parts,
                                   const BuildContext& context);

}  // namespace korvane

#pragma once
// Command lines of "HEVC (x265)": FFmpeg with libx265, its options in one
// "-x265-params" list, one pass (bitrate or CRF) or two bitrate passes.

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane::encoders::hevc_x265 {

// The source colour values x265 takes as they are.
inline constexpr std::array<std::string_view, 12> x265_valid_color_primaries = {
    "bt709",     "unknown", "reserved", "bt470m",   "bt470bg",  "smpte170m",
    "smpte240m", "film",    "bt2020",   "smpte428", "smpte431", "smpte432"};
inline constexpr std::array<std::string_view, 18> x265_valid_color_transfers = {
    "bt709",        "unknown",   "reserved",  "bt470m",    "bt470bg",      "smpte170m",
    "smpte240m",    "linear",    "log100",    "log316",    "iec61966-2-4", "bt1361e",
    "iec61966-2-1", "bt2020-10", "bt2020-12", "smpte2084", "smpte428",     "arib-std-b67"};
inline constexpr std::array<std::string_view, 15> x265_valid_color_matrix = {
    "gbr",       "bt709", "unknown",  "reserved", "fcc",       "bt470bg",           "smpte170m",
    "smpte240m", "ycgco", "bt2020nc", "bt2020c",  "smpte2085", "chroma-derived-nc", "chroma-derived-c",
    "ictcp"};

// FFmpeg's names of source values that x265 spells differently.
using NameMapping = std::pair<std::string_view, std::string_view>;
inline constexpr std::array<NameMapping, 1> color_primaries_mapping = {{{"smpte428_1", "smpte428"}}};
inline constexpr std::array<NameMapping, 7> color_transfer_mapping = {{{"iec61966_2_4", "iec61966-2-4"},
                                                                       {"iec61966_2_1", "iec61966-2-1"},
                                                                       {"bt2020_10", "bt2020-10"},
                                                                       {"bt2020_10bit", "bt2020-10"},
                                                                       {"bt2020_12", "bt2020-12"},
                                                                       {"bt2020_12bit", "bt2020-12"},
                                                                       {"smpte428_1", "smpte428"}}};
inline constexpr std::array<NameMapping, 2> color_matrix_mapping = {
    {{"bt2020_ncl", "bt2020nc"}, {"bt2020_cl", "bt2020c"}}};
inline constexpr std::array<std::pair<std::string_view, int>, 6> chromaloc_mapping = {
    {{"left", 0}, {"center", 1}, {"topleft", 2}, {"top", 3}, {"bottomleft", 4}, {"bottom", 5}}};

// The commands for the current video, first pass first; empty when no rate
// mode is chosen. Writing HDR10 data turns the settings record's `hdr10` on.
std::vector<Command> build(const Korvane& korvane);
std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context);

}  // namespace korvane::encoders::hevc_x265

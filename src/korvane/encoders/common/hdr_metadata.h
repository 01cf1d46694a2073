#pragma once
// The HDR10 data of the selected track as the encoders' parameter lists write
// it: x265 takes the stored pairs as they are, SVT-AV1 as plain fractions.

#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/record.h"
#include "korvane/models/video.h"

namespace korvane {

// The five texts of a stored mastering-display record, each a pair of whole
// numbers in parentheses such as "(34000,16000)"; a missing one is empty.
struct MasteringDisplay {
    std::string red;
    std::string green;
    std::string blue;
    std::string white;
    std::string luminance;
};

MasteringDisplay mastering_display(const ordered_json& record);

// "(13250,34500)" with both numbers divided by `divisor`, to four decimal
// places: "0.2650,0.6900". tarvik::ValueError unless the text holds two whole
// numbers.
std::string scaled_pair(std::string_view pair, double divisor);

// The SVT-AV1 HDR entries: colour primaries, transfer and matrix for BT.2020
// and PQ (the settings' choice or the source's), then for 10- and 12-bit
// output the mastering display, the content light level and "enable-hdr=1".
std::vector<std::string> av1_hdr_entries(const Video& video, std::string_view pix_fmt);

}  // namespace korvane

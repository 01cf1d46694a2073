#pragma once
// The probe's HDR10 record of a source's first video stream, as the analysis
// stores it, for set-ups that start from a probed video.

#include <string>

#include "korvane/models/record.h"

namespace kvtest {

// Stream 0: BT.2020 primaries with a D65 white point, the mastering luminance
// pair `luminance` (such as "(10000000,50)") and content light "1000,400".
inline korvane::ordered_json hdr10_record(const std::string& luminance) {
    return {{"index", 0},
            {"master_display",
             {{"red", "(34000,16000)"},
              {"green", "(13250,34500)"},
              {"blue", "(7500,3000)"},
              {"white", "(15635,16450)"},
              {"luminance", luminance}}},
            {"cll", "1000,400"}};
}

}  // namespace kvtest

#pragma once
// The automatic crop's choices: when in the source it samples the picture,
// and which of the samples it takes.

#include <optional>
#include <vector>

#include "korvane/probe/vane_analysis.h"

namespace korvane {

// The whole seconds the automatic crop samples: from the start (a tenth of the
// duration when the start is 0) towards the end, `points` at most, evenly spaced.
std::vector<long long> auto_crop_times(double duration, double start, int points);

// The sample that cuts least (the earliest of equal ones); none for no samples.
std::optional<CropSample> smallest_crop(const std::vector<CropSample>& samples);

}  // namespace korvane

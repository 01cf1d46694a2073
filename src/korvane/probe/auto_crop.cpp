/*
 * Picks the times at which the source is sampled for cropping, and then the sample with the
 * smallest sum of values.
 */
#include "korvane/probe/auto_crop.h"

#include <cmath>
#include <numeric>

namespace korvane {

std::vector<long long> auto_crop_times(double duration, double start, int points) {
    std::vector<long long> times;
    if (points < 1) return times;
    if (start == 0) start = std::floor(duration / 10);
    // Dividing by one more than the points keeps the last sample off the end: duration 100, start
    // 0 and 4 points give start 10, spacing 18 and times 10, 28, 46, 64.
    auto spacing = static_cast<long long>(std::ceil((duration - start) / (points + 1)));
    if (spacing < 1) spacing = 1;
    const auto last = static_cast<long long>(std::floor(duration));
    for (auto at = static_cast<long long>(std::floor(start)); at < last && static_cast<int>(times.size()) < points;
         at += spacing)
        if (static_cast<double>(at) < duration) times.push_back(at);
    return times;
}

std::optional<CropSample> smallest_crop(const std::vector<CropSample>& samples) {
    auto sum = [](const CropSample& s) { return std::accumulate(s.begin(), s.end(), 0LL); };
    const CropSample* best = nullptr;
    for (const auto& s : samples)
        if (!best || sum(s) < sum(*best)) best = &s;
    return best ? std::optional<CropSample>(*best) : std::nullopt;
}

}  // namespace korvane

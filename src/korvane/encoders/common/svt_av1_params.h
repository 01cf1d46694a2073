#pragma once
// The "-svtav1-params" option shared by the SVT-AV1 and AVIF builders.

#include <string>
#include <vector>

namespace korvane {

// " -svtav1-params "a=1:b=2" " with the entries joined by ":".
std::string svtav1_params_option(const std::vector<std::string>& entries);

}  // namespace korvane

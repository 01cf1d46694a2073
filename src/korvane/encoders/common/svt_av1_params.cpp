#include "korvane/encoders/common/svt_av1_params.h"

#include "korvane/encoders/common/quoting.h"

namespace korvane {

std::string svtav1_params_option(const std::vector<std::string>& entries) {
    std::string list;
    for (const auto& entry : entries) {
        if (!list.empty()) list += ':';
        list += entry;
    }
    return " -svtav1-params " + quote_text(list) + " ";
}

}  // namespace korvane

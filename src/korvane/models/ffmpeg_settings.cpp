#include "korvane/models/ffmpeg_settings.h"

namespace korvane::settings_conversions {

std::optional<ordered_json> webp_lossless(const ordered_json& v) {
    if (v == "0") return ordered_json("no");
    if (v == "1") return ordered_json("yes");
    return std::nullopt;
}

std::optional<ordered_json> gif_fps(const ordered_json& v) {
    if (v.is_number()) return records::number_to_text(v);
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        bool digits = !s.empty();
        for (char c : s) digits = digits && c >= '0' && c <= '9';
        if (!digits) throw records::Invalid{"FPS must be a while number"};
    }
    return std::nullopt;
}

}  // namespace korvane::settings_conversions

/*
 * Turns the HDR10 data of a video into the text entries of an SVT-AV1 parameter list. Colour
 * entries come first, from the settings or the source; the mastering display follows, read from
 * its JSON record as five texts and rescaled pair by pair. No state is kept, and a malformed pair
 * ends the whole list with an exception.
 */
#include "korvane/encoders/common/hdr_metadata.h"

#include <fmt/format.h>

#include "tarvik/errors.h"

namespace korvane {

namespace {

// A missing key, a null or a record that is no object gives an empty text; a value that is not a
// string is written as JSON instead of throwing.
std::string text_at(const ordered_json& record, const char* key) {
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

bool is_ten_or_twelve_bit(std::string_view pix_fmt) { return pix_fmt == "yuv420p10le" || pix_fmt == "yuv420p12le"; }

}  // namespace

MasteringDisplay mastering_display(const ordered_json& record) {
    return MasteringDisplay{.red = text_at(record, "red"),
                            .green = text_at(record, "green"),
                            .blue = text_at(record, "blue"),
                            .white = text_at(record, "white"),
                            .luminance = text_at(record, "luminance")};
}

// With divisor 50000, "(34000,16000)" becomes "0.6800,0.3200". The parentheses are optional, but
// the comma is not, so the empty text of a missing record field throws.
std::string scaled_pair(std::string_view pair, double divisor) {
    std::string_view inner = pair;
    if (inner.starts_with('(')) inner.remove_prefix(1);
    if (inner.ends_with(')')) inner.remove_suffix(1);
    const auto comma = inner.find(',');
    const auto first = comma == std::string_view::npos ? std::nullopt : records::parse_whole(inner.substr(0, comma));
    const auto second = comma == std::string_view::npos ? std::nullopt : records::parse_whole(inner.substr(comma + 1));
    if (!first || !second)
        throw tarvik::ValueError(fmt::format("Mastering display value is not a pair of whole numbers: '{}'", pair));
    return fmt::format("{:.4f},{:.4f}", static_cast<double>(*first) / divisor, static_cast<double>(*second) / divisor);
}

std::vector<std::string> av1_hdr_entries(const Video& video, std::string_view pix_fmt) {
    const VideoSettings& vs = video.video_settings;
    std::vector<std::string> out;
    if (vs.color_primaries == "bt2020" || video.color_primaries() == "bt2020") out.emplace_back("color-primaries=9");
    if (vs.color_transfer == "smpte2084" || video.color_transfer() == "smpte2084")
        out.emplace_back("transfer-characteristics=16");
    // A substring match, because the matrix names carry a suffix, as in "bt2020nc".
    if ((vs.color_space && vs.color_space->find("bt2020") != std::string::npos) ||
        video.color_space().find("bt2020") != std::string::npos)
        out.emplace_back("matrix-coefficients=9");
    if (is_ten_or_twelve_bit(pix_fmt)) {
        bool hdr = false;
        if (const auto* record = video.master_display()) {
            const MasteringDisplay m = mastering_display(*record);
            // The order is green, blue, red, white point, luminance. Luminance has its own
            // divisor: "(10000000,50)" becomes "1000.0000,0.0050".
            out.push_back("mastering-display=G(" + scaled_pair(m.green, 50000) + ")B(" + scaled_pair(m.blue, 50000) +
                          ")R(" + scaled_pair(m.red, 50000) + ")WP(" + scaled_pair(m.white, 50000) + ")L(" +
                          scaled_pair(m.luminance, 10000) + ")");
            hdr = true;
        }
        if (const auto cll = video.cll()) {
            out.push_back("content-light=" + *cll);
            hdr = true;
        }
        // Either kind of metadata is enough, and the entry is added once when both are present.
        if (hdr) out.emplace_back("enable-hdr=1");
    }
    return out;
}

}  // namespace korvane

/*
 * Carries arbitrary bytes through JSON, whose strings must be valid UTF-8. Valid text travels as a
 * plain string; other text becomes an object with one key, holding readable runs as strings and
 * stray bytes as numbers. The reading side accepts just these two shapes and gives nothing for the
 * rest, and one bad element makes a whole list fail.
 */
#include "korvane/worker/wire_text.h"

#include <cstdint>
#include <utility>

#include "tarvik/utf8.h"

namespace korvane::wire {

using nlohmann::json;

namespace {

constexpr const char* bytes_key = "bytes";

}  // namespace

json text(std::string_view bytes) {
    if (tarvik::utf8::is_valid(bytes)) return json(std::string(bytes));
    json parts = json::array();
    std::string run;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto unit = tarvik::utf8::decode(bytes, i);
        if (unit.valid()) {
            run.append(bytes.substr(i, unit.length));
        } else {
            // Closing the run first keeps the order: "a", 0xFF, "b" becomes {"bytes": ["a", 255,
            // "b"]}.
            if (!run.empty()) parts.push_back(std::exchange(run, {}));
            parts.push_back(static_cast<unsigned char>(bytes[i]));
        }
        i += unit.length;
    }
    if (!run.empty()) parts.push_back(run);
    return json{{bytes_key, std::move(parts)}};
}

json list(const std::vector<std::string>& texts) {
    json out = json::array();
    for (const auto& t : texts) out.push_back(text(t));
    return out;
}

std::optional<std::string> text_of(const json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (!j.is_object() || j.size() != 1 || !j.contains(bytes_key)) return std::nullopt;
    const json& parts = j[bytes_key];
    if (!parts.is_array()) return std::nullopt;
    std::string out;
    for (const auto& part : parts) {
        if (part.is_string()) {
            out += part.get_ref<const std::string&>();
        } else if (part.is_number_unsigned() && part.get<std::uint64_t>() <= 0xFF) {
            // The value is 0 to 255 here, so it fits one byte; a negative, fractional or larger
            // number refuses the whole text.
            out += static_cast<char>(part.get<unsigned>());
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::vector<std::string>> list_of(const json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(j.size());
    for (const auto& item : j) {
        auto t = text_of(item);
        if (!t) return std::nullopt;
        out.push_back(std::move(*t));
    }
    return out;
}

// The library's dump throws on a string that is not valid UTF-8, so raw bytes must have gone
// through text() first.
std::string dump(const json& j) { return j.dump(); }

}  // namespace korvane::wire

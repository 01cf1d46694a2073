/*
 * Reads single fields from untrusted-shape JSON without throwing for a missing key or a wrong
 * type.
 */
#include "korvane/models/json_text.h"

#include "korvane/models/record.h"

namespace korvane {

std::string text_field(const ordered_json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<long long> whole_field(const ordered_json& map, const char* key, Whole accepted) {
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    // By default 6.0 and "6" are refused here; with NumberOrText they reach records::whole_value.
    if (it == map.end() || (accepted == Whole::Number && !it->is_number_integer())) return std::nullopt;
    return records::whole_value(*it);
}

}  // namespace korvane

#include "korvane/models/rotation.h"

#include <cmath>
#include <optional>
#include <string>

namespace korvane {

namespace {

// An angle read from a probe, in whole degrees within one turn (-359 to 359).
// The file's own tags may hold any number, so the value is reduced before it
// is used; a fraction is rounded, and anything else is no angle.
std::optional<int> angle_within_turn(const ordered_json& v) {
    long long degrees = 0;
    if (v.is_number_unsigned()) {
        degrees = static_cast<long long>(v.get<unsigned long long>() % 360);
    } else if (v.is_number_integer()) {
        degrees = v.get<long long>() % 360;
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        degrees = static_cast<long long>(std::fmod(std::round(std::fmod(d, 360.0)), 360.0));
    } else if (v.is_string()) {
        const auto whole = records::parse_whole(v.get_ref<const std::string&>());
        if (!whole) return std::nullopt;
        degrees = *whole % 360;
    } else {
        return std::nullopt;
    }
    return static_cast<int>(degrees);
}

int counterclockwise(long long degrees) { return static_cast<int>((degrees % 360 + 360) % 360); }

}  // namespace

int rotation_of(const ordered_json& stream) {
    if (!stream.is_object()) return 0;
    if (auto list = stream.find("side_data_list"); list != stream.end() && list->is_array()) {
        for (const auto& entry : *list) {
            if (!entry.is_object() || entry.value("side_data_type", ordered_json()) != "Display Matrix") continue;
            if (auto r = entry.find("rotation"); r != entry.end())
                if (const auto degrees = angle_within_turn(*r)) return counterclockwise(*degrees);
        }
    }
    // The tag counts the other way round: "90" is a clockwise quarter turn.
    if (auto tags = stream.find("tags"); tags != stream.end() && tags->is_object())
        if (auto tag = tags->find("rotate"); tag != tags->end())
            if (const auto degrees = angle_within_turn(*tag)) return counterclockwise(-*degrees);
    return 0;
}

}  // namespace korvane

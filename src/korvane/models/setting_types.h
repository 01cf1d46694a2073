#pragma once
// `setting_types`: the key under which a profile stores each encoder's settings,
// mapped to its record type, in the fixed order of the twenty-seven encoders.
// It is also the one place where a stored record is matched to its type, by
// the record's `name`.

#include <array>
#include <string_view>

#include "korvane/models/encc_settings.h"
#include "korvane/models/encoder_settings.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane {

struct SettingType {
    std::string_view key;          // profile key, such as "x265" or "nvencc_hevc"
    std::string_view name;         // the record's default `name`, such as "HEVC (x265)"
    std::string_view record_name;  // the record type's name, such as "x265Settings"
    AnySettings (*make)();         // a fresh record with its defaults
    AnySettings (*load)(const ordered_json& stored);  // built from stored data (validated)
};

extern const std::array<SettingType, 27> setting_types;

// By profile key; nullptr when no entry has that key.
const SettingType* find_setting_type(std::string_view key);
// By the record's `name`; nullptr when no record is named so.
const SettingType* setting_type_for_name(std::string_view name);

}  // namespace korvane

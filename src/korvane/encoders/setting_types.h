#pragma once
// `setting_types`: the twenty-seven encoders, one entry each, in their fixed
// order (the order profiles and the profile details list them): the key under
// which a profile stores the encoder's settings, its display name (the
// settings record's default `name`), the record type and the plug-in record.
// The registry, the self-test and the tests go over this one list; a new
// encoder is its folder's declaration and one line here.

#include <array>
#include <memory>
#include <string_view>

#include "korvane/encoders/common/plugin.h"
#include "korvane/models/encoder_settings.h"

namespace korvane {

struct SettingType {
    std::string_view key;          // profile key, such as "x265" or "nvencc_hevc"
    std::string_view name;         // the record's default `name`, such as "HEVC (x265)"
    std::string_view record_name;  // the record type's name, such as "x265Settings"
    AnySettings (*make)();         // a fresh record with its defaults
    AnySettings (*load)(const ordered_json& stored);  // built from stored data (validated)
    const std::shared_ptr<const EncoderPlugin>& (*plugin)();  // the encoder's plug-in record
};

extern const std::array<SettingType, 27> setting_types;

// By profile key; nullptr when no entry has that key.
const SettingType* find_setting_type(std::string_view key);
// By the record's `name`; nullptr when no record is named so.
const SettingType* setting_type_for_name(std::string_view name);

}  // namespace korvane

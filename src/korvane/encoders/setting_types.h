#pragma once
// `setting_types`: the encoders of the encoder list (encoder_list.h), one
// entry each, in the list's order (the order profiles and the profile details
// list them): the key under which a profile stores the encoder's settings,
// its display name (the settings record's default `name`), the record type,
// the plug-in record and its standalone tool. Each encoder folder defines its
// own entry (`setting_type` in its main unit) from its declaration; the
// registry, the self-test and the tests go over this one list.

#include <array>
#include <memory>
#include <string_view>

#include "korvane/encoders/common/plugin.h"
#include "korvane/encoders/encoder_list.h"
#include "korvane/models/encoder_settings.h"
#include "korvane/models/record.h"

namespace korvane {

struct SettingType {
    std::string_view key;          // profile key, such as "x265" or "nvencc_hevc"
    std::string_view name;         // the record's default `name`, such as "HEVC (x265)"
    std::string_view record_name;  // the record type's name, such as "x265Settings"
    AnySettings (*make)();         // a fresh record with its defaults
    AnySettings (*load)(const ordered_json& stored);  // built from stored data (validated)
    const std::shared_ptr<const EncoderPlugin>& (*plugin)();  // the encoder's plug-in record
    StandaloneTool tool;           // none for the encoders FFmpeg runs
};

// The entry of an encoder declared as `D` (an EncoderDeclaration).
template <class D>
constexpr SettingType declare_setting_type() {
    using T = typename D::Settings;
    return {D::key,
            D::display_name,
            T::record_table().name,
            [] { return AnySettings(T{}); },
            [](const ordered_json& stored) { return AnySettings(records::load<T>(stored)); },
            &D::plugin,
            D::tool};
}

#define KORVANE_DECLARE_SETTING_TYPE(folder, place) \
    namespace encoders::folder {                    \
    extern const SettingType setting_type;          \
    }
KORVANE_ENCODERS(KORVANE_DECLARE_SETTING_TYPE)
#undef KORVANE_DECLARE_SETTING_TYPE

// Every encoder's entry, in the list's order.
extern const std::array<const SettingType*, encoder_count> setting_types;

// By profile key; nullptr when no entry has that key.
const SettingType* find_setting_type(std::string_view key);
// By the record's `name`; nullptr when no record is named so.
const SettingType* setting_type_for_name(std::string_view name);

}  // namespace korvane

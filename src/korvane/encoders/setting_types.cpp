/*
 * Gathers the addresses of the encoders' own entries into one constant array and searches it from
 * the front by profile key or display name. The first match wins, and a miss gives nullptr, so
 * callers must check.
 */
#include "korvane/encoders/setting_types.h"

namespace korvane {

// Constant-initialised, so other units may use it during their own start-up.
#define KORVANE_SETTING_TYPE(folder, place) &encoders::folder::setting_type,
constinit const std::array<const SettingType*, encoder_count> setting_types = {
    KORVANE_ENCODERS(KORVANE_SETTING_TYPE)};
#undef KORVANE_SETTING_TYPE

const SettingType* find_setting_type(std::string_view key) {
    for (const SettingType* t : setting_types)
        if (t->key == key) return t;
    return nullptr;
}

const SettingType* setting_type_for_name(std::string_view name) {
    for (const SettingType* t : setting_types)
        if (t->name == name) return t;
    return nullptr;
}

}  // namespace korvane

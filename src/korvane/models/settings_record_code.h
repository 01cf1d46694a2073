#pragma once
// The virtual members of the settings records, from their field tables. Only
// the units that compile the records' code include this.

#include <memory>

#include "korvane/models/encoder_settings.h"
#include "korvane/models/record_code.h"

namespace korvane {

template <class D>
ordered_json SettingsRecord<D>::dump() const {
    static_assert(D::record_table().name != EncoderSettings::record_table().name,
                  "a settings record declares its own field table");
    return records::dump(static_cast<const D&>(*this));
}

template <class D>
std::vector<records::FieldInfo> SettingsRecord<D>::fields() const {
    return records::field_infos<D>();
}

template <class D>
std::optional<ordered_json> SettingsRecord<D>::read_field(std::string_view field) const {
    return records::read_field(static_cast<const D&>(*this), field);
}

template <class D>
bool SettingsRecord<D>::assign_field(std::string_view field, const ordered_json& value) {
    return records::assign_field(static_cast<D&>(*this), field, value);
}

template <class D>
std::unique_ptr<EncoderSettings> SettingsRecord<D>::clone() const {
    return std::make_unique<D>(static_cast<const D&>(*this));
}

template <class D>
std::string_view SettingsRecord<D>::record_name() const {
    return D::record_table().name;
}

}  // namespace korvane

// Compiles a settings record's code in this unit, inside namespace korvane.
#define KV_SETTINGS_RECORD_CODE(Type) \
    KV_RECORD_CODE(Type)              \
    template struct SettingsRecord<Type>;

#pragma once
// Whether a panel's table accounts for its encoder's record: every field
// written by exactly one control (the rate group's fields and the shared
// custom text counted as the panel's gather writes them) or named as
// unbound, and nothing bound or named that the record lacks.

#include <map>
#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel_table.h"
#include "korvane/models/encoder_settings.h"

namespace kvtest {

// The record fields the table's controls write, once per writing control.
inline std::vector<std::string> written_fields(const korvane::PanelTable& table) {
    std::vector<std::string> out{"extra"};  // the shared custom text, on every panel
    for (const auto& b : table.bindings) {
        if (b.rate) {
            out.push_back(b.rate->qp_name);
            if (!b.rate->disable_bitrate) {
                out.push_back("bitrate");
                if (b.rate->show_bitrate_passes) out.push_back("bitrate_passes");
            }
        } else if (b.written && !b.field.empty()) {
            out.push_back(b.field);
        }
    }
    return out;
}

// What keeps the table from accounting for each of the record's fields once; empty when nothing does.
inline std::vector<std::string> field_faults(const korvane::PanelTable& table,
                                             const std::vector<std::string>& record_fields) {
    std::map<std::string, int> bound, unbound;
    for (const auto& f : written_fields(table)) ++bound[f];
    for (const auto& f : table.unbound) ++unbound[f];
    std::map<std::string, bool> in_record;
    for (const auto& f : record_fields) in_record[f] = true;

    std::vector<std::string> faults;
    for (const auto& [f, count] : bound) {
        if (count > 1) faults.push_back(f + " is bound twice");
        if (unbound.count(f)) faults.push_back(f + " is bound and named unbound");
        if (!in_record.count(f)) faults.push_back(f + " is bound but no field of the record");
    }
    for (const auto& [f, count] : unbound) {
        if (count > 1) faults.push_back(f + " is named unbound twice");
        if (!in_record.count(f)) faults.push_back(f + " is named unbound but no field of the record");
    }
    for (const auto& f : record_fields)
        if (!bound.count(f) && !unbound.count(f)) faults.push_back(f + " is neither bound nor named unbound");
    return faults;
}

inline std::vector<std::string> field_names(const korvane::EncoderSettings& record) {
    std::vector<std::string> out;
    for (const auto& f : record.fields()) out.emplace_back(f.name);
    return out;
}

}  // namespace kvtest

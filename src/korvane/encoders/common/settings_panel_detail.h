#pragma once
// What the units of `SettingPanel` (the page, its row factories, its rate
// group and its gather) share: the log, the Qt text edges and how a stored
// value shows in a control.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/tessel.h"
#include "tarvik/log.h"

class QComboBox;

namespace korvane::panel_detail {

inline tarvik::logging::Logger& log() { return tarvik::logging::get_logger("korvane"); }

inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string s(const QString& v) { return v.toStdString(); }

// A stored value as a control shows it: texts as they are, numbers in their
// decimal form (22, 22.5), lists joined with ":", none as nothing.
std::string value_text(const ordered_json& v);

// A combo's items, first to last.
std::vector<std::string> items_of(const QComboBox* box);

}  // namespace korvane::panel_detail

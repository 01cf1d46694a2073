#pragma once
// What the units of `SettingPanel` (the page, its row factories, its rate
// group and its gather) share: the log, the Qt text edges and how a stored
// value shows in a control.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "korvane/base/log.h"
#include "korvane/models/tessel.h"
#include "korvane/widgets/common/qt_text.h"
#include "tarvik/log.h"

class QComboBox;

namespace korvane::panel_detail {

// A stored value as a control shows it: texts as they are, numbers in their
// decimal form (22, 22.5), lists joined with ":", none as nothing.
std::string control_text(const ordered_json& v);

// A combo's items, first to last.
std::vector<std::string> items_of(const QComboBox* box);

}  // namespace korvane::panel_detail

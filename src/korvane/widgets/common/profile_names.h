#pragma once
// Profile names in a combo. A name is a key of the configuration file and
// keeps the bytes the file holds, which need not be UTF-8: each item shows
// its name as best Qt can and keeps the bytes as its data, and choosing and
// comparing go by those bytes, never by the shown text.

#include <string>

#include "korvane/models/config.h"

class QComboBox;

namespace korvane {

// Every profile of the configuration in its order, the selected one current.
void fill_profile_names(QComboBox& box, const Config& config);
void add_profile_name(QComboBox& box, const std::string& name);
// Every name of `profiles` after the box's items, in their order.
void add_profile_names(QComboBox& box, const ProfileMap& profiles);
// The name of the current item (an item added by its text alone stands for
// that text); empty when there is none.
std::string current_profile_name(const QComboBox& box);
// Makes the item of that name current; false, and nothing changed, when there is none.
bool select_profile_name(QComboBox& box, const std::string& name);

}  // namespace korvane

// The encoder list pairs each encoder's setting type with the panel its own
// folder declares: a panel built from the list is its folder's class, edits
// its encoder's record, and its table holds the controls the panel binds.

#include "korvane/encoders/common/settings_panel_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"

namespace {

#define KV_FOLDER_NAME(folder, place) #folder,
const char* const folders[] = {KORVANE_ENCODERS(KV_FOLDER_NAME)};
#undef KV_FOLDER_NAME

class ListedPanels : public kvtest::PanelScene {};

TEST_F(ListedPanels, EachEncoderGetsThePanelOfItsOwnFolder) {
    ASSERT_EQ(std::size(folders), korvane::encoder_count);
    for (std::size_t i = 0; i < korvane::encoder_count; ++i) {
        const korvane::SettingType& type = *korvane::setting_types[i];
        SCOPED_TRACE(folders[i]);
        auto* panel = dynamic_cast<korvane::SettingPanel*>(korvane::panel_declarations[i]->make(container.get(), *main, app));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->profile_name, type.key);
        const std::string class_name = panel->metaObject()->className();
        EXPECT_TRUE(class_name.starts_with("korvane::encoders::" + std::string(folders[i]) + "::")) << class_name;
        // The table the list hands out holds every control the panel bound.
        std::set<std::string> rows;
        for (const auto& binding : korvane::panel_declarations[i]->table().bindings) rows.insert(binding.widget);
        EXPECT_FALSE(panel->opts.empty());
        for (const auto& [widget, field] : panel->opts) EXPECT_TRUE(rows.contains(widget)) << widget;
        panel->close();
    }
}

}  // namespace

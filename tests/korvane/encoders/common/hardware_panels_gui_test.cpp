// The hardware-encoder panels of the encoder list, each through the same
// round trip: every control changed as a user would, the record gathered,
// stored in a profile and in a queued video, and the panel built again from
// each gives the same record. Also: every record field is a control's or
// named as left alone.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <set>

#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"
#include "korvane/models/profile.h"

using korvane::AnySettings;
using korvane::ordered_json;
using korvane::PanelTable;
using korvane::SettingPanel;

namespace {

class HardwarePanels : public kvtest::PanelScene, public ::testing::WithParamInterface<kvtest::ListedPanel> {
protected:
    void SetUp() override {
        PanelScene::SetUp();
        // Numbers as a tool may give them: not counting from 0 in order.
        const ordered_json devices{{"0", {{"name", "Card A"}, {"encoders", {"hevc"}}}},
                                   {"3", {{"name", "Card D"}, {"encoders", {"hevc"}}}}};
        config().nvencc_devices = korvane::Tessel(devices);
        config().vceencc_devices = korvane::Tessel(devices);
    }

    SettingPanel* build() {
        auto* panel = dynamic_cast<SettingPanel*>(GetParam().panel->make(container.get(), *main, app));
        if (!panel) ADD_FAILURE() << GetParam().type->name << " is no settings panel";
        return panel;
    }
    static std::string key() { return std::string(GetParam().type->key); }

    void store_in_profile(const AnySettings& record) {
        ASSERT_TRUE(korvane::records::assign_field(profile(), key(), record ? record->dump() : ordered_json()));
    }

    static ordered_json dump(const AnySettings& record) { return record->dump(); }
    // "Both Passes" takes nothing from the profile when a panel is built, only when one is applied.
    static ordered_json built_dump(const AnySettings& record) {
        ordered_json out = record->dump();
        out.erase("extra_both_passes");
        return out;
    }

    // Every bound control moved off its start, the custom text typed, a custom bitrate.
    static void change_everything(SettingPanel& panel) {
        for (const auto& [name, field] : panel.opts) {
            QWidget* control = panel.widget(name);
            if (auto* box = qobject_cast<QComboBox*>(control)) {
                if (box->count() > 1) box->setCurrentIndex((std::max(box->currentIndex(), 0) + 1 + box->count() / 2) % box->count());
            } else if (auto* tick = qobject_cast<QCheckBox*>(control)) {
                tick->setChecked(!tick->isChecked());
            } else if (auto* field_edit = qobject_cast<QLineEdit*>(control)) {
                field_edit->setText("17");
            }
        }
        panel.ffmpeg_extras_widget->setText("--extra 1");
        panel.bitrate_radio->click();
        panel.combo_widget("bitrate")->setCurrentText("Custom");
        panel.line_widget("custom_bitrate")->setText("4500");
    }
};

}  // namespace

TEST_P(HardwarePanels, EveryChoiceSurvivesAProfileAndAQueuedRecord) {
    load_source();
    SettingPanel* panel = build();
    ASSERT_TRUE(panel);
    change_everything(*panel);
    const AnySettings first = panel->gather();
    EXPECT_EQ(first->record_name(), GetParam().type->record_name);
    EXPECT_EQ(first->read_field("bitrate"), ordered_json("4500k"));
    EXPECT_EQ(first->extra, "--extra 1");
    EXPECT_NE(dump(first), dump(korvane::default_settings(key()))) << "no control reached the record";

    // gather, profile, rebuild, gather.
    store_in_profile(first);
    korvane::ffmpeg_extra_command().clear();
    SettingPanel* again = build();
    again->update_profile();
    EXPECT_EQ(dump(again->gather()), dump(first));
    // A panel built from that profile starts there without being told.
    EXPECT_EQ(built_dump(build()->gather()), built_dump(first));

    // gather, queued record, rebuild from the defaults, reload, gather.
    store_in_profile(nullptr);
    korvane::ffmpeg_extra_command().clear();
    app.korvane.current_video->video_settings.video_encoder_settings = first;
    SettingPanel* reloaded = build();
    reloaded->reload();
    EXPECT_EQ(dump(reloaded->gather()), dump(first));

    // The quality side, where the panel offers it.
    if (!reloaded->qp_radio->isEnabled()) return;
    reloaded->qp_radio->click();
    QComboBox* quality = reloaded->combo_widget(reloaded->qp_name);
    quality->setCurrentIndex(3);
    const AnySettings by_quality = reloaded->gather();
    EXPECT_FALSE(by_quality->read_field("bitrate")->is_string());
    EXPECT_TRUE(by_quality->read_field(reloaded->qp_name)->is_number());
    store_in_profile(by_quality);
    SettingPanel* third = build();
    EXPECT_TRUE(third->qp_radio->isChecked());
    EXPECT_EQ(built_dump(third->gather()), built_dump(by_quality));
    third->update_profile();
    EXPECT_EQ(dump(third->gather()), dump(by_quality));
}

TEST_P(HardwarePanels, EveryRecordFieldIsBoundOrNamedUnbound) {
    std::multiset<std::string> covered = {"extra", "bitrate"};
    const PanelTable table = GetParam().panel->table();
    for (const auto& b : table.bindings) {
        if (b.rate) covered.insert(b.rate->qp_name);
        else if (!b.field.empty()) covered.insert(b.field);
    }
    for (const auto& f : table.unbound) covered.insert(f);
    std::multiset<std::string> fields;
    for (const auto& f : korvane::default_settings(key())->fields()) fields.insert(std::string(f.name));
    EXPECT_EQ(covered, fields);
}

TEST_P(HardwarePanels, BuildingThePanelRefreshesNothing) {
    load_source("bt2020nc", 10);
    main->reset_counts();
    SettingPanel* panel = build();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(main->refreshes + main->builds, 0);
}

INSTANTIATE_TEST_SUITE_P(All, HardwarePanels, ::testing::ValuesIn(kvtest::listed_panels(kvtest::drives_hardware)),
                         kvtest::listed_panel_name);

// Every panel of the encoder list against its table: each record field bound
// to a control or named as unbound; every choice, changed as a user would,
// surviving a profile and a queued video; and building the panel refreshes
// nothing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/common/panel_table_check.h"
#include "korvane/models/profile.h"

using korvane::AnySettings;
using korvane::Binding;
using korvane::ordered_json;
using korvane::PanelTable;
using korvane::RateGroup;
using korvane::SettingPanel;
using korvane::Write;

// ---- the check on tables made for it ------------------------------------------------------------

namespace {

struct TableCase {
    const char* label;
    PanelTable table;
    std::vector<std::string> fields;
    std::vector<std::string> faults;
};

}  // namespace

TEST(PanelTableCheck, FindsEveryFieldLeftOutOrAccountedForTwice) {
    using korvane::check_box;
    using korvane::combo;
    using korvane::custom_line;
    using korvane::rate_group;
    const std::vector<std::string> items{"a", "b"};
    const std::vector<std::string> x264_like{"preset", "crf", "bitrate", "bitrate_passes", "extra",
                                             "extra_both_passes", "intra"};
    const RateGroup with_passes{.qp_name = "crf", .show_bitrate_passes = true};
    Binding not_written = check_box("intra", "Intra");
    not_written.written = false;
    const TableCase cases[] = {
        {"every field once",
         {{combo("preset", "Preset", items), rate_group(with_passes), custom_line()}, {"intra"}},
         x264_like,
         {}},
        {"a field bound twice",
         {{combo("preset", "Preset", items), combo("speed", "Speed", items, {.field = "preset"}), rate_group(with_passes),
           custom_line()},
          {"intra"}},
         x264_like,
         {"preset is bound twice"}},
        {"bound and named unbound",
         {{combo("preset", "Preset", items), rate_group(with_passes), custom_line()}, {"intra", "preset"}},
         x264_like,
         {"preset is bound and named unbound"}},
        {"a field left out",
         {{combo("preset", "Preset", items), rate_group(with_passes), custom_line()}, {}},
         x264_like,
         {"intra is neither bound nor named unbound"}},
        {"a control that writes nothing binds nothing",
         {{combo("preset", "Preset", items), rate_group(with_passes), custom_line(), not_written}, {}},
         x264_like,
         {"intra is neither bound nor named unbound"}},
        {"names the record lacks",
         {{combo("presets", "Preset", items), rate_group(with_passes), custom_line()}, {"intra", "preset", "intra"}},
         x264_like,
         {"presets is bound but no field of the record", "intra is named unbound twice"}},
        {"passes without a bitrate are not written",
         {{rate_group({.qp_name = "qscale", .show_bitrate_passes = true, .disable_bitrate = true})}, {}},
         {"qscale", "bitrate", "bitrate_passes", "extra"},
         {"bitrate is neither bound nor named unbound", "bitrate_passes is neither bound nor named unbound"}},
    };
    for (const auto& c : cases) {
        auto faults = kvtest::field_faults(c.table, c.fields);
        auto expected = c.faults;
        std::sort(faults.begin(), faults.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(faults, expected) << c.label;
    }
}

// ---- every listed panel ----------------------------------------------------------------------------

namespace {

// How far each control moves off what it shows: the next item, or about half the list away.
enum class Moves { OneStep, HalfWay };

enum class Rate { AsItStarts, Quality, Bitrate };

// A choice of the rate group, with the rows of the group it needs.
struct RateChoice {
    const char* label;
    Moves moves;
    Rate rate;
    bool (*offered)(const std::optional<RateGroup>& group);
    void (*choose)(SettingPanel& panel);
    // What the choice writes, where a value is known.
    void (*written)(SettingPanel& panel, const AnySettings& record) = nullptr;
};

bool always(const std::optional<RateGroup>&) { return true; }
bool has_quality(const std::optional<RateGroup>& g) { return g && g->add_qp; }
bool has_custom_quality(const std::optional<RateGroup>& g) { return has_quality(g) && !g->disable_custom_qp; }
bool has_bitrate(const std::optional<RateGroup>& g) { return g && !g->disable_bitrate; }

const RateChoice rate_choices[] = {
    {"the rate as it starts", Moves::OneStep, Rate::AsItStarts, always, [](SettingPanel&) {}},
    {"listed quality, fourth item", Moves::HalfWay, Rate::Quality, has_quality,
     [](SettingPanel& p) {
         if (p.qp_radio) p.qp_radio->click();
         p.combo_widget(p.qp_name)->setCurrentIndex(3);
     }},
    {"custom quality with a fraction", Moves::OneStep, Rate::Quality, has_custom_quality,
     [](SettingPanel& p) {
         if (p.qp_radio) p.qp_radio->click();
         p.combo_widget(p.qp_name)->setCurrentText("Custom");
         p.line_widget("custom_" + p.qp_name)->setText("27.5");
     }},
    {"custom bitrate in one pass", Moves::HalfWay, Rate::Bitrate, has_bitrate,
     [](SettingPanel& p) {
         p.bitrate_radio->click();
         p.combo_widget("bitrate")->setCurrentText("Custom");
         p.line_widget("custom_bitrate")->setText("4500");
         // The passes choice where the panel shows it.
         if (!p.combo_widget("bitrate_passes")->isHidden()) p.combo_widget("bitrate_passes")->setCurrentText("1");
     },
     [](SettingPanel& p, const AnySettings& record) {
         EXPECT_EQ(record->read_field("bitrate"), ordered_json("4500k"));
         if (!p.combo_widget("bitrate_passes")->isHidden()) {
             EXPECT_EQ(record->read_field("bitrate_passes"), ordered_json(1));
         }
     }},
    {"listed bitrate, third item", Moves::OneStep, Rate::Bitrate, has_bitrate,
     [](SettingPanel& p) {
         p.bitrate_radio->click();
         p.combo_widget("bitrate")->setCurrentIndex(2);
     }},
};

std::optional<RateGroup> rate_group_of(const PanelTable& table) {
    for (const auto& b : table.bindings)
        if (b.rate) return b.rate;
    return std::nullopt;
}

const Binding* binding_of(const PanelTable& table, const std::string& widget) {
    for (const auto& b : table.bindings)
        if (b.widget == widget) return &b;
    return nullptr;
}

// A text the field takes, by how the field is written.
std::string typed_text(const Binding* b) {
    switch (b ? b->write : Write::Text) {
        case Write::ColonList: return "lookahead=8::tune=1";  // an empty entry kept between two
        case Write::Trimmed: return "/media/meta data.json";
        default: return "17";
    }
}

bool in_bitrate_mode(const SettingPanel& panel) { return panel.bitrate_radio && panel.bitrate_radio->isChecked(); }

// What the panel's controls show of its record, by control name: the rate
// side not chosen keeps nothing in the record, and is left out.
std::map<std::string, std::string> shown(const SettingPanel& panel) {
    std::map<std::string, std::string> out;
    for (const auto& [name, control] : panel.widgets) {
        if (auto* box = qobject_cast<QComboBox*>(control)) out[name] = box->currentText().toStdString();
        else if (auto* button = qobject_cast<QAbstractButton*>(control)) out[name] = button->isChecked() ? "on" : "off";
        else if (auto* line = qobject_cast<QLineEdit*>(control)) out[name] = line->text().toStdString();
    }
    const bool by_bitrate = in_bitrate_mode(panel);
    if (by_bitrate) {
        out.erase(panel.qp_name);
        out.erase("custom_" + panel.qp_name);
    } else {
        out.erase("bitrate");
        out.erase("custom_bitrate");
    }
    out["(bitrate mode)"] = by_bitrate ? "on" : "off";
    out["(custom options)"] = panel.ffmpeg_extras_widget->text().toStdString();
    return out;
}

class EveryPanel : public kvtest::PanelScene, public ::testing::WithParamInterface<kvtest::ListedPanel> {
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
    static PanelTable table() { return GetParam().panel->table(); }

    void store_in_profile(const AnySettings& record) {
        ASSERT_TRUE(korvane::records::assign_field(profile(), key(), record ? record->dump() : ordered_json()));
    }

    static ordered_json dump(const AnySettings& record) { return record->dump(); }
    // The record without what a panel takes nothing of from the profile when
    // it is built, only when one is applied: the custom options line (which
    // shows the text shared by every panel) and the file selectors.
    static ordered_json dump_but_unbuilt(const AnySettings& record) {
        ordered_json out = record->dump();
        out.erase("extra");
        for (const auto& b : table().bindings)
            if (b.control == korvane::Control::Custom || b.control == korvane::Control::FileSelect) out.erase(b.field);
        return out;
    }

    // Every bound control moved off what it shows, as a user would; a control
    // whose state the record does not keep is never shown, and stays.
    static void change_every_control(SettingPanel& panel, Moves moves) {
        const PanelTable t = table();
        for (const auto& [name, field] : std::vector(panel.opts)) {
            const Binding* b = binding_of(t, name);
            if (b && !b->written) continue;
            QWidget* control = panel.widget(name);
            if (auto* box = qobject_cast<QComboBox*>(control)) {
                const int count = box->count();
                const int step = moves == Moves::OneStep ? 1 : 1 + count / 2;
                if (count > 1) box->setCurrentIndex((std::max(box->currentIndex(), 0) + step) % count);
            } else if (auto* tick = qobject_cast<QCheckBox*>(control)) {
                tick->setChecked(!tick->isChecked());
            } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
                line->setText(QString::fromStdString(typed_text(b)));
            }
        }
        panel.ffmpeg_extras_widget->setText("--extra 1");
    }
};

}  // namespace

TEST_P(EveryPanel, EveryRecordFieldIsBoundOrNamedUnbound) {
    EXPECT_EQ(kvtest::field_faults(table(), kvtest::field_names(*GetParam().type->make())),
              std::vector<std::string>{});
}

TEST_P(EveryPanel, EveryChoiceSurvivesAProfileAndAQueuedVideo) {
    const std::optional<RateGroup> group = rate_group_of(table());
    const ordered_json defaults = dump(GetParam().type->make());
    load_source();
    for (const RateChoice& choice : rate_choices) {
        if (!choice.offered(group)) continue;
        SCOPED_TRACE(choice.label);
        store_in_profile(nullptr);
        korvane::ffmpeg_extra_command().clear();

        SettingPanel* first = build();
        ASSERT_TRUE(first);
        change_every_control(*first, choice.moves);
        if (choice.rate == Rate::Bitrate) {
            ASSERT_TRUE(first->bitrate_radio) << "the table's bitrate row is missing";
        }
        if (choice.rate == Rate::Quality) {
            ASSERT_TRUE(first->widgets.count(group->qp_name)) << "the table's quality row is missing";
            // Beside a bitrate row, the quality side has its radio, and it can be chosen.
            if (has_bitrate(group)) {
                ASSERT_TRUE(first->qp_radio);
                ASSERT_TRUE(first->qp_radio->isEnabled());
            }
        }
        choice.choose(*first);
        const AnySettings chosen = first->gather();
        if (choice.written) choice.written(*first, chosen);
        const auto before = shown(*first);
        first->close();
        EXPECT_EQ(chosen->record_name(), GetParam().type->record_name);
        EXPECT_EQ(chosen->extra, "--extra 1");
        EXPECT_NE(dump(chosen), defaults) << "no control reached the record";
        if (choice.rate != Rate::AsItStarts) {
            const auto bitrate = chosen->read_field("bitrate");
            const auto quality = chosen->read_field(group->qp_name);
            ASSERT_TRUE(quality);
            const bool by_bitrate = choice.rate == Rate::Bitrate;
            EXPECT_EQ(bitrate && bitrate->is_string(), by_bitrate);
            EXPECT_EQ(quality->is_number(), !by_bitrate);
        }

        // A profile made from it: the panel built from it starts there, and applying it changes nothing.
        store_in_profile(chosen);
        korvane::ffmpeg_extra_command().clear();
        SettingPanel* from_profile = build();
        EXPECT_EQ(dump_but_unbuilt(from_profile->gather()), dump_but_unbuilt(chosen)) << "built from the profile";
        EXPECT_EQ(in_bitrate_mode(*from_profile), before.at("(bitrate mode)") == "on") << "built from the profile";
        from_profile->update_profile();
        EXPECT_EQ(dump(from_profile->gather()), dump(chosen)) << "the profile applied";
        EXPECT_EQ(shown(*from_profile), before) << "the profile applied";
        from_profile->close();

        // A queued video with that record, as the queue file keeps it, reopened under a profile without one.
        store_in_profile(nullptr);
        korvane::ffmpeg_extra_command().clear();
        app.korvane.current_video->video_settings.video_encoder_settings = GetParam().type->load(dump(chosen));
        SettingPanel* reloaded = build();
        reloaded->reload();
        EXPECT_FALSE(reloaded->updating_settings);
        EXPECT_EQ(dump(reloaded->gather()), dump(chosen)) << "from the queued video";
        EXPECT_EQ(shown(*reloaded), before) << "from the queued video";
        reloaded->close();
    }
}

TEST_P(EveryPanel, BuildingThePanelRefreshesNothing) {
    load_source("bt2020nc", 10);
    main->reset_counts();
    SettingPanel* panel = build();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(main->refreshes + main->builds, 0);
}

INSTANTIATE_TEST_SUITE_P(All, EveryPanel,
                         ::testing::ValuesIn(kvtest::listed_panels([](const korvane::SettingType&) { return true; })),
                         kvtest::listed_panel_name);

/*
 * Displays one settings record as read-only text and hands it to the current video. The shared
 * state is record_: update_profile() and reload() replace it and then call show_record(), while
 * update_video_encoder_settings() passes it to the video and leaves the view alone.
 */
#include "korvane/widgets/generic_quality_panel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "korvane/base/language.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/main/main_page.h"

namespace korvane {

namespace {

// A string is shown without the quotes dump() would add, and null as nothing: "slow" gives slow,
// 23 gives 23, null gives an empty text.
std::string quality_value_text(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    return v.dump();
}

}  // namespace

GenericQualityPanel::GenericQualityPanel(QWidget* container, MainPage& main, KorvaneApp& app,
                                         std::shared_ptr<const EncoderPlugin> plugin)
    : EncoderPanel(container, main, app), plugin_(std::move(plugin)) {
    if (plugin_)
        if (const SettingType* type = setting_type_for_name(plugin_->name)) profile_name = std::string(type->key);
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    layout->addWidget(heading_);
    layout->addWidget(view_);
    // Comes last, since it reads profile_name and writes to both widgets.
    update_profile();
}

void GenericQualityPanel::update_profile() {
    // Cleared first, so a profile name without a setting type leaves no record behind from an
    // earlier call.
    record_.reset();
    const SettingType* type = find_setting_type(profile_name);
    const Config* config = app.korvane.config.get();
    if (type) {
        const EncoderSettings* stored = nullptr;
        try {
            if (config) stored = config->profile().settings(profile_name);
        } catch (const std::exception&) {
            stored = nullptr;  // no selected profile: the record's defaults
        }
        // Cloned, so the panel's record is separate from the one the profile holds.
        record_ = stored ? AnySettings(stored->clone()) : type->make();
    }
    show_record();
}

void GenericQualityPanel::update_video_encoder_settings() {
    auto& video = app.korvane.current_video;
    // Without a record the video keeps the settings it already has.
    if (!video || !record_) return;
    video->video_settings.video_encoder_settings = record_;
}

void GenericQualityPanel::reload() {
    const auto& video = app.korvane.current_video;
    if (!video) return;
    const AnySettings& stored = video->video_settings.video_encoder_settings;
    // Checked before anything is assigned, so a refused record leaves the panel's record and text
    // as they were.
    if (!stored || !plugin_ || stored->name != plugin_->name)
        throw KorvaneInternalException("The queued settings do not belong to " +
                                       (plugin_ ? plugin_->name : std::string("this panel")));
    record_ = stored;
    show_record();
}

void GenericQualityPanel::setting_change(bool update) {
    if (update) main.page_update();
}

void GenericQualityPanel::show_record() {
    if (!plugin_) {
        heading_->setText(QString::fromStdString(t("No encoder is available")));
        view_->clear();
        return;
    }
    heading_->setText(QString::fromStdString(plugin_->name + " - " + t("settings of the selected profile")));
    std::string text;
    if (record_) {
        // Kept in a named variable because items() only refers to it; on a temporary the loop
        // could read a destroyed object.
        const ordered_json fields = record_->dump();
        for (const auto& [key, value] : fields.items()) text += key + ": " + quality_value_text(value) + "\n";
    }
    view_->setPlainText(QString::fromStdString(text));
}

}  // namespace korvane

#include "korvane/widgets/panels/advanced_panel.h"

#include <QFormLayout>
#include <QLineEdit>

#include "korvane/app/language.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/video_options.h"

namespace korvane {

AdvancedPanel::AdvancedPanel(VideoOptions* container, KorvaneApp& app) : QWidget(container), app_(app) {
    auto* form = new QFormLayout(this);
    video_title = new QLineEdit(this);
    video_track_title = new QLineEdit(this);
    form->addRow(QString::fromStdString(t("Video Title")), video_title);
    form->addRow(QString::fromStdString(t("Video Track Title")), video_track_title);
}

bool AdvancedPanel::update_settings() { return static_cast<bool>(app_.korvane.current_video); }

void AdvancedPanel::reset(const std::optional<VideoSettings>& settings) {
    video_title->setText(settings ? QString::fromStdString(settings->video_title) : QString());
    video_track_title->setText(settings ? QString::fromStdString(settings->video_track_title) : QString());
}

}  // namespace korvane

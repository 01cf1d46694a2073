#include "korvane/encoders/copy/settings_panel.h"

#include <QGridLayout>
#include <QLabel>

#include "korvane/app/language.h"
#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::copy {

PanelTable Copy::table() {
    // A copied track has one command: "Both Passes" is neither shown nor written.
    Binding custom = custom_line("Custom ffmpeg options", true);
    custom.written = false;
    return {
        .bindings = {custom},
        .unbound = {"name", "pix_fmt", "max_muxing_queue_size", "extra_both_passes"},
    };
}

Copy::Copy(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "copy_settings") {
    build_table(table());

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromStdString(t("This will just copy the video track as is.")), this), 0, 0);
    grid->addWidget(
        new QLabel(QString::fromStdString(t("No crop, scale, rotation,flip nor any other filters will be applied.")),
                   this),
        1, 0);
    // Ends above the custom line, so the filler never lies over its caption.
    grid->addWidget(new QWidget(this), 2, 0, 9, 1);
    grid->addLayout(row("custom"), 11, 0, 1, 6);
    setLayout(grid);
    hide();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<Copy>();

}  // namespace korvane::encoders::copy

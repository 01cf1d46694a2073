#include "korvane/encoders/copy/settings_panel.h"

#include <QLabel>
#include <QWidget>

#include "korvane/base/language.h"
#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::copy {

PanelTable Copy::table() {
    // A copied track has one command: "Both Passes" is neither shown nor written.
    Binding custom = custom_line("Custom ffmpeg options", true).at(wide(11));
    custom.written = false;
    return {
        .bindings = {custom},
        .unbound = {"name", "pix_fmt", "max_muxing_queue_size", "extra_both_passes"},
        .stretch_row = -1,
    };
}

Copy::Copy(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "copy_settings") {
    build_table(table());
    auto* what = new QLabel(QString::fromStdString(t("This will just copy the video track as is.")), this);
    auto* no_filters = new QLabel(
        QString::fromStdString(t("No crop, scale, rotation,flip nor any other filters will be applied.")), this);
    lay_out_page({{.place = cell(0, 0), .widget = what},
                  {.place = cell(1, 0), .widget = no_filters},
                  // Ends above the custom line, so the filler never lies over its caption.
                  {.place = cell(2, 0, 9, 1), .widget = new QWidget(this)}});
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<Copy>();

}  // namespace korvane::encoders::copy

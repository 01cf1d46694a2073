#include "korvane/encoders/common/settings_panel_vceencc.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::vceencc {

const std::vector<std::string> presets = {"balanced", "fast", "slow"};

namespace {

const std::vector<std::string> levels = {"Auto", "1.0", "2.0", "2.1", "3.0", "3.1", "4.0",
                                         "4.1",  "5.0", "5.1", "5.2", "6.0", "6.1", "6.2"};

}  // namespace

PanelTable VCEFamily::table(const VCEVariant& v) {
    std::vector<Binding> rows = {
        init_modes(),
        custom_line("Custom VCEEncC options", true),
        combo("preset", "Preset", v.presets,
              {.tooltip = "preset: The slower the preset, the better the compression and quality"}),
    };
    switch (v.second) {
        case VCEVariant::Second::Tier:
            rows.push_back(combo("tier", "Tier", {"main", "high"}, {.tooltip = "Set the encoding tier"}));
            break;
        case VCEVariant::Second::Profile:
            rows.push_back(combo("profile", "Profile", {"Auto", "Baseline", "Main", "High"}));
            break;
        case VCEVariant::Second::BitrateMode:
            rows.push_back(
                combo("bitrate_mode", "Bitrate Mode", {"vbr", "cbr", "cbrhq", "vbrhq", "qvbr"}, {.min_width = 45}));
            break;
    }
    rows.push_back(combo("mv_precision", "Motion vector accuracy", {"q-pel", "half-pel", "full-pel"},
                         {.tooltip = "Q-pel is highest precision"}));
    rows.push_back(init_output_depth());
    rows.push_back(check_box("vbaq", "VBAQ",
                             {.tooltip = v.vbaq_tooltip ? "Variance Based Adaptive Quantization" : ""}));
    rows.push_back(check_box("pre_encode", "Pre Encode"));
    rows.push_back(init_pre_analysis());
    for (auto& b : pa_bindings()) rows.push_back(std::move(b));
    rows.push_back(combo("min_q", "Min Q", number_items(0, 51, "I"), {.write = Write::TextOrUnset, .min_width = 45}));
    rows.push_back(combo("max_q", "Max Q", number_items(0, 51, "I"), {.write = Write::TextOrUnset, .min_width = 45}));
    rows.push_back(combo("ref", "Ref Frames", number_items(0, 16, "Auto"),
                         {.write = Write::TextOrUnset, .min_width = 60, .translate_first_item = true}));
    if (v.b_frames)
        rows.push_back(combo("b_frames", "B Frames", {"Auto", "0", "1", "2"},
                             {.write = Write::TextOrUnset, .min_width = 60}));
    rows.push_back(combo("level", "Level",
                         v.avc_levels ? std::vector<std::string>(levels.begin(), levels.begin() + 11) : levels,
                         {.write = Write::TextOrUnset,
                          .tooltip = "Set the encoding level restriction",
                          .min_width = 60,
                          .translate_first_item = true}));
    rows.push_back(init_decoder());
    rows.push_back(check_box("metrics", "Metrics", {.tooltip = "Calculate PSNR and SSIM and show in the encoder output"}));
    rows.push_back(combo("device", "Device", {},
                         {.write = Write::DeviceNumber, .item_source = device_items("vceencc_devices")}));
    if (v.copy_hdr10) rows.push_back(init_dhdr10_info());

    std::vector<std::string> unbound = {"name", "hdr10plus_metadata", "max_muxing_queue_size", "pix_fmt"};
    if (v.second == VCEVariant::Second::Profile) unbound.push_back("tier");
    else unbound.insert(unbound.end(), {"vbr_target", "b_frames"});
    return {.bindings = std::move(rows), .unbound = std::move(unbound)};
}

VCEFamily::VCEFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key, VCEVariant v)
    : VCEPanel(parent, main_page, application, std::move(key)) {
    updating_settings = false;
    build_table(table(v));
    rate_limits = {"min_q", "max_q"};
    if (v.wide_cqp) combo_widget("cqp")->setFixedWidth(250);
    init_pa_row();

    const char* second = v.second == VCEVariant::Second::Tier      ? "tier"
                         : v.second == VCEVariant::Second::Profile ? "profile"
                                                                   : "bitrate_mode";
    std::vector<std::string> advanced = {"min_q", "max_q", "ref"};
    if (v.b_frames) advanced.push_back("b_frames");
    advanced.insert(advanced.end(), {"level", "decoder", "metrics"});

    auto* grid = new QGridLayout;
    grid->addLayout(row("preset"), 0, 0, 1, 2);
    grid->addLayout(row(second), 1, 0, 1, 2);
    grid->addLayout(row("mv_precision"), 2, 0, 1, 2);
    grid->addLayout(row("output_depth"), 3, 0, 1, 2);
    grid->addLayout(line_of({"vbaq", "pre_encode", "pre_analysis"}), 4, 0, 1, 2);
    grid->addLayout(row("modes"), 0, 2, 4, 4);
    grid->addLayout(advanced_separator(), 5, 0, 1, 6);
    grid->addLayout(line_of(advanced), 6, 0, 1, 6);
    const int r = 7 + v.row_shift;
    grid->addLayout(pa_area, r, 0, 2, 6);
    grid->addLayout(row("device"), r + 2, 0, 1, 2);
    if (v.copy_hdr10) grid->addLayout(row("copy_hdr10"), r + 2, 2, 1, 4);
    grid->setRowStretch(r + 3, 1);
    grid->addLayout(row("custom"), r + 4, 0, 1, 6);
    grid->addWidget(guide_links({{std::string(addresses::vceencc_options_page()), "VCEEncC Options"}}), r + 5, 0, 1, 4,
                    Qt::AlignBottom);
    if (v.warning) grid->addWidget(warning_icon(), r + 5, 4, 1, 1, Qt::AlignRight);
    setLayout(grid);
    hide();
}

}  // namespace korvane::encoders::vceencc

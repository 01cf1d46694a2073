/*
 * Supplies the table rows and the shared behaviour of the hardware encoder panels. The row
 * functions only describe controls; the controls exist once the panel has built its table, and the
 * later steps find them by widget name, so the names here must agree with those in the lookups. A
 * new source or a changed setting leads to the ten-bit rule, while the Pre Analysis box switches
 * the whole group of controls whose names start with "pa_".
 */
#include "korvane/encoders/common/settings_panel_bases.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/resources.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

// Puts one item ahead of a list, so each other item moves up a position: in "1", "2", "3" the "2"
// goes from position 1 to position 2. Both arguments are taken by value, so the caller's list
// stays unchanged.
std::vector<std::string> with_first(std::string first, std::vector<std::string> rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
}

}  // namespace

// ---- ZemrikPanel ----------------------------------------------------------------------------

const std::vector<std::string> ZemrikPanel::bitrates = {
    "200k     (320x240p @ 30fps)",   "300k     (640x360p @ 30fps)",   "1000k   (640x480p @ 30fps)",
    "1750k   (1280x720p @ 30fps)",   "2500k   (1280x720p @ 60fps)",   "4000k   (1920x1080p @ 30fps)",
    "5000k   (1920x1080p @ 60fps)",  "7000k   (2560x1440p @ 30fps)",  "10000k (2560x1440p @ 60fps)",
    "15000k (3840x2160p @ 30fps)", "20000k (3840x2160p @ 60fps)", "Custom"};

// Filled once by calling the lambda on the spot. The values run downwards from 28 to 14 with
// "Custom" behind them, so "20" stands at position 8 and "Custom" at 15.
const std::vector<std::string> ZemrikPanel::cqps = [] {
    std::vector<std::string> out;
    for (int i = 28; i >= 14; --i) out.push_back(std::to_string(i));
    out.push_back("Custom");
    return out;
}();

Binding ZemrikPanel::init_decoder() {
    return combo("decoder", "Decoder", {"Auto", "Hardware", "Software"},
                 {.tooltip = "Hardware: use libavformat + hardware decoder for input\n"
                             "Software: use avcodec + software decoder",
                  .min_width = 80});
}

Binding ZemrikPanel::init_dhdr10_info() {
    return check_box("copy_hdr10", "Copy HDR10+", {.tooltip = "Copy HDR10+ dynamic metadata from input file"});
}

Binding ZemrikPanel::init_modes() { return rate_group({.bitrates = bitrates, .qps = cqps, .qp_name = "cqp"}); }

// Returns a function that reads the configuration when it is called, not now. The field name is
// captured by value because the function outlives this call. Without a configuration, or when the
// field is not an object, the list is empty.
ItemSource ZemrikPanel::device_items(std::string config_field) {
    return [config_field](const SettingPanel& panel) {
        std::vector<std::string> out;
        const auto& config = panel.app.korvane.config;
        if (!config) return out;
        const auto devices = records::read_field(*config, config_field);
        if (!devices || !devices->is_object()) return out;
        for (const auto& [number, device] : devices->items()) {
            std::string name;
            if (device.is_object() && device.contains("name") && device["name"].is_string())
                name = device["name"].get<std::string>();
            // `device_position` later reads the number before the colon, so this form has to stay.
            // A device without a text name is still listed, with nothing after the colon and
            // blank.
            out.push_back(number + ": " + name);
        }
        return out;
    };
}

// The rate limits apply to a bitrate only and are disabled in the other mode. `widget` throws for
// an unknown name, so each name in `rate_limits` needs a control in the panel's table. The
// commands are rebuilt last, when the mode and the enabled states are already in place.
void ZemrikPanel::set_mode(QAbstractButton* button) {
    mode = button->text().toStdString();
    const bool by_bitrate = tarvik::text::iequals_ascii(*mode, "bitrate");
    for (const auto& name : rate_limits) widget(name)->setEnabled(by_bitrate);
    main.build_commands();
}

// Ties the ten-bit box to the source: with more than 8 bits and HDR kept, the box is checked and
// locked. A 10-bit source locks it, and the same source with HDR removal on leaves it free.
// Nothing happens without a video or in a panel that has no such box.
void ZemrikPanel::ten_bit_rule() {
    const auto& video = app.korvane.current_video;
    if (!video || !widgets.count("force_ten_bit")) return;
    QCheckBox* ten_bit = check_widget("force_ten_bit");
    // A stream that is absent or states no numeric depth counts as 8-bit, so it never locks the
    // box.
    int depth = 8;
    if (const auto* stream = video->current_video_stream()) {
        auto it = stream->find("bit_depth");
        if (it != stream->end() && it->is_number()) depth = it->get<int>();
    }
    if (depth > 8 && !main.remove_hdr()) {
        ten_bit->setChecked(true);
        ten_bit->setEnabled(false);
    } else {
        // Only the lock is lifted; a check set by the rule earlier stays until it is changed.
        ten_bit->setEnabled(true);
    }
}

void ZemrikPanel::new_source() {
    if (!app.korvane.current_video) return;
    SettingPanel::new_source();
    // Runs after the base has taken over the new source, so the rule has the last word on the box.
    ten_bit_rule();
}

void ZemrikPanel::setting_change(bool update) {
    if (updating_settings || !app.korvane.current_video) return;
    // The ten-bit rule can check a box, and that change may signal back into this method. With the
    // flag held, the inner call returns at once. The flag also stays held during the page update
    // below.
    UpdatingSettings hold(*this);
    ten_bit_rule();
    if (update) main.page_update();
}

QLabel* ZemrikPanel::warning_icon() {
    auto* icon = new QLabel(this);
    // A failure to find the icon is only logged; the caller still gets a label, just without a
    // picture.
    try {
        icon->setPixmap(QIcon(q(get_icon("rezu-warning", theme()))).pixmap(22, 22));
    } catch (const std::exception& e) {
        tarvik::logging::get_logger("korvane").warning(e.what());
    }
    icon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return icon;
}

// Null when there is no options page, so the caller has to test the result before placing it.
QLabel* ZemrikPanel::options_warning(std::string_view options_page) {
    return options_page.empty() ? nullptr : warning_icon();
}

// The rows are found by prefix and frame letter, in the order i, p, b: the prefix "min_q_" takes
// "min_q_i", "min_q_p" and "min_q_b". They must have been made already, and they move into this
// line, so they cannot be placed again elsewhere.
QHBoxLayout* ZemrikPanel::q_limit(const std::string& caption, const std::string& prefix) {
    auto* out = new QHBoxLayout;
    out->addWidget(new QLabel(q(t(caption)), this));
    for (const char* frame : {"i", "p", "b"}) out->addLayout(row(prefix + frame));
    return out;
}

// ---- QSVEncPanel ----------------------------------------------------------------------------

Binding QSVEncPanel::init_adapt_ref() {
    return check_box("adapt_ref", "Adaptive Reference Frames",
                     {.tooltip = "Adaptively select list of reference frames to improve encoding quality."});
}

Binding QSVEncPanel::init_adapt_ltr() {
    return check_box("adapt_ltr", "Adaptive Long-Term Reference Frames",
                     {.tooltip = "Mark, modify, or remove LTR frames based on encoding parameters and content "
                                 "properties."});
}

Binding QSVEncPanel::init_adapt_cqm() {
    return check_box("adapt_cqm", "Adaptive CQM",
                     {.tooltip = "Adaptively select one of implementation-defined quantization matrices for each "
                                 "frame, to improve subjective visual quality under certain conditions."});
}

// ---- VCEPanel -------------------------------------------------------------------------------

std::vector<Binding> VCEPanel::pa_bindings() {
    // The "pa_" prefix is more than a name: `pa_changed` uses it to choose which controls to show
    // and enable. A row added here also needs an entry in the lists of `init_pa_row` to get a
    // place in that area.
    return {
        combo("pa_sc", "Scene Change", {"none", "low", "medium", "high"},
              {.tooltip = "Scene change detection method"}),
        combo("pa_ss", "Static Scene", {"none", "low", "medium", "high"},
              {.tooltip = "Sensitivity of static scene detection"}),
        combo("pa_activity_type", "Activity Type", {"none", "y", "yuv"}, {.tooltip = "Activity type detection method"}),
        combo("pa_caq_strength", "CAQ Strength", {"low", "medium", "high"}, {.tooltip = "Strength of CAQ"}),
        combo("pa_initqpsc", "SC QP", with_first("Auto", number_items(1, 50)),
              {.write = Write::PositionOrUnset, .tooltip = "Initial qp after scene change", .translate_first_item = true}),
        combo("pa_lookahead", "Lookahead", with_first("Auto", number_items(1, 199)),
              {.write = Write::PositionOrUnset, .tooltip = "Lookahead distance", .translate_first_item = true}),
        text_box("pa_fskip_maxqp", "FSkip Max QP",
                 {.write = Write::WholeOrUnset,
                  .tooltip = "Threshold to insert skip frame on static scene",
                  .whole_numbers = true,
                  .non_negative = true}),
        check_box("pa_ltr", "LTR", {.tooltip = "Enable long-term reference frame"}),
        combo("pa_paq", "PAQ", {"none", "caq"}, {.tooltip = "Perceptual AQ mode"}),
        combo("pa_taq", "TAQ", {"Auto", "0", "1", "2"}, {.write = Write::WholeOrUnset, .tooltip = "Temporal AQ mode"}),
        combo("pa_motion_quality", "Motion Quality", {"none", "auto"}, {.tooltip = "High motion quality boost mode"}),
    };
}

Binding VCEPanel::init_pre_analysis() {
    // The cast is not checked at run time, so this row may stand only in the table of a panel that
    // derives from VCEPanel.
    return check_box("pre_analysis", "Pre Analysis",
                     {.on_change = [](SettingPanel& p) { static_cast<VCEPanel&>(p).pa_changed(); }});
}

Binding VCEPanel::init_output_depth() {
    return combo("output_depth", "Output Depth", {"Auto", "8", "10"},
                 {.write = Write::TextOrUnset, .tooltip = "Output Depth", .translate_first_item = true});
}

// Needs the table built first, because both the rows and the Pre Analysis box are looked up by
// name. The area has no parent until the panel places it in its page.
void VCEPanel::init_pa_row() {
    pa_area = new QVBoxLayout;
    const std::vector<std::vector<std::string>> rows = {
        {"pa_sc", "pa_ss", "pa_activity_type", "pa_caq_strength", "pa_initqpsc", "pa_lookahead"},
        {"pa_fskip_maxqp", "pa_ltr", "pa_paq", "pa_taq", "pa_motion_quality"}};
    // Paired with `rows` by index, so both lists need the same length and order. The first text of
    // a pair is the key under which `pa_changed` finds the caption.
    const std::vector<std::pair<std::string, std::string>> captions = {{"pa_row1", "Pre Analysis"},
                                                                       {"pa_row2", "8-Bit Only"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* caption = new QLabel(q("       " + t(captions[i].second)), this);
        labels[captions[i].first] = caption;
        auto* row = new QHBoxLayout;
        row->addWidget(caption);
        row->addStretch();
        row->addLayout(line_of(rows[i]));
        pa_area->addLayout(row);
    }
    // Applies the box's present state at once, so the group starts hidden when Pre Analysis is
    // off.
    pa_changed();
}

// Goes through all controls by name. "pre_analysis" itself does not start with "pa_", so the box
// that brings the group back is never hidden with it.
void VCEPanel::pa_changed() {
    const bool on = check_widget("pre_analysis")->isChecked();
    for (const auto& [name, control] : widgets) {
        if (!name.starts_with("pa_")) continue;
        control->setEnabled(on);
        control->setVisible(on);
        if (auto it = labels.find(name); it != labels.end()) it->second->setVisible(on);
    }
    // The two row captions belong to no control, so the loop above does not reach them.
    for (const char* caption : {"pa_row1", "pa_row2"})
        if (auto it = labels.find(caption); it != labels.end()) it->second->setVisible(on);
}

// ---- VAAPIPanel -----------------------------------------------------------------------------

Binding VAAPIPanel::init_rc_mode() {
    return combo("rc_mode", "Rate Control Mode", {"auto", "CQP", "CBR", "VBR", "ICQ", "QVBR", "AVBR"},
                 {.tooltip = "Set rate control mode"});
}

Binding VAAPIPanel::init_level() {
    // The level is matched as text: "5.1" is found at position 9, and a null selects "auto". A
    // stored number would be read as a position, so 5 would select "3.1".
    return combo("level", "Level",
                 {"auto", "1", "2", "2.1", "3", "3.1", "4", "4.1", "5", "5.1", "5.2", "6", "6.1", "6.2"},
                 {.write = Write::TextOrUnset, .tooltip = "Set level (general_level_idc)"});
}

Binding VAAPIPanel::init_aud() { return check_box("aud", "AUD", {.tooltip = "Include AUD"}); }

Binding VAAPIPanel::init_async_depth() {
    return combo("async_depth", "Async Depth", number_items(1, 64),
                 {.tooltip = "Maximum processing parallelism. Increase this to improve single channel performance. "
                             "This option doesn't work if driver doesn't implement vaSyncBuffer function.",
                  .width = 40});
}

Binding VAAPIPanel::init_b_depth() {
    return text_box("b_depth", "B Depth",
                    {.tooltip = "Maximum B-frame reference depth (from 1 to INT_MAX) (default 1)",
                     .width = 40,
                     .default_text = "1"});
}

Binding VAAPIPanel::init_idr_interval() {
    return text_box("idr_interval", "IDR Interval",
                    {.tooltip = "Distance between IDR frames (from 0 to INT_MAX) (default 0)",
                     .width = 40,
                     .default_text = "0"});
}

Binding VAAPIPanel::init_low_power() {
    return check_box("low_power", "Low Power Mode", {.tooltip = "Enable low power mode"});
}

Binding VAAPIPanel::init_modes() {
    // The namespace is written out because the panel has a member that is also called
    // `recommended_bitrates`, and the plain name would find that member first.
    return rate_group({.bitrates = korvane::recommended_bitrates, .qps = korvane::recommended_qp, .qp_name = "qp"});
}

Binding VAAPIPanel::init_vaapi_device() {
    return text_box("vaapi_device", "VA-API Device",
                    {.tooltip = "VA-API device to use (default /dev/dri/renderD128)",
                     .width = 200,
                     .default_text = "/dev/dri/renderD128"});
}

}  // namespace korvane

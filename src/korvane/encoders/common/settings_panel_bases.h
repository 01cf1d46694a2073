#pragma once
// The shared bases of the hardware panels: `ZemrikPanel` for the nine NVEncC,
// QSVEncC and VCEEncC panels (the decoder and HDR10+ copy rows, the shared
// rate lists, the rate limits that follow the mode, the 10-bit rule), with
// `QSVEncPanel` and `VCEPanel` on it, and `VAAPIPanel` for the four VA-API
// panels. Their rows are table rows, so a panel lists them in its table.

#include <string>
#include <string_view>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

class QVBoxLayout;

namespace korvane {

class ZemrikPanel : public SettingPanel {
    Q_OBJECT
public:
    using SettingPanel::SettingPanel;

    // The rate lists of all nine panels.
    static const std::vector<std::string> bitrates;
    static const std::vector<std::string> cqps;

    static Binding init_decoder();
    static Binding init_dhdr10_info();
    // The rate group of the nine: "cqp" over the two lists.
    static Binding init_modes();
    // One item per device of the configuration's map ("nvencc_devices" or
    // "vceencc_devices"), in the map's order: the number, ": " and the name.
    static ItemSource device_items(std::string config_field);

    // As every panel's, and the rate limits are enabled only in the bitrate mode.
    void set_mode(QAbstractButton* button) override;
    // Without a loaded video nothing; else the 10-bit rule, where the panel has its checkbox.
    void new_source() override;
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override;

protected:
    // The controls `set_mode` switches with the mode.
    std::vector<std::string> rate_limits;
    // "10-bit" is ticked and locked for a source deeper than 8 bits unless HDR is removed.
    void ten_bit_rule();
    // The theme's warning icon at 22 pixels, without text.
    QLabel* warning_icon();
    // The warning icon that stands beside a tool's options link; none where
    // the build has no address for that link, as the sign alone says nothing.
    QLabel* options_warning(std::string_view options_page);
    // A caption followed by the I, P and B combos of one Q limit (the rows `prefix` and "i", "p" or "b").
    QHBoxLayout* q_limit(const std::string& caption, const std::string& prefix);
};

class QSVEncPanel : public ZemrikPanel {
    Q_OBJECT
public:
    using ZemrikPanel::ZemrikPanel;

    static Binding init_adapt_ref();
    static Binding init_adapt_ltr();
    static Binding init_adapt_cqm();
};

class VCEPanel : public ZemrikPanel {
    Q_OBJECT
public:
    using ZemrikPanel::ZemrikPanel;

    QVBoxLayout* pa_area = nullptr;

    // The eleven pre-analysis rows, for the panel's table (after "Pre Analysis").
    static std::vector<Binding> pa_bindings();
    // The "Pre Analysis" checkbox, whose only handler is `pa_changed`.
    static Binding init_pre_analysis();
    static Binding init_output_depth();
    // Lays the pre-analysis rows into `pa_area` and applies the coupling.
    void init_pa_row();
    // Each "pa_" control, and the two row captions, enabled and shown exactly while "Pre Analysis" is ticked.
    void pa_changed();
};

class VAAPIPanel : public SettingPanel {
    Q_OBJECT
public:
    using SettingPanel::SettingPanel;

    static Binding init_rc_mode();
    static Binding init_level();
    static Binding init_aud();
    static Binding init_async_depth();
    static Binding init_b_depth();
    static Binding init_idr_interval();
    static Binding init_low_power();
    static Binding init_modes();
    static Binding init_vaapi_device();

};

}  // namespace korvane

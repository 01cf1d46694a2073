#pragma once
// `SettingPanel`, the base of every encoder's "Quality" panel. A panel hands
// its table (settings_panel_table.h) to `build_table`; the base makes each
// control with its first value from the selected profile's settings record
// for the encoder, keeps the map from control to record field with which
// `update_profile` and `reload` set the controls again, builds the
// rate-control group and the shared custom options line, lays the page out
// from the places the table gives, and gathers a new settings record before
// every command build.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/encoders/common/settings_panel_table.h"
#include "korvane/models/encoder_settings.h"
#include "korvane/widgets/encoder_panel.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QIntValidator;
class QLabel;
class QLayout;
class QLineEdit;
class QPaintEvent;
class QRadioButton;

namespace korvane {

struct Config;

// The default items of a "Bit Depth" combo: a depth label, a colon, a blank and the pixel format.
extern const std::vector<std::string> pix_fmts;
// The bitrate and QP lists of the VA-API panels.
extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qp;

// The custom encoder options, one text for the whole process: it outlives a
// panel, so the next encoder's line shows what was typed into the last one.
std::string& ffmpeg_extra_command();

// A separator line: a plain widget at most 2 pixels high.
QWidget* get_breaker();

// The text after a pixel-format item's colon, trimmed ("10-bit: yuv420p10le" gives "yuv420p10le").
std::string after_colon(std::string_view item);
// A rate item's leading value: its text before the first "(", then before the first "-", trimmed.
std::string leading_value(std::string_view item);

class SettingPanel : public EncoderPanel {
    Q_OBJECT
public:
    // `profile_name` is the encoder's key in the setting types, such as "x265".
    SettingPanel(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name);
    ~SettingPanel() override;

    const std::string profile_name;

    // Controls by widget name, the captions placed beside them, and the bound
    // controls with their record fields in the order they were made.
    std::map<std::string, QWidget*, std::less<>> widgets;
    std::map<std::string, QLabel*, std::less<>> labels;
    std::vector<std::pair<std::string, std::string>> opts;
    QIntValidator* only_int = nullptr;
    QIntValidator* only_non_negative = nullptr;
    QLineEdit* ffmpeg_extras_widget = nullptr;
    // Held while `setting_change` or `reload` runs, so neither runs inside the other.
    bool updating_settings = false;

    // The rate group (set by `_add_modes`). `mode` is "Bitrate" or the quality
    // mode; only its case-insensitive comparison with "bitrate" counts.
    std::optional<std::string> mode;
    std::vector<std::string> recommended_bitrates;
    std::vector<std::string> recommended_qps;
    std::string qp_name;
    QButtonGroup* mode_group = nullptr;
    QRadioButton* bitrate_radio = nullptr;
    QRadioButton* qp_radio = nullptr;

    // The control of that name (tarvik::KeyError when the panel has none).
    QWidget* widget(std::string_view name) const;
    QComboBox* combo_widget(std::string_view name) const;
    QLineEdit* line_widget(std::string_view name) const;
    QCheckBox* check_widget(std::string_view name) const;
    // The row the table made for a control, "modes" for the rate group and
    // "custom" for the custom options line, for what a panel lays out itself.
    QLayout* row(std::string_view name) const;
    // Rows joined left to right with a stretch between each two.
    QHBoxLayout* line_of(const std::vector<std::string>& names, bool stretch_between = true) const;

    // Each line of the tooltip translated; blank lines dropped.
    static std::string translate_tip(std::string_view tooltip);
    // The position the stored value `opt` selects among `items` for the
    // control `widget_name`; none keeps the first item. A text no item shows
    // raises KorvaneInternalException with `raise_error`, else is logged and gives 0.
    std::optional<int> determine_default(std::string_view widget_name, const ordered_json& opt,
                                         const std::vector<std::string>& items, bool raise_error = false) const;

    // The shared custom options text.
    const std::string& ffmpeg_extras() const { return ffmpeg_extra_command(); }
    void ffmpeg_extra_update();

    // The common rows, as table rows.
    static Binding init_max_mux(std::string tooltip = {});
    static Binding init_pix_fmt(std::vector<std::string> supported_formats = pix_fmts, PanelHook on_change = {});

    void update_profile() override;
    void reload() override;
    // A new record of the panel's type from the controls, stored on the current video.
    void update_video_encoder_settings() override;
    // The record the controls give (what the line above stores).
    AnySettings gather() const;

    // The rate group's (kind, value): ("bitrate", "3000k") or ("qp", a number).
    std::pair<std::string, ordered_json> get_mode_settings() const;
    // A click on a rate radio: the clicked radio's text becomes the mode, then the commands are rebuilt.
    virtual void set_mode(QAbstractButton* button);
    // A change of a rate combo: each custom field is enabled only while its
    // combo shows "Custom", then the commands are rebuilt.
    virtual void mode_update();

protected:
    // Something a panel made itself (a separator, a group of rows), and where it stands.
    struct PageItem {
        Place place;
        QWidget* widget = nullptr;
        QLayout* layout = nullptr;
    };

    // Makes every row of the table, in its order.
    void build_table(const PanelTable& table);
    // The standard page: every placed row of the table (rows sharing a place
    // as one line), the guide links and `extras` in one grid, the table's
    // stretch row, then the panel waits hidden until its encoder is chosen.
    void lay_out_page(std::vector<PageItem> extras = {});
    // After the generic gather, for fields a Part fixes or derives.
    virtual void finish_record(EncoderSettings& record) const { (void)record; }

    // The factories behind the table's rows; each returns its row.
    QHBoxLayout* _add_combo_box(const Binding& b);
    QHBoxLayout* _add_text_box(const Binding& b);
    QHBoxLayout* _add_check_box(const Binding& b);
    QHBoxLayout* _add_file_select(const Binding& b);
    QHBoxLayout* _add_param_line(const Binding& b);
    std::pair<QLabel*, QLineEdit*> captioned_line(const Binding& b);
    QLabel* caption(const Binding& b);
    QHBoxLayout* _add_custom(const Binding& b);
    QGridLayout* _add_modes(const RateGroup& group);

    // A label of guide links (address, English text) in the theme's link
    // colour, joined by " | ", opened in the desktop's browser.
    QLabel* guide_links(const std::vector<std::pair<std::string, std::string>>& links);
    // The "Advanced" separator: a rule, the caption (at 8 points unless
    // `small_caption` is false), a rule.
    QHBoxLayout* advanced_separator(bool small_caption = true);
    // "The chosen value refreshes the page", as every control does by default.
    void refresh(bool build_thumbnail = false);

    // The selected profile's value of a field of this encoder's record.
    ordered_json profile_value(std::string_view field) const;
    const Config& config() const;
    std::string theme() const;

    void paintEvent(QPaintEvent* event) override;
    void release() override;

    const PanelTable& table() const { return table_; }

private:
    struct Bound {
        const Binding* binding;
        QWidget* widget;
    };
    // One control set from a stored value, as `update_profile` or `reload` does it.
    void apply_profile_value(const Bound& b, const ordered_json& value);
    void apply_record_value(const Bound& b, const ordered_json& value);
    // The position of a device list's item for a stored device number, or -1.
    static int device_position(const std::vector<std::string>& items, const ordered_json& value);
    void rate_step(const std::function<ordered_json(std::string_view)>& stored, bool from_profile);
    void select_stored_bitrate(const std::string& stored, bool from_profile);
    void select_stored_quality(const ordered_json& stored);
    ordered_json gathered_value(const Bound& b) const;
    void set_line_text(QLineEdit* field, const ordered_json& value, const Binding& b);
    void remember_row(const std::string& name, QLayout* row);
    const Bound* bound(std::string_view widget_name) const;

    PanelTable table_;
    std::vector<Bound> bound_;  // parallel to `opts`
    std::map<std::string, QLayout*, std::less<>> rows_;
    std::vector<QLayout*> made_rows_;
    QComboBox* passes_combo_ = nullptr;
    bool quality_row_ = true;   // false: the group stays in the bitrate mode
    bool show_passes_ = false;  // the passes choice is shown and written
};

// Holds a panel's `updating_settings` for a scope, also when the scope is left by a failure.
class UpdatingSettings {
public:
    explicit UpdatingSettings(SettingPanel& panel) : panel_(panel), before_(panel.updating_settings) {
        panel.updating_settings = true;
    }
    ~UpdatingSettings() { panel_.updating_settings = before_; }
    UpdatingSettings(const UpdatingSettings&) = delete;
    UpdatingSettings& operator=(const UpdatingSettings&) = delete;

private:
    SettingPanel& panel_;
    bool before_;
};

}  // namespace korvane

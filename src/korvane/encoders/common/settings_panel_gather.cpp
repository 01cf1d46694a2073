// A panel's controls gathered back into its encoder's settings record.

#include "korvane/encoders/common/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <fmt/format.h>

#include "korvane/encoders/common/settings_panel_detail.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/models/exceptions.h"
#include "korvane/widgets/application.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace text = tarvik::text;
using namespace panel_detail;

// Turns one control's state into the value to store. The casts are unchecked and rely on the
// factories binding a combo, a check box or a line edit to match the binding's control.
ordered_json SettingPanel::gathered_value(const Bound& b) const {
    const Write write = b.binding->write;
    switch (b.binding->control) {
        case Control::Combo: {
            const auto* box = static_cast<const QComboBox*>(b.widget);
            const int at = box->currentIndex();
            const std::string item = s(box->currentText());
            switch (write) {
                // Position -1 is an empty selection and 0 the item that stands for "not set"; both
                // give null.
                case Write::TextOrUnset: return at <= 0 ? ordered_json() : ordered_json(item);
                case Write::Position: return at;
                case Write::PositionOrUnset: return at <= 0 ? ordered_json() : ordered_json(at);
                case Write::WholeOrUnset: {
                    // An item such as "4" at position 2 gives 4, while one that is no whole number
                    // gives null, like the first item.
                    if (at <= 0) return {};
                    const auto n = whole_number(item);
                    return n ? ordered_json(*n) : ordered_json();
                }
                case Write::AfterColon: return after_colon(item);
                case Write::AnyOrNumber: {
                    // Here the first item is stored as -1 instead of null, and so is text that is
                    // no number.
                    if (at <= 0) return -1;
                    const auto n = whole_number(item);
                    return n ? ordered_json(*n) : ordered_json(-1);
                }
                case Write::DeviceNumber: {
                    if (at < 0) return 0;
                    // "2: name" is cut to "2" and gives 2. Without a colon the whole item is
                    // parsed, and a failure gives device 0.
                    const auto n = whole_number(item.substr(0, item.find(':')));
                    return n ? *n : 0;
                }
                case Write::SecondItem: return at == 1;
                default: return item;
            }
        }
        case Control::Check:
        case Control::Custom: {
            const bool ticked = static_cast<const QCheckBox*>(b.widget)->isChecked();
            if (write == Write::CheckedAsWhole) return ticked ? 1 : 0;
            return ticked;
        }
        default: {
            const std::string typed = s(static_cast<const QLineEdit*>(b.widget)->text());
            switch (write) {
                case Write::Trimmed: return std::string(text::strip(typed));
                case Write::Whole: return whole_number(typed).value_or(0);
                case Write::WholeOrUnset: {
                    const auto n = whole_number(typed);
                    // A typed 0 counts as unset here, just like text that does not parse; under
                    // `Whole` both are stored as 0.
                    return n && *n != 0 ? ordered_json(*n) : ordered_json();
                }
                case Write::ColonList: return colon_list(typed);
                default: return typed;
            }
        }
    }
}

namespace {

// An unknown field and a value the record rejects both surface as the same internal exception.
void assign(EncoderSettings& record, std::string_view field, const ordered_json& value) {
    try {
        if (!record.assign_field(field, value))
            throw KorvaneInternalException(fmt::format("{} has no field {}", record.record_name(), field));
    } catch (const records::ValidationError& e) {
        throw KorvaneInternalException(e.what());
    }
}

}  // namespace

AnySettings SettingPanel::gather() const {
    const SettingType* type = find_setting_type(profile_name);
    if (!type) throw KorvaneInternalException("No settings are kept under " + profile_name);
    // Starts from a new record, so a field that no row writes keeps what `make` gave it.
    // `finish_record` comes last and sees every value already in place.
    AnySettings record = type->make();
    for (const auto& b : bound_)
        if (b.binding->written) assign(*record, b.binding->field, gathered_value(b));
    if (mode) {
        const auto [kind, value] = get_mode_settings();
        // Bitrate and quantizer exclude each other: the active one is assigned and the other is
        // nulled, but only if the record has that field, since `assign` throws on an unknown one.
        const bool has_bitrate = record->read_field("bitrate").has_value();
        if (kind == "bitrate") {
            assign(*record, "bitrate", value);
            if (record->read_field(qp_name)) assign(*record, qp_name, nullptr);
        } else {
            assign(*record, qp_name, value);
            if (has_bitrate) assign(*record, "bitrate", nullptr);
        }
        // A choice that is not a number is stored as 2 passes.
        if (show_passes_ && passes_combo_)
            assign(*record, "bitrate_passes", whole_number(s(passes_combo_->currentText())).value_or(2));
    }
    assign(*record, "extra", ffmpeg_extras());
    finish_record(*record);
    return record;
}

void SettingPanel::update_video_encoder_settings() {
    const auto video = app.korvane.current_video;
    if (!video) return;
    // `gather` finishes before the assignment, so if it throws, the video keeps its previous
    // settings.
    video->video_settings.video_encoder_settings = gather();
}

}  // namespace korvane

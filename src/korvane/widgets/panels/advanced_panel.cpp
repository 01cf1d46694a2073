/*
 * Shows the advanced video options as a grid of controls and carries their values both ways. Edits
 * go through page_update() to the main widget; update_settings() writes the controls into the
 * current video, and get_settings() collects them into a fresh options record. In the other
 * direction reset() fills the controls from a video's stored settings or from the profile, and
 * new_source() adds the colours of a newly loaded video. The free functions at the top turn texts
 * into values and back, and both directions must agree on them, as the combo texts themselves are
 * what is stored.
 */
#include "korvane/widgets/panels/advanced_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/config.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/height_scroll.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

// A row is a method and a column a strength. The rows start at method 1, because position 0 of the
// method combo stands for no filter. reset() finds a stored filter by comparing it with these
// texts whole, so a changed text is no longer recognised in settings saved with the old one.
constexpr std::array<std::array<std::string_view, 3>, 4> denoise_table = {{
    {"nlmeans=s=1.0:p=3:r=9", "nlmeans=s=1.0:p=7:r=15", "nlmeans=s=10.0:p=13:r=25"},
    {"atadenoise=0a=0.01:0b=0.02:1a=0.01:1b=0.02:2a=0.01:2b=0.02:s=9",
     "atadenoise=0a=0.02:0b=0.04:1a=0.02:1b=0.04:2a=0.02:2b=0.04:s=9",
     "atadenoise=0a=0.04:0b=0.12:1a=0.04:1b=0.12:2a=0.04:2b=0.12:s=9"},
    {"hqdn3d=luma_spatial=2:chroma_spatial=1.5:luma_tmp=3:chroma_tmp=2.25",
     "hqdn3d=luma_spatial=4:chroma_spatial=3:luma_tmp=6:chroma_tmp=4.5",
     "hqdn3d=luma_spatial=10:chroma_spatial=7.5:luma_tmp=15:chroma_tmp=11.25"},
    {"vaguedenoiser=threshold=1:method=soft:nsteps=5", "vaguedenoiser=threshold=3:method=soft:nsteps=5",
     "vaguedenoiser=threshold=6:method=soft:nsteps=5"},
}};

// A blank that does not break: the mark stays on its caption's line.
constexpr const char* mark = "\u00A0ʘ";

// Selects the item with that text; a text the combo does not hold leaves it as it is.
void select_text(QComboBox* combo, std::string_view text) {
    const int at = combo->findText(q(text));
    if (at >= 0) combo->setCurrentIndex(at);
}

// For positions that come from a stored profile: one outside the combo's range, such as 9 among
// five items or a negative one, selects the first item.
void select_position(QComboBox* combo, int position) {
    combo->setCurrentIndex(position >= 0 && position < combo->count() ? position : 0);
}

// An empty text counts as unset, just like a missing one.
bool has_text(const std::optional<std::string>& value) { return value && !value->empty(); }

// The first item is the placeholder for "no choice", and a combo without a selection reports -1;
// both give no value.
std::optional<std::string> first_is_none(const QComboBox* combo) {
    if (combo->currentIndex() <= 0) return std::nullopt;
    return combo->currentText().toStdString();
}

// Reads the whole text as an int or gives nothing: "12" is 12, while "12k", an empty text, a lone
// "+" and a number too large for int are refused. std::from_chars takes no leading plus sign, so
// one is stepped over first and "+12" reads as 12.
std::optional<int> whole(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || begin == text.data() + text.size())
        return std::nullopt;
    return value;
}

QComboBox* combo_of(QWidget* parent, const std::vector<std::string>& items) {
    auto* combo = new Combo(parent);
    for (const auto& item : items) combo->addItem(q(item));
    return combo;
}

// Only the optional first item is translated. The names stay as they are, since the selected text
// is stored as the setting and looked up again by select_text().
template <std::size_t N>
std::vector<std::string> items_of(const std::array<std::string_view, N>& names, const char* first = nullptr) {
    std::vector<std::string> out;
    if (first) out.push_back(t(first));
    for (std::string_view name : names) out.emplace_back(name);
    return out;
}

}  // namespace

// ---- module tables and helpers ------------------------------------------------------------

const std::vector<VideoSpeed>& video_speeds() {
    // The factor is the inverse of the speed, so "2x" carries 0.5 and "1/4" carries 4. The table
    // is built at the first call and its labels keep the language of that moment. The video speed
    // combo is filled in this order, and its position is used as an index into this table.
    static const std::vector<VideoSpeed> speeds = {
        {t("Same as Source"), 1}, {"1/100", 100}, {"1/10", 10}, {"1/4", 4},     {"1/2", 2},
        {"2x", 0.5},              {"4x", 0.25},   {"10x", 0.1}, {"100x", 0.01},
    };
    return speeds;
}

// Method 2 with strength 0 is row 1, column 0: the weakest atadenoise text. Method 0 and positions
// beyond the tables give an empty view instead of reading outside them.
std::string_view denoise_preset(std::size_t method, std::size_t strength) {
    if (method == 0 || method > denoise_table.size() || strength >= denoise_strengths.size()) return {};
    return denoise_table[method - 1][strength];
}

const std::vector<std::string>& deblock_sizes() {
    static const std::vector<std::string> sizes = [] {
        std::vector<std::string> out{"4"};
        // Gives 4, then 8 to 128 in steps of 8, then 256 and 512: 19 sizes in all. A stored size
        // outside this list cannot be selected.
        for (int size = 8; size <= 128; size += 8) out.push_back(std::to_string(size));
        out.push_back("256");
        out.push_back("512");
        return out;
    }();
    return sizes;
}

// Turns the placeholder texts into no value. Each is compared in English and in the current
// language, without regard to ASCII case, because a combo may show the translated word while a
// stored text holds the English one.
std::optional<std::string> non(std::string_view text) {
    const std::string lower = tarvik::text::lower_ascii(text);
    for (const char* empty : {"none", "Unspecified", "Same as Source"})
        if (lower == tarvik::text::lower_ascii(empty) || lower == tarvik::text::lower_ascii(t(empty)))
            return std::nullopt;
    return std::string(text);
}

// The factor has to equal a table entry exactly; one that is not listed, such as 0.3, gives an
// empty label, which callers take as "leave the combo alone".
std::string get_key(const std::vector<VideoSpeed>& speeds, const Number& value) {
    for (const auto& speed : speeds)
        if (speed.factor == value) return speed.label;
    return {};
}

// Brings a typed number into one stored form, whatever the system's locale: " +1.50 " becomes
// "1.5" and "2" becomes "2.0". Blank text, trailing characters, "inf", "nan" and values beyond the
// range of double give nothing.
std::optional<std::string> decimal_form(std::string_view text) {
    std::string plain(tarvik::text::strip(text));
    if (!plain.empty() && plain.front() == '+') plain.erase(0, 1);
    if (plain.empty() || plain.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    char buffer[64];
    // Without a precision std::to_chars writes the shortest text that reads back as the same
    // double, which fits the buffer with room to spare.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, written.ptr);
    // A whole number gets ".0" added, but not one in exponent form: "1e+30" is left alone, since
    // "1e+30.0" would not be a number.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// A rate of "24000/1001" is shown with its value, about 23.976, while "25/1" is shortened to 25.
// The rate is called constant when it equals the average rate as text, so no rounding takes part
// in the comparison.
std::string frame_rate_text(const std::string& rate, const std::string& average_rate) {
    const std::string kind = rate == average_rate ? t("Constant") : t("Variable");
    const auto slash = rate.find('/');
    if (slash == std::string::npos) return rate + "     ( " + kind + " )";
    const auto numerator = whole(rate.substr(0, slash));
    const auto denominator = whole(rate.substr(slash + 1));
    // A fraction with an unreadable part or a zero denominator is shown as it came, which also
    // keeps the division below from dividing by zero.
    if (!numerator || !denominator || *denominator == 0) return rate + "      ( " + kind + " )";
    if (*denominator == 1) return std::to_string(*numerator) + "     ( " + kind + " )";
    return rate + "   [ ~" + fmt::format("{:.3f}", static_cast<double>(*numerator) / *denominator) + " ]      ( " +
           kind + " )";
}

// ---- the panel ----------------------------------------------------------------------------

AdvancedPanel::AdvancedPanel(VideoOptions* container, QWidget* parent, KorvaneApp& app)
    : QWidget(parent), main(container->main), app_(app) {
    // One validator serves both the maxrate and the bufsize field. It belongs to the panel, as
    // setValidator() does not take ownership.
    vbv_validator_ = new QIntValidator(this);
    // The rows scroll; the legend's row below them stays in sight.
    rows_area_ = new HeightScroll(this, shortest_rows, "advanced_rows");
    rows_ = new QWidget(rows_area_->viewport());

    incoming_fps = new QLineEdit(rows_);
    incoming_fps->setFixedWidth(150);
    // The field starts disabled to match its box, which is ticked two lines below. The toggled
    // handler is not connected yet, so the two have to be set to agree by hand; the output rate
    // does the same.
    incoming_fps->setDisabled(true);
    incoming_same_as_source = new QCheckBox(q(t("Same as Source")), rows_);
    incoming_same_as_source->setChecked(true);
    source_frame_rate = new QLabel(rows_);
    outgoing_fps = new QLineEdit(rows_);
    outgoing_fps->setFixedWidth(150);
    outgoing_fps->setDisabled(true);
    outgoing_same_as_source = new QCheckBox(q(t("Same as Source")), rows_);
    outgoing_same_as_source->setChecked(true);
    vsync = combo_of(rows_, items_of(vsync_modes, "Unspecified"));

    std::vector<std::string> speeds;
    for (const auto& speed : video_speeds()) speeds.push_back(speed.label);
    video_speed = combo_of(rows_, speeds);
    tone_map = combo_of(rows_, items_of(tone_map_items));
    // Chosen by position, so a change in the order of tone_map_items also changes this initial
    // choice.
    tone_map->setCurrentIndex(5);

    auto* decimal = new QDoubleValidator(this);
    // The C locale makes the point the decimal sign, which is what decimal_form() reads. With a
    // system locale that uses a comma, "1,5" would pass the field and then be refused as a value.
    decimal->setLocale(QLocale::c());
    brightness = new QLineEdit(rows_);
    brightness->setToolTip("Default is: 0");
    contrast = new QLineEdit(rows_);
    contrast->setToolTip("Default is: 1");
    saturation = new QLineEdit(rows_);
    saturation->setToolTip("Default is: 1");
    for (QLineEdit* field : {brightness, contrast, saturation}) field->setValidator(decimal);

    denoise_type = combo_of(rows_, items_of(denoise_methods));
    denoise_strength = combo_of(rows_, items_of(denoise_strengths));
    deblock = combo_of(rows_, items_of(deblock_strengths));
    deblock_size = combo_of(rows_, deblock_sizes());
    // Selected by text, so the choice survives a change in the list of sizes as long as 16 stays
    // in it.
    select_text(deblock_size, "16");

    color_primaries = combo_of(rows_, items_of(ffmpeg_valid_color_primaries, "Unspecified"));
    color_transfer = combo_of(rows_, items_of(ffmpeg_valid_color_transfers, "Unspecified"));
    color_space = combo_of(rows_, items_of(ffmpeg_valid_color_space, "Unspecified"));

    maxrate = new QLineEdit(rows_);
    bufsize = new QLineEdit(rows_);
    for (QLineEdit* field : {maxrate, bufsize}) field->setValidator(vbv_validator_);

    video_title = new QLineEdit(this);
    video_title->setPlaceholderText(q(t("Video Title")));
    video_track_title = new QLineEdit(this);
    video_track_title->setPlaceholderText(q(t("Video Track Title") + mark));

    // The layout places the controls made above, so all of them must exist by now.
    build_layout();

    // The signals are connected last, so that filling the combos and setting the first values
    // above does not ask the main widget for updates while the panel is half built.
    auto refresh = [this](bool thumbnail) {
        return [this, thumbnail] { guarded("page_update", [this, thumbnail] { page_update(thumbnail); }); };
    };
    for (QComboBox* combo : {vsync, video_speed, tone_map, denoise_type, denoise_strength, deblock, deblock_size,
                             color_primaries, color_transfer, color_space})
        connect(combo, &QComboBox::currentIndexChanged, this, refresh(false));
    for (QLineEdit* field : {incoming_fps, outgoing_fps, maxrate, bufsize, video_title, video_track_title})
        connect(field, &QLineEdit::textChanged, this, refresh(false));
    // The equalizer fields are the ones that pass true here and so ask for a new thumbnail; the
    // other fields and the combos pass false.
    for (QLineEdit* field : {brightness, contrast, saturation})
        connect(field, &QLineEdit::textChanged, this, refresh(true));
    // Each box is tied to its own rate field. The field is captured by value, as the loop's pair
    // is gone when the signal arrives.
    for (const auto& pair : {std::pair{incoming_same_as_source, incoming_fps},
                             std::pair{outgoing_same_as_source, outgoing_fps}})
        connect(pair.first, &QCheckBox::toggled, this, [this, field = pair.second](bool ticked) {
            guarded("same_as_source", [this, field, ticked] {
                // The field is switched before the update, so whatever the update reads finds the
                // box and its field in agreement.
                field->setDisabled(ticked);
                page_update();
            });
        });
}

void AdvancedPanel::build_layout() {
    // The config may be absent at this point, so the theme is read only after checking for it.
    const bool rezu = app_.korvane.config && app_.korvane.config->theme == "rezu";
    auto* grid = new QGridLayout(rows_);
    // Captions wrap where a language's words do not fit the row, and a row's
    // title grows for a word longer than its 100 pixels.
    auto row_label = [&](const std::string& text) {
        auto* label = new AtLeast<QLabel>(100, Least::Width, q(text), rows_);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setWordWrap(true);
        if (rezu) label->setStyleSheet("color: #b5b5b5");
        return label;
    };
    // A caption keeps a gap before its control, also where its longest word
    // fills its column.
    const int gap = grid->horizontalSpacing();
    auto label = [&](const std::string& text, QWidget* parent) {
        auto* caption = new WrappingLabel(q(text), parent);
        caption->setContentsMargins(0, 0, gap, 0);
        return caption;
    };
    // Puts two widgets side by side in one grid cell. The stretch at the end keeps them together
    // on the left when the column grows. The box has no parent until grid->addLayout() takes it
    // over.
    auto with = [&](QWidget* first, QWidget* second) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(first);
        box->addWidget(second);
        box->addStretch();
        return box;
    };
    int row = 0;
    // Draws a thin line across all seven columns and moves on to the next row itself, so a caller
    // advances the row before it but not after it.
    auto separator = [&] {
        auto* line = new QWidget(rows_);
        line->setFixedHeight(1);
        line->setStyleSheet("background-color: #ddd");
        grid->addWidget(line, row++, 0, 1, 7);
    };

    grid->addWidget(row_label(t("Frame Rate")), row, 0);
    grid->addWidget(label(t("Override Source FPS"), rows_), row, 1);
    grid->addLayout(with(incoming_fps, incoming_same_as_source), row, 2);
    // Spans columns 3 to 6, since the text with the fraction, its value and the kind of rate is
    // long.
    grid->addWidget(source_frame_rate, row, 3, 1, 4);
    ++row;
    grid->addWidget(label(t("Output FPS") + mark, rows_), row, 1);
    grid->addLayout(with(outgoing_fps, outgoing_same_as_source), row, 2);
    grid->addWidget(label(t("vsync"), rows_), row, 3);
    grid->addWidget(vsync, row, 4);
    ++row;
    separator();

    grid->addWidget(label(t("Video Speed") + mark, rows_), row, 1);
    grid->addWidget(video_speed, row, 2);
    grid->addWidget(label(t("Warning: Audio will not be modified"), rows_), row, 3, 1, 2);
    grid->addWidget(label(t("HDR -> SDR Tone Map"), rows_), row, 5);
    grid->addWidget(tone_map, row, 6);
    ++row;
    separator();

    grid->addWidget(row_label(t("Equalizer") + mark), row, 0);
    grid->addWidget(label(t("Brightness"), rows_), row, 1);
    grid->addWidget(brightness, row, 2);
    grid->addWidget(label(t("Contrast"), rows_), row, 3);
    grid->addWidget(contrast, row, 4);
    grid->addWidget(label(t("Saturation"), rows_), row, 5);
    grid->addWidget(saturation, row, 6);
    ++row;
    separator();

    grid->addWidget(row_label(t("Denoise") + mark), row, 0);
    grid->addWidget(label(t("Method"), rows_), row, 1);
    grid->addWidget(denoise_type, row, 2);
    grid->addWidget(label(t("Strength"), rows_), row, 3);
    grid->addWidget(denoise_strength, row, 4);
    ++row;
    separator();

    grid->addWidget(row_label(t("Deblock") + mark), row, 0);
    grid->addWidget(label(t("Strength"), rows_), row, 1);
    grid->addWidget(deblock, row, 2);
    grid->addWidget(label(t("Block Size"), rows_), row, 3);
    grid->addWidget(deblock_size, row, 4);
    ++row;
    separator();

    grid->addWidget(row_label(t("Color Formats")), row, 0);
    grid->addWidget(label(t("Color Primaries"), rows_), row, 1);
    grid->addWidget(color_primaries, row, 2);
    grid->addWidget(label(t("Color Transfer"), rows_), row, 3);
    grid->addWidget(color_transfer, row, 4);
    grid->addWidget(label(t("Color Space"), rows_), row, 5);
    grid->addWidget(color_space, row, 6);
    ++row;
    separator();

    grid->addWidget(row_label(t("Video Buffering") + "\n" + t("Verifier") + " (VBV)"), row, 0);
    grid->addWidget(label(t("Maxrate") + " (kbps)", rows_), row, 1);
    grid->addWidget(maxrate, row, 2);
    grid->addWidget(label(t("Bufsize") + " (kbps)", rows_), row, 3);
    grid->addWidget(bufsize, row, 4);
    grid->addWidget(label(t("Both must have values to be enabled"), rows_), row, 5, 1, 2);
    ++row;
    separator();

    // The row after the last separator is empty and takes the spare height, so the filled rows
    // keep together at the top.
    grid->setRowStretch(row, 1);
    // Column 0 is left out, as the row titles bring their own least width.
    for (int column = 1; column <= 6; ++column) grid->setColumnMinimumWidth(column, 155);
    rows_area_->hold(rows_);

    // The bottom row, below the rows' scroll area: the legend stays in sight.
    // Its captions do not wrap: a row whose height follows its width would
    // make the tab's page take the rows' whole height again, and scroll.
    // Its own spacing: the page's, which it would take, is none.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(gap);
    const QMargins margins = grid->contentsMargins();
    bottom->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
    auto* legend = new QLabel(q(std::string("ʘ\u00A0") + t("Not supported by zemrik's hardware encoders")), this);
    if (rezu) legend->setStyleSheet("color: #b5b5b5");
    // Spare width is shared 2 to 1 to 1 between the legend and the two title fields.
    bottom->addWidget(legend, 2);
    bottom->addWidget(new QLabel(q(t("Video Title")), this));
    bottom->addWidget(video_title, 1);
    bottom->addWidget(new QLabel(q(t("Video Track Title") + mark), this));
    bottom->addWidget(video_track_title, 1);
    for (QLineEdit* field : {video_title, video_track_title}) field->setMinimumWidth(155);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The rows get all the spare height; the bottom row keeps to the height it needs.
    page->addWidget(rows_area_, 1);
    page->addLayout(bottom);
}

void AdvancedPanel::page_update(bool build_thumbnail) { main.page_update(build_thumbnail); }

// Needs the config to be present; callers use it when they fill the controls from the profile.
const AdvancedOptions& AdvancedPanel::profile_options() const { return app_.korvane.config->profile().advanced_options; }

// A blank field quietly means no value. A text that is no number, such as the lone "-" the
// validator lets through while typing, also gives none but is logged under the given name.
std::optional<std::string> AdvancedPanel::equalizer_value(const QLineEdit* field, const char* name) const {
    const std::string text = trimmed(field);
    if (text.empty()) return std::nullopt;
    auto value = decimal_form(text);
    if (!value) log().warning(fmt::format("Invalid {} value", name));
    return value;
}

// The two caps count only as a pair: a maxrate of 5000 with a blank bufsize gives neither.
std::pair<std::optional<int>, std::optional<int>> AdvancedPanel::vbv() const {
    const std::string max = trimmed(maxrate);
    const std::string buf = trimmed(bufsize);
    if (max.empty() || buf.empty()) return {};
    const auto max_value = whole(max);
    const auto buf_value = whole(buf);
    // A lone sign is partial input: no cap until both are numbers.
    if (!max_value || !buf_value) return {};
    return {max_value, buf_value};
}

// The stored value is the filter text itself and not the two positions. A combo without a
// selection reports -1, which is raised to 0 before the cast, because as an unsigned index it
// would become huge.
std::optional<std::string> AdvancedPanel::denoise_text() const {
    if (denoise_type->currentIndex() <= 0) return std::nullopt;
    return std::string(denoise_preset(static_cast<std::size_t>(denoise_type->currentIndex()),
                                      static_cast<std::size_t>(std::max(0, denoise_strength->currentIndex()))));
}

void AdvancedPanel::update_settings() {
    const auto& video = app_.korvane.current_video;
    // Does nothing without a loaded video, nor when it is entered again while a call is still
    // running.
    if (updating || !video) return;
    updating = true;
    // Clears the flag on every way out, also when an exception is thrown; a flag left set would
    // turn all later calls into no-ops.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating};
    VideoSettings& settings = video->video_settings;

    const auto& speeds = video_speeds();
    // A missing selection (-1) falls back to the first entry, "Same as Source" with factor 1.
    settings.video_speed = speeds[static_cast<std::size_t>(std::max(0, video_speed->currentIndex()))].factor;
    settings.deblock = non(deblock->currentText().toStdString());
    // A text that is no whole number leaves the stored size unchanged.
    if (const auto size = whole(deblock_size->currentText().toStdString())) settings.deblock_size = *size;
    settings.tone_map = tone_map->currentText().toStdString();
    settings.vsync = non(vsync->currentText().toStdString());

    if (auto value = equalizer_value(brightness, "brightness")) settings.brightness = std::move(value);
    if (auto value = equalizer_value(saturation, "saturation")) settings.saturation = std::move(value);
    if (auto value = equalizer_value(contrast, "contrast")) settings.contrast = std::move(value);

    if (!incoming_same_as_source->isChecked()) settings.source_fps = incoming_fps->text().toStdString();
    if (!outgoing_same_as_source->isChecked()) settings.output_fps = outgoing_fps->text().toStdString();

    settings.denoise = denoise_text();
    settings.color_primaries = first_is_none(color_primaries);
    settings.color_transfer = first_is_none(color_transfer);
    settings.color_space = first_is_none(color_space);
    // Both caps are assigned together, so clearing one of the two fields removes both from the
    // video.
    std::tie(settings.maxrate, settings.bufsize) = vbv();
}

// Starts from a default record, so whatever the controls leave unset keeps its default. It reads
// the controls alone and works without a loaded video.
AdvancedOptions AdvancedPanel::get_settings() const {
    AdvancedOptions options;
    const auto& speeds = video_speeds();
    options.video_speed = speeds[static_cast<std::size_t>(std::max(0, video_speed->currentIndex()))].factor;
    options.deblock = non(deblock->currentText().toStdString());
    if (const auto size = whole(deblock_size->currentText().toStdString())) options.deblock_size = *size;
    options.tone_map = tone_map->currentText().toStdString();
    options.vsync = non(vsync->currentText().toStdString());
    options.brightness = equalizer_value(brightness, "brightness");
    options.saturation = equalizer_value(saturation, "saturation");
    options.contrast = equalizer_value(contrast, "contrast");
    std::tie(options.maxrate, options.bufsize) = vbv();
    // A ticked "Same as Source" leaves the rate unset, which show_rate() later turns back into a
    // ticked box.
    if (!incoming_same_as_source->isChecked()) options.source_fps = incoming_fps->text().toStdString();
    if (!outgoing_same_as_source->isChecked()) options.output_fps = outgoing_fps->text().toStdString();
    options.color_primaries = first_is_none(color_primaries);
    options.color_transfer = first_is_none(color_transfer);
    options.color_space = first_is_none(color_space);
    options.denoise = denoise_text();
    // The positions are stored beside the filter text because reset() restores a profile's denoise
    // choice by position, whereas a video's is found through its text.
    options.denoise_type_index = std::max(0, denoise_type->currentIndex());
    options.denoise_strength_index = std::max(0, denoise_strength->currentIndex());
    return options;
}

// Sets the three colour combos, and is also called without a video. When HDR is removed the
// primaries become bt709 and the other two go back to "Unspecified", whatever the profile or the
// source says.
void AdvancedPanel::hdr_settings() {
    const auto& video = app_.korvane.current_video;
    if (main.remove_hdr()) {
        select_text(color_primaries, "bt709");
        // The video is written directly as well, because a combo that already stands at the wanted
        // item emits no change signal.
        if (video) {
            video->video_settings.color_primaries = "bt709";
            video->video_settings.color_transfer.reset();
            video->video_settings.color_space.reset();
        }
        color_transfer->setCurrentIndex(0);
        color_space->setCurrentIndex(0);
        return;
    }
    const AdvancedOptions& profile = profile_options();
    // The profile's choice comes first, then the source's own value, then "Unspecified". With no
    // profile choice and a source of bt709, bt709 is selected.
    auto choose = [&](QComboBox* combo, const std::optional<std::string>& chosen, const std::string& source) {
        if (has_text(chosen)) select_text(combo, *chosen);
        else if (video && !source.empty()) select_text(combo, source);
        else combo->setCurrentIndex(0);
    };
    choose(color_space, profile.color_space, video ? video->color_space() : std::string());
    choose(color_transfer, profile.color_transfer, video ? video->color_transfer() : std::string());
    choose(color_primaries, profile.color_primaries, video ? video->color_primaries() : std::string());
}

// Unset or empty means the source's rate: box ticked, field disabled and cleared. A rate of "24"
// unticks the box and shows 24 in the enabled field. The field is switched here as well as in the
// toggled handler, since a box already in the wanted state emits nothing.
void AdvancedPanel::show_rate(QLineEdit* field, QCheckBox* same, const std::optional<std::string>& rate) {
    if (!has_text(rate)) {
        same->setChecked(true);
        field->setDisabled(true);
        field->clear();
    } else {
        same->setChecked(false);
        field->setEnabled(true);
        field->setText(q(*rate));
    }
}

// With settings it shows what a video has stored; without them it shows the profile's defaults.
// The order matters little to the single controls, but the rate label comes last in both cases.
void AdvancedPanel::reset(const std::optional<VideoSettings>& settings) {
    if (settings) {
        const VideoSettings& s = *settings;
        const std::string speed = get_key(video_speeds(), s.video_speed);
        // A speed that is not in the table leaves the combo where it is.
        if (!speed.empty()) select_text(video_speed, speed);
        brightness->setText(q(s.brightness.value_or("")));
        saturation->setText(q(s.saturation.value_or("")));
        contrast->setText(q(s.contrast.value_or("")));
        select_text(deblock, has_text(s.deblock) ? *s.deblock : "none");
        select_text(deblock_size, std::to_string(s.deblock_size));
        select_text(tone_map, s.tone_map);
        show_rate(incoming_fps, incoming_same_as_source, s.source_fps);
        show_rate(outgoing_fps, outgoing_same_as_source, s.output_fps);
        // Only the filter text is stored, so the positions are searched for. The second hqdn3d
        // text, for example, gives method 3 and strength 1. A text that matches no preset leaves
        // the method at its first item, and the strength is then not touched.
        denoise_type->setCurrentIndex(0);
        if (has_text(s.denoise))
            for (std::size_t method = 1; method < denoise_methods.size(); ++method)
                for (std::size_t strength = 0; strength < denoise_strengths.size(); ++strength)
                    if (denoise_preset(method, strength) == *s.denoise) {
                        denoise_type->setCurrentIndex(static_cast<int>(method));
                        denoise_strength->setCurrentIndex(static_cast<int>(strength));
                    }
        if (has_text(s.vsync)) select_text(vsync, *s.vsync);
        else vsync->setCurrentIndex(0);
        // Without a maxrate both fields are emptied, even if a bufsize is stored, as one alone has
        // no effect.
        if (s.maxrate) {
            maxrate->setText(q(std::to_string(*s.maxrate)));
            bufsize->setText(s.bufsize ? q(std::to_string(*s.bufsize)) : QString());
        } else {
            maxrate->clear();
            bufsize->clear();
        }
        // A missing colour has to select "Unspecified" explicitly, or the choice of the video
        // shown before would remain.
        auto colour = [](QComboBox* combo, const std::optional<std::string>& name) {
            if (has_text(name)) select_text(combo, *name);
            else combo->setCurrentIndex(0);
        };
        colour(color_space, s.color_space);
        colour(color_transfer, s.color_transfer);
        colour(color_primaries, s.color_primaries);
        video_title->setText(q(s.video_title));
        video_track_title->setText(q(s.video_track_title));
    } else {
        const AdvancedOptions& p = profile_options();
        const auto& speeds = video_speeds();
        // Position 0, "Same as Source", stands when the profile's factor matches no entry.
        int speed = 0;
        for (std::size_t i = 0; i < speeds.size(); ++i)
            if (speeds[i].factor == p.video_speed) speed = static_cast<int>(i);
        video_speed->setCurrentIndex(speed);
        select_text(deblock, has_text(p.deblock) ? *p.deblock : "none");
        select_text(deblock_size, std::to_string(p.deblock_size));
        select_text(tone_map, p.tone_map.empty() ? "none" : p.tone_map);
        show_rate(incoming_fps, incoming_same_as_source, p.source_fps);
        show_rate(outgoing_fps, outgoing_same_as_source, p.output_fps);
        // A position outside the list falls back to the first item, so a profile stored with a
        // longer list still loads.
        select_position(denoise_type, p.denoise_type_index);
        select_position(denoise_strength, p.denoise_strength_index);
        // The first item is selected before the lookup, so a mode the combo does not hold ends as
        // "Unspecified" and not as the previous choice.
        vsync->setCurrentIndex(0);
        if (has_text(p.vsync)) select_text(vsync, *p.vsync);
        // The profile's caps are shown only as a pair, in line with vbv().
        if (p.maxrate && p.bufsize) {
            maxrate->setText(q(std::to_string(*p.maxrate)));
            bufsize->setText(q(std::to_string(*p.bufsize)));
        } else {
            maxrate->clear();
            bufsize->clear();
        }
        brightness->setText(q(p.brightness.value_or("")));
        saturation->setText(q(p.saturation.value_or("")));
        contrast->setText(q(p.contrast.value_or("")));
        // Fills the colour combos for this branch, with "Remove HDR" taken into account. The video
        // and track titles are left as they are, as only the branch for stored settings sets them.
        hdr_settings();
    }
    update_frame_rate_text();
}

// Reads the current video each time, so it has to run again after the video changes; without one
// the label is emptied.
void AdvancedPanel::update_frame_rate_text() {
    const auto& video = app_.korvane.current_video;
    source_frame_rate->setText(video ? q(frame_rate_text(video->frame_rate(), video->average_frame_rate()))
                                     : QString());
}

// Called for a freshly loaded video. reset() first replaces everything left from the previous
// source with the profile's defaults, and the colours of the new source are laid over that.
void AdvancedPanel::new_source() {
    const auto& video = app_.korvane.current_video;
    if (!video) return;
    reset();
    const AdvancedOptions& p = profile_options();
    // Unlike the choice in hdr_settings(), a source colour the combo does not list goes to
    // "Unspecified". The placeholder at position 0 does not count as a match, so a real colour
    // name is needed.
    auto colour = [](QComboBox* combo, const std::optional<std::string>& chosen, const std::string& source) {
        if (has_text(chosen)) select_text(combo, *chosen);
        else if (!source.empty() && combo->findText(q(source)) > 0) select_text(combo, source);
        else combo->setCurrentIndex(0);
    };
    colour(color_primaries, p.color_primaries, video->color_primaries());
    colour(color_transfer, p.color_transfer, video->color_transfer());
    colour(color_space, p.color_space, video->color_space());

    const std::string speed = get_key(video_speeds(), p.video_speed);
    if (!speed.empty()) select_text(video_speed, speed);
    // From here on only values the profile really sets are applied; the rest stays as reset() left
    // it.
    if (has_text(p.deblock)) select_text(deblock, *p.deblock);
    select_text(deblock_size, std::to_string(p.deblock_size));
    if (!p.tone_map.empty()) select_text(tone_map, p.tone_map);
    if (has_text(p.vsync)) select_text(vsync, *p.vsync);
    if (p.brightness) brightness->setText(q(*p.brightness));
    if (p.saturation) saturation->setText(q(*p.saturation));
    if (p.contrast) contrast->setText(q(*p.contrast));
    // Each cap is shown on its own here, so a profile with just one of them fills one field. vbv()
    // still gives no cap until the other is filled in.
    if (p.maxrate) maxrate->setText(q(std::to_string(*p.maxrate)));
    if (p.bufsize) bufsize->setText(q(std::to_string(*p.bufsize)));
    show_rate(incoming_fps, incoming_same_as_source, p.source_fps);
    show_rate(outgoing_fps, outgoing_same_as_source, p.output_fps);
    // Position 0 needs no call, because reset() has already selected it.
    if (p.denoise_type_index != 0) select_position(denoise_type, p.denoise_type_index);
    if (p.denoise_strength_index != 0) select_position(denoise_strength, p.denoise_strength_index);

    // The source's own colours above hold whatever "Remove HDR" says; a
    // tone-mapped picture must not be tagged with them.
    if (main.remove_hdr()) hdr_settings();
}

}  // namespace korvane

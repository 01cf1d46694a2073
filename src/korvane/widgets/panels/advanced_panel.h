#pragma once
// The "Advanced" tab: the per-video options that belong to no one encoder:
// frame-rate overrides and vsync, video speed, the HDR-to-SDR tone-map curve,
// an equalizer, denoise and deblock presets, colour tags, a VBV rate cap and
// the video and video-track titles. It writes them into the current video's
// settings, yields them as a profile's advanced options, and shows a
// profile's options (or a queued video's stored ones) when asked.

#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/models/profile.h"
#include "korvane/models/video.h"

class QCheckBox;
class QComboBox;
class QIntValidator;
class QLabel;
class QLineEdit;

namespace korvane {

class HeightScroll;
class KorvaneApp;
class MainPage;
class VideoOptions;

struct VideoSpeed {
    std::string label;
    Number factor;  // multiplies every frame's time stamp: above 1 is slower
};
// Label and factor, the first label translated once.
const std::vector<VideoSpeed>& video_speeds();

inline constexpr std::array<std::string_view, 5> denoise_methods = {"none", "nlmeans", "atadenoise", "hqdn3d",
                                                                    "vaguedenoiser"};
inline constexpr std::array<std::string_view, 3> denoise_strengths = {"weak", "moderate", "strong"};
// The FFmpeg filter of a method (not "none") and a strength, by their positions.
std::string_view denoise_preset(std::size_t method, std::size_t strength);

inline constexpr std::array<std::string_view, 5> vsync_modes = {"auto", "passthrough", "cfr", "vfr", "drop"};
inline constexpr std::array<std::string_view, 7> tone_map_items = {"none",     "clip", "linear", "gamma",
                                                                   "reinhard", "hable", "mobius"};
inline constexpr std::array<std::string_view, 3> deblock_strengths = {"none", "weak", "strong"};
// "4", 8 to 128 in steps of 8, "256" and "512".
const std::vector<std::string>& deblock_sizes();

// Empty for a combo text that names no value ("none", "unspecified", "same
// as source", or their translations, in any case); any other text as it is.
std::optional<std::string> non(std::string_view text);
// The first label whose factor equals `value`; empty when none does.
std::string get_key(const std::vector<VideoSpeed>& speeds, const Number& value);
// A number as the shortest text that reads back the same, always with a
// fractional part ("1" gives "1.0", ".5" "0.5", "1e3" "1000.0"); none when
// the text is not a number.
std::optional<std::string> decimal_form(std::string_view text);
// The source's rate with its constant or variable kind, as shown beside the override.
std::string frame_rate_text(const std::string& rate, const std::string& average_rate);

class AdvancedPanel : public QWidget {
    Q_OBJECT
public:
    AdvancedPanel(VideoOptions* container, QWidget* parent, KorvaneApp& app);

    MainPage& main;
    bool updating = false;

    // Writes the controls into the current video's settings; nothing without a video.
    void update_settings();
    // The controls as a profile's advanced options.
    AdvancedOptions get_settings() const;
    // The colour choices after the main window's "Remove HDR" changed.
    void hdr_settings();
    // A queued video's stored settings, or without them the selected
    // profile's options; then the source frame-rate text.
    void reset(const std::optional<VideoSettings>& settings = std::nullopt);
    // The profile's options for a newly loaded source or a newly chosen profile.
    void new_source();
    void page_update(bool build_thumbnail = false);

    QLineEdit* incoming_fps = nullptr;
    QCheckBox* incoming_same_as_source = nullptr;
    QLabel* source_frame_rate = nullptr;
    QLineEdit* outgoing_fps = nullptr;
    QCheckBox* outgoing_same_as_source = nullptr;
    QComboBox* vsync = nullptr;
    QComboBox* video_speed = nullptr;
    QComboBox* tone_map = nullptr;
    QLineEdit* brightness = nullptr;
    QLineEdit* contrast = nullptr;
    QLineEdit* saturation = nullptr;
    QComboBox* denoise_type = nullptr;
    QComboBox* denoise_strength = nullptr;
    QComboBox* deblock = nullptr;
    QComboBox* deblock_size = nullptr;
    QComboBox* color_primaries = nullptr;
    QComboBox* color_transfer = nullptr;
    QComboBox* color_space = nullptr;
    QLineEdit* maxrate = nullptr;
    QLineEdit* bufsize = nullptr;
    QLineEdit* video_title = nullptr;
    QLineEdit* video_track_title = nullptr;

private:
    void build_layout();
    std::optional<std::string> equalizer_value(const QLineEdit* field, const char* name) const;
    std::pair<std::optional<int>, std::optional<int>> vbv() const;
    std::optional<std::string> denoise_text() const;
    const AdvancedOptions& profile_options() const;
    void show_rate(QLineEdit* field, QCheckBox* same, const std::optional<std::string>& rate);
    void update_frame_rate_text();

    KorvaneApp& app_;
    QIntValidator* vbv_validator_ = nullptr;
    // The rows above the bottom row, and the area that scrolls them; it
    // gives way to the bottom row down to this height.
    static constexpr int shortest_rows = 80;
    HeightScroll* rows_area_ = nullptr;
    QWidget* rows_ = nullptr;
};

}  // namespace korvane

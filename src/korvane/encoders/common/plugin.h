#pragma once
// The encoder plug-in record: what the main window may offer with an encoder,
// the FFmpeg build feature it needs and its command builder. Each encoder
// package's `main` unit holds one, with the package's declaration. The
// settings panel is the GUI layer's business: the GUI attaches a factory for
// it under the encoder's name (SettingsPanelFactories), from the panel that
// the package's own settings_panel unit declares, so the core never sees a
// widget.

#include <filesystem>
#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/models/command.h"
#include "korvane/models/korvane.h"

namespace korvane {

// A command builder: the commands for the state record's current video.
using BuildFunction = std::vector<Command> (*)(const Korvane& korvane);

struct EncoderPlugin {
    std::string name;                           // the display name, such as "HEVC (x265)"; unique
    std::optional<std::string> requires_;       // FFmpeg build feature ("libx265"); none: no requirement
    std::vector<std::string> video_extensions;  // output extensions offered, in order
    int video_dimension_divisor = 1;            // step of the crop buttons: 1, 2 or 8
    std::optional<std::filesystem::path> icon;  // resolved in the data folder
    bool enable_audio = false;
    bool enable_subtitles = false;
    bool enable_attachments = false;
    bool enable_concat = false;
    // Profile audio matching keeps to the source's own tracks.
    bool original_audio_tracks_only = false;
    // The audio encoders accepted; none or empty: FFmpeg's own audio encoders.
    std::optional<std::vector<std::string>> audio_formats;
    BuildFunction build = nullptr;
};

// The standalone tool an encoder runs instead of FFmpeg; the registry offers
// such an encoder only while the configuration names the tool's path.
enum class StandaloneTool { none, qsvencc, nvencc, vceencc };

// What an encoder folder declares once, in its `main.h`: its settings record
// type, which carries the profile key (`key`) and the display name
// (`display_name`), its plug-in record and the standalone tool it runs, if
// any. The setting types, the registry and the self-test reach every encoder
// through these declarations.
template <class S, const std::shared_ptr<const EncoderPlugin>& (*Plugin)(),
          StandaloneTool Tool = StandaloneTool::none>
struct EncoderDeclaration {
    using Settings = S;
    static constexpr std::string_view key = S::key;
    static constexpr std::string_view display_name = S::display_name;
    static constexpr StandaloneTool tool = Tool;
    static const std::shared_ptr<const EncoderPlugin>& plugin() { return Plugin(); }
};

// Output extension lists shared by several records.
const std::vector<std::string>& standard_extensions();  // .mkv .mp4 .ts .mov .avi .mts .m2ts .m4v
const std::vector<std::string>& webm_extensions();      // the standard list with .webm after .mov
const std::vector<std::string>& copy_extensions();      // the WebM list, then .gif .avif .webp
const std::vector<std::string>& avif_extensions();      // .avif .avis .avifs
const std::vector<std::string>& gif_extensions();       // .gif
const std::vector<std::string>& webp_extensions();      // .webp

// The 75 audio encoders the NVEncC, QSVEncC and VCEEncC records accept.
const std::vector<std::string>& encc_audio_formats();

// An icon of the data folder's "encoders" set, such as "icon_x265.png".
std::filesystem::path encoder_icon(std::string_view file_name);

// A record of the VAAPI family: needs "vaapi", offers the WebM list, crops in
// steps of 8, and takes audio, subtitles, attachments and concatenation.
std::shared_ptr<const EncoderPlugin> vaapi_plugin(std::string name, BuildFunction build);

// A record of the NVEncC, QSVEncC or VCEEncC family: needs no FFmpeg feature,
// crops in steps of 1, and takes audio (the source's own tracks, in the
// encc_audio_formats) and subtitles but no attachments.
std::shared_ptr<const EncoderPlugin> encc_plugin(std::string name, std::vector<std::string> video_extensions,
                                                 std::string_view icon_file, BuildFunction build);

// The settings-panel factories, attached by the GUI layer under each
// encoder's display name; `Factory` is the GUI's own callable type. The core
// keeps none of its own and never calls one.
template <class Factory>
class SettingsPanelFactories {
public:
    // Attaches (or replaces) the factory of one encoder.
    void attach(const std::string& encoder_name, Factory factory) { factories_[encoder_name] = std::move(factory); }
    // The encoder's factory; nullptr when none is attached.
    const Factory* find(std::string_view encoder_name) const {
        auto it = factories_.find(std::string(encoder_name));
        return it == factories_.end() ? nullptr : &it->second;
    }
    std::size_t size() const { return factories_.size(); }

private:
    nlohmann::ordered_map<std::string, Factory> factories_;
};

}  // namespace korvane

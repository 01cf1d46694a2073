#pragma once
// The configuration record: every user setting of the GUI process (tool
// paths, folders, interface switches, saved profiles, the hardware encoders'
// device lists), stored as the YAML file "korvane.yaml". The record is plain
// data: the file, the tool lookups and the hardware queries belong to its
// loader (storage/config_file.h).

#include <array>
#include <compare>
#include <filesystem>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvane/models/profile.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"

namespace korvane {

inline constexpr std::string_view config_file_name = "korvane.yaml";
inline constexpr std::string_view old_config_file_name = "korvane.json";
inline constexpr std::string_view default_profile_name = "Standard Profile";
inline constexpr std::array<std::string_view, 3> builtin_profile_names = {"Standard Profile", "UHD HDR10 Film",
                                                                          "1080p Film"};
inline constexpr std::array<std::string_view, 6> priority_names = {"Realtime", "High",         "Above Normal",
                                                                   "Normal",   "Below Normal", "Idle"};

// A folder setting that may be switched off: false, or a path.
using PathOrFalse = std::variant<bool, std::filesystem::path>;
using TextMap = nlohmann::ordered_map<std::string, std::string>;
// Saved profiles by name, in stored order.
using ProfileMap = nlohmann::ordered_map<std::string, Profile>;

bool is_builtin_profile(std::string_view name);
// The three built-in profiles, built anew at every call.
ProfileMap builtin_profiles();

// ---- version numbers -------------------------------------------------------------

// A release version such as "5.8.2", "v6.0", "6.0.0rc1", "5.8.2.post1" or
// "6.0.dev3", ordered as version numbers (5.10 > 5.9, 5.8 == 5.8.0,
// 6.0.0rc1 < 6.0.0).
class VersionNumber {
public:
    // Nothing when the text is no version number.
    static std::optional<VersionNumber> parse(std::string_view text);
    friend std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b);
    friend bool operator==(const VersionNumber& a, const VersionNumber& b) { return (a <=> b) == 0; }

private:
    std::vector<long long> release_;  // without trailing zeros
    long long pre_phase_ = 0;         // see parse() for the encoding of these three
    long long pre_number_ = 0;
    long long post_ = 0;
    long long dev_ = 0;
};

namespace config_conversions {
// An empty text stands for "no tool".
std::optional<ordered_json> empty_as_none(const ordered_json& v);
// None and the empty text switch a folder setting off; true is refused.
std::optional<ordered_json> folder_or_false(const ordered_json& v);
// Only the six priority names are accepted.
std::optional<ordered_json> priority_name(const ordered_json& v);
}  // namespace config_conversions

namespace records {

template <>
struct Codec<TextMap> {
    static constexpr std::string_view kind = "map of texts";
    static bool accepts(const json& v) { return v.is_object(); }
    static void load(TextMap& out, const json& v);
    static void dump(const TextMap& v, json& out);
};

// Stored profiles of the older layout (profile_version absent or 1) are
// upgraded while they load.
template <>
struct Codec<ProfileMap> {
    static constexpr std::string_view kind = "map of profiles";
    static bool accepts(const json& v) { return v.is_object() || v.is_null(); }
    static void load(ProfileMap& out, const json& v);
    static void dump(const ProfileMap& v, json& out);
};

}  // namespace records

// The defaults of a new record leave the tools unset, the work folder and the
// file's path empty: the loader's `defaults` fills them from the surroundings.
struct Config {
    std::string version;                // the program's, set by the loader
    std::filesystem::path config_path;  // never saved
    std::optional<std::filesystem::path> ffmpeg;
    std::optional<std::filesystem::path> ffprobe;
    std::optional<std::filesystem::path> hdr10plus_parser;
    std::optional<std::filesystem::path> nvencc;
    std::optional<std::filesystem::path> vceencc;
    std::optional<std::filesystem::path> qsvencc;
    PathOrFalse output_directory = false;
    PathOrFalse source_directory = false;
    std::string output_name_format = "{source}-korvane-{rand_4}";
    bool flat_ui = true;
    std::string language = "eng";
    int logging_level = 10;
    int crop_detect_points = 10;
    bool continue_on_failure = true;
    std::filesystem::path work_path;
    bool use_sane_audio = true;
    std::string selected_profile{default_profile_name};
    std::string theme = "rezu";
    bool disable_version_check = false;
    bool disable_update_check = false;
    bool disable_automatic_subtitle_burn_in = false;
    TextMap custom_after_run_scripts;
    ProfileMap profiles = builtin_profiles();
    std::string priority = "Normal";
    bool stay_on_top = false;
    bool portable_mode = false;
    std::string ui_scale = "1";
    bool clean_old_logs = true;
    std::vector<std::string> sane_audio_selection = {
        "aac",        "ac3",     "alac",      "dca",        "dts",     "eac3",  "flac",   "libfdk_aac",
        "libmp3lame", "libopus", "libvorbis", "libwavpack", "sonicls", "sonic", "truehd", "tta"};
    std::vector<std::string> vceencc_encoders;
    std::vector<std::string> qsvencc_encoders;
    std::vector<std::string> nvencc_encoders;
    Tessel vceencc_devices;  // device number -> {"name", "encoders"}
    Tessel qsvencc_devices;
    Tessel nvencc_devices;
    bool sticky_tabs = false;
    bool disable_complete_message = false;
    bool disable_cover_extraction = false;

    // Out of line, as the profile's: a copy copies every saved profile.
    // (The saved profiles' map cannot be assigned by copy, so neither can a Config.)
    Config();
    Config(const Config&);
    Config(Config&&) noexcept;
    Config& operator=(Config&&) noexcept;
    ~Config();

    // A stored profile of the older layout (four audio switches) as a version-2
    // profile with at most one audio rule.
    static Profile profile_v1_to_v2(std::string_view name, ordered_json stored);

    // The profile named by `selected_profile` (tarvik::KeyError when there is none).
    const Profile& profile() const;
    Profile& profile();

    // An option of the selected profile's settings for one encoder (a key of
    // `setting_types`), or of a default record of that type when the profile
    // holds none. Unknown keys are tarvik::KeyError, unknown options
    // tarvik::AttributeError.
    ordered_json encoder_opt(std::string_view profile_key, std::string_view option) const;
    // A field of the selected profile; without a fallback an unknown field is
    // tarvik::AttributeError.
    ordered_json opt(std::string_view name) const;
    ordered_json opt(std::string_view name, ordered_json fallback) const;
    // The same for the selected profile's advanced options.
    ordered_json advanced_opt(std::string_view name) const;
    ordered_json advanced_opt(std::string_view name, ordered_json fallback) const;

    KV_RECORD(Config, KV_FIELD(version), KV_FIELD(config_path), KV_FIELD(ffmpeg, config_conversions::empty_as_none),
              KV_FIELD(ffprobe, config_conversions::empty_as_none),
              KV_FIELD(hdr10plus_parser, config_conversions::empty_as_none),
              KV_FIELD(nvencc, config_conversions::empty_as_none), KV_FIELD(vceencc, config_conversions::empty_as_none),
              KV_FIELD(qsvencc, config_conversions::empty_as_none),
              KV_FIELD(output_directory, config_conversions::folder_or_false),
              KV_FIELD(source_directory, config_conversions::folder_or_false), KV_FIELD(output_name_format),
              KV_FIELD(flat_ui), KV_FIELD(language), KV_FIELD(logging_level), KV_FIELD(crop_detect_points),
              KV_FIELD(continue_on_failure), KV_FIELD(work_path), KV_FIELD(use_sane_audio), KV_FIELD(selected_profile),
              KV_FIELD(theme), KV_FIELD(disable_version_check), KV_FIELD(disable_update_check),
              KV_FIELD(disable_automatic_subtitle_burn_in), KV_FIELD(custom_after_run_scripts), KV_FIELD(profiles),
              KV_FIELD(priority, config_conversions::priority_name), KV_FIELD(stay_on_top), KV_FIELD(portable_mode),
              KV_FIELD(ui_scale, records::number_to_text), KV_FIELD(clean_old_logs), KV_FIELD(sane_audio_selection),
              KV_FIELD(vceencc_encoders), KV_FIELD(qsvencc_encoders), KV_FIELD(nvencc_encoders),
              KV_FIELD(vceencc_devices), KV_FIELD(qsvencc_devices), KV_FIELD(nvencc_devices), KV_FIELD(sticky_tabs),
              KV_FIELD(disable_complete_message), KV_FIELD(disable_cover_extraction))
};

// Its code is compiled once, in config.cpp.
KV_RECORD_CODE_ELSEWHERE(Config)

}  // namespace korvane

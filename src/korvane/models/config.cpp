#include "korvane/models/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

#include "korvane/models/exceptions.h"
#include "korvane/app/paths.h"
#include "korvane/models/setting_types.h"
#include "korvane/storage/yaml_bridge.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

tarvik::logging::Logger& logger() { return tarvik::logging::get_logger("korvane"); }

// The stored value read as a flag the way a loosely typed file means it.
bool truthy(const ordered_json& v) {
    switch (v.type()) {
        case ordered_json::value_t::null: return false;
        case ordered_json::value_t::boolean: return v.get<bool>();
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
        case ordered_json::value_t::number_float: return v.get<double>() != 0;
        case ordered_json::value_t::string: return !v.get_ref<const std::string&>().empty();
        default: return !v.empty();
    }
}

void replace_all(std::string& text, std::string_view what) {
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
}

bool is_existing_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string absolute_text(const std::string& text) {
    if (text.empty()) return text;
    const fs::path p = records::text_path(text);
    if (p.is_absolute()) return text;
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec);
    return ec ? text : records::path_text(abs);
}

// The stored value of one field of a record, in its stored form.
template <records::Record T>
std::optional<ordered_json> stored_field(const T& obj, std::string_view name) {
    std::optional<ordered_json> out;
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                if (out || field.name != name) return;
                using M = typename std::decay_t<decltype(field)>::Member;
                out.emplace();
                records::Codec<M>::dump(obj.*field.member, *out);
            };
            (one(f), ...);
        },
        T::record_table().fields);
    return out;
}

// A stored scalar as text: numbers are written the way they read ("5.8" stays "5.8").
std::string scalar_text(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) return Number(v.get<double>()).str();
    return v.dump();
}

}  // namespace

// ---- built-in profiles ----------------------------------------------------------

bool is_builtin_profile(std::string_view name) {
    return std::find(builtin_profile_names.begin(), builtin_profile_names.end(), name) != builtin_profile_names.end();
}

ProfileMap builtin_profiles() {
    ProfileMap out;

    Profile standard;
    standard.x265 = x265Settings{};
    out.emplace(std::string(builtin_profile_names[0]), std::move(standard));

    Profile uhd;
    uhd.auto_crop = true;
    x265Settings hdr;
    hdr.crf = 18;
    hdr.hdr10 = true;
    hdr.hdr10_opt = true;
    hdr.repeat_headers = true;
    hdr.preset = "slow";
    uhd.x265 = std::move(hdr);
    out.emplace(std::string(builtin_profile_names[1]), std::move(uhd));

    Profile film;
    film.auto_crop = true;
    film.encoder = "AVC (x264)";
    x264Settings avc;
    avc.crf = 22;
    avc.preset = "slow";
    film.x264 = std::move(avc);
    out.emplace(std::string(builtin_profile_names[2]), std::move(film));

    return out;
}

// ---- path rule ---------------------------------------------------------------------

fs::path get_config(bool portable_mode, const ToolEnvironment& env) {
    if (auto value = env.get("KV_CONFIG")) return records::text_path(*value);
    const fs::path here = env.current_dir / config_file_name;
    std::error_code ec;
    if (portable_mode || fs::exists(here, ec)) return here;
    return user_data_dir(env.platform) / config_file_name;
}

// ---- version numbers -----------------------------------------------------------------

namespace {

constexpr long long no_post = -1;
constexpr long long no_dev = LLONG_MAX;
constexpr long long dev_release_phase = -1;  // "1.0.dev1" sorts before "1.0a1"
constexpr long long final_phase = 4;

struct VersionReader {
    std::string_view s;
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    bool digit() const { return !done() && std::isdigit(static_cast<unsigned char>(s[i])); }
    std::optional<long long> number() {
        const std::size_t start = i;
        while (digit()) ++i;
        if (start == i) return std::nullopt;
        long long v = 0;
        auto res = std::from_chars(s.data() + start, s.data() + i, v);
        if (res.ec != std::errc()) return std::nullopt;
        return v;
    }
    void separator() {
        if (!done() && (s[i] == '.' || s[i] == '-' || s[i] == '_')) ++i;
    }
    // One of the words (longest first), after an optional separator.
    std::optional<std::string_view> word(std::initializer_list<std::string_view> words) {
        const std::size_t start = i;
        separator();
        for (auto w : words)
            if (s.substr(i, w.size()) == w) {
                i += w.size();
                return w;
            }
        i = start;
        return std::nullopt;
    }
    long long optional_number() {
        const std::size_t start = i;
        separator();
        if (auto n = number()) return *n;
        i = start;
        return 0;
    }
};

}  // namespace

std::optional<VersionNumber> VersionNumber::parse(std::string_view text) {
    const std::string lower = tarvik::text::lower_ascii(text);
    std::string_view s = tarvik::text::strip(lower);
    if (!s.empty() && s.front() == 'v') s.remove_prefix(1);

    VersionReader r{s};
    VersionNumber v;
    for (;;) {
        auto n = r.number();
        if (!n) return std::nullopt;
        v.release_.push_back(*n);
        if (r.done() || r.s[r.i] != '.' || r.i + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[r.i + 1])))
            break;
        ++r.i;
    }
    while (!v.release_.empty() && v.release_.back() == 0) v.release_.pop_back();

    bool has_pre = false, has_post = false, has_dev = false;
    if (auto w = r.word({"alpha", "beta", "preview", "pre", "rc", "a", "b", "c"})) {
        has_pre = true;
        v.pre_phase_ = (*w == "alpha" || *w == "a") ? 1 : (*w == "beta" || *w == "b") ? 2 : 3;
        v.pre_number_ = r.optional_number();
    }
    if (r.word({"post", "rev", "r"})) {
        has_post = true;
        v.post_ = r.optional_number();
    } else if (!r.done() && r.s[r.i] == '-' && r.i + 1 < s.size() &&
               std::isdigit(static_cast<unsigned char>(s[r.i + 1]))) {
        ++r.i;
        has_post = true;
        v.post_ = *r.number();
    }
    if (r.word({"dev"})) {
        has_dev = true;
        v.dev_ = r.optional_number();
    }
    if (!r.done()) return std::nullopt;

    if (!has_pre) v.pre_phase_ = (!has_post && has_dev) ? dev_release_phase : final_phase;
    if (!has_post) v.post_ = no_post;
    if (!has_dev) v.dev_ = no_dev;
    return v;
}

std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
    return std::tie(a.release_, a.pre_phase_, a.pre_number_, a.post_, a.dev_) <=>
           std::tie(b.release_, b.pre_phase_, b.pre_number_, b.post_, b.dev_);
}

// ---- hooks -------------------------------------------------------------------------

ToolEnvironment ConfigHooks::environment() const {
    return tool_environment ? *tool_environment : ToolEnvironment::from_process();
}

// ---- stored-value conversions --------------------------------------------------------

namespace config_conversions {

std::optional<ordered_json> empty_as_none(const ordered_json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return ordered_json(nullptr);
    return std::nullopt;
}

std::optional<ordered_json> folder_or_false(const ordered_json& v) {
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return ordered_json(false);
    if (v.is_boolean() && v.get<bool>()) throw records::Invalid{"expected a path or false, got flag true"};
    return std::nullopt;
}

std::optional<ordered_json> priority_name(const ordered_json& v) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (std::find(priority_names.begin(), priority_names.end(), s) == priority_names.end())
            throw records::Invalid{"\"" + s + "\" is not a priority name"};
    }
    return std::nullopt;
}

}  // namespace config_conversions

namespace records {

void Codec<TextMap>::load(TextMap& out, const json& v) {
    if (!v.is_object()) throw Invalid{"expected a map of texts, got " + describe(v)};
    out.clear();
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        if (!it->is_string()) throw Invalid{"\"" + it.key() + "\": expected text, got " + describe(*it)};
        out.emplace(it.key(), it->get<std::string>());
    }
}

void Codec<TextMap>::dump(const TextMap& v, json& out) {
    out = json::object();
    for (const auto& [k, text] : v) out[k] = text;
}

void Codec<ProfileMap>::load(ProfileMap& out, const json& v) {
    if (v.is_null()) {
        out.clear();
        return;
    }
    if (!v.is_object()) throw Invalid{"expected a map of profiles, got " + describe(v)};
    ProfileMap loaded;
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        const json& stored = *it;
        bool old_layout = true;
        if (stored.is_object()) {
            auto ver = stored.find("profile_version");
            old_layout = ver == stored.end() || ver->is_null() || (ver->is_number() && *ver == 1);
        }
        try {
            if (old_layout && stored.is_object())
                loaded[it.key()] = Config::profile_v1_to_v2(it.key(), stored);
            else
                loaded[it.key()] = records::load<Profile>(stored);
        } catch (ValidationError& e) {
            e.add_parent({}, "[\"" + it.key() + "\"]");
            throw;
        }
    }
    out = std::move(loaded);
}

void Codec<ProfileMap>::dump(const ProfileMap& v, json& out) {
    out = json::object();
    for (const auto& [name, profile] : v) out[name] = records::dump(profile);
}

}  // namespace records

// ---- the record ------------------------------------------------------------------------

Config::Config() : Config(ConfigHooks{}) {}

Config::Config(ConfigHooks h) : hooks(std::move(h)) {
    const ToolEnvironment env = hooks.environment();
    config_path = get_config(false, env);
    if (auto workdir = env.get("KV_WORKDIR"))
        work_path = records::text_path(*workdir);
    else
        work_path = user_data_dir(env.platform);
    ffmpeg = find_ffmpeg_file("ffmpeg", false, env);
    ffprobe = find_ffmpeg_file("ffprobe", false, env);
    hdr10plus_parser = find_hdr10plus_tool(env);
    nvencc = find_hw_encoder_tool("NVEncC", false, env);
    vceencc = find_hw_encoder_tool("VCEEncC", false, env);
    qsvencc = find_hw_encoder_tool("QSVEncC", false, env);
}

FlagMap Config::pre_load(bool portable) {
    config_path = get_config(portable, hooks.environment());
    ordered_json data;
    try {
        data = load_yaml_file(config_path);
    } catch (const std::exception&) {
        data = nullptr;
    }
    FlagMap result;
    result["enable_scaling"] = true;
    if (!data.is_object()) return result;
    auto found = data.find("ui_scale");
    if (found == data.end() || !(found->is_string() || found->is_number())) return result;
    const std::string scale = found->is_string() ? found->get<std::string>() : scalar_text(*found);
    if (scale == "0")
        result["enable_scaling"] = false;
    else if (scale != "1" && !scale.empty())
        ::setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
    return result;
}

void Config::load(bool portable) {
    auto& log = logger();
    const ToolEnvironment env = hooks.environment();
    portable_mode = portable;
    config_path = get_config(portable, env);

    if (portable) {
        if (auto workdir = env.get("KV_WORKDIR"))
            work_path = records::text_path(*workdir);
        else
            work_path = env.current_dir / "korvane_workspace";
        std::error_code ec;
        if (!fs::exists(work_path, ec)) fs::create_directory(work_path);
    }

    const std::string where = records::path_text(config_path);
    std::error_code ec;
    const auto status = fs::status(config_path, ec);
    bool write_defaults = status.type() == fs::file_type::not_found;
    if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(config_path, ec);
        write_defaults = !ec && size < 10;
    }
    if (write_defaults) {
        log.debug("Creating new config file " + where);
        if (config_path.has_parent_path()) fs::create_directories(config_path.parent_path());
        save();
        if (!ffmpeg) throw MissingFF("ffmpeg");
        if (!ffprobe) ffprobe = find_ffmpeg_file("ffmpeg.ffprobe", true, env);
        return;
    }

    log.debug("Using config file " + where);
    ordered_json data;
    try {
        data = load_yaml_file(config_path);
    } catch (const YamlError& e) {
        throw ConfigError(where + ": " + e.what());
    } catch (const tarvik::OSError& e) {
        throw ConfigError(where + ": " + e.what());
    }
    if (!data.is_object() || !data.contains("version"))
        throw ConfigError("Corrupt config file. Please fix or remove " + where);

    const std::string file_version = scalar_text(data["version"]);
    const auto stored_version = VersionNumber::parse(file_version);
    if (!stored_version) throw ConfigError(where + ": Invalid version: '" + file_version + "'");
    if (*VersionNumber::parse(korvane::version) < *stored_version)
        log.warning(
            fmt::format("This Korvane version ({}) is older than the one that generated the config file ({}), "
                        "there may be non-recoverable errors while loading it.",
                        korvane::version, file_version));

    data.erase("version");
    data.erase("config_path");
    // An empty work folder is no folder: the default stays.
    if (auto wp = data.find("work_path");
        wp != data.end() && (wp->is_null() || (wp->is_string() && wp->get_ref<const std::string&>().empty())))
        data.erase(wp);
    {
        // Built aside so that a value that does not fit leaves the record as it was.
        Config staged = *this;
        try {
            records::load_into(staged, data);
        } catch (const records::ValidationError& e) {
            throw ConfigError(where + ": " + e.what());
        }
        *this = std::move(staged);
    }

    if (!ffmpeg || !is_existing_file(*ffmpeg)) ffmpeg = find_ffmpeg_file("ffmpeg", true, env);
    if (!ffprobe || !is_existing_file(*ffprobe)) {
        ffprobe = find_ffmpeg_file("ffprobe", false, env);
        if (!ffprobe) ffprobe = find_ffmpeg_file("ffmpeg.ffprobe", false, env);
        if (!ffprobe) throw MissingFF("ffprobe");
    }
    if (!hdr10plus_parser) hdr10plus_parser = find_hdr10plus_tool(env);
    if (!nvencc) nvencc = find_hw_encoder_tool("NVEncC", portable, env);
    if (!vceencc) vceencc = find_hw_encoder_tool("VCEEncC", portable, env);
    if (!qsvencc) qsvencc = find_hw_encoder_tool("QSVEncC", portable, env);

    for (auto& [name, builtin] : builtin_profiles()) profiles[name] = std::move(builtin);
    if (profiles.find(selected_profile) == profiles.end()) selected_profile = std::string(default_profile_name);

    replace_all(output_name_format, ".{ext}");
    replace_all(output_name_format, "{ext}");

    check_hw_encoders();
}

void Config::save() const {
    ordered_json out = records::dump(*this);
    out.erase("config_path");
    for (const char* key : {"ffmpeg", "ffprobe", "hdr10plus_parser", "nvencc", "vceencc", "qsvencc", "output_directory",
                            "source_directory", "work_path"}) {
        auto& v = out[key];
        if (v.is_string()) v = absolute_text(v.get<std::string>());
    }
    ordered_json saved_profiles = ordered_json::object();
    for (const auto& [name, p] : profiles)
        if (!is_builtin_profile(name)) saved_profiles[name] = records::dump(p);
    out["profiles"] = std::move(saved_profiles);
    save_yaml_file(config_path, out);
}

bool Config::upgrade_check() {
    const fs::path old_file = config_path.parent_path() / old_config_file_name;
    std::error_code ec;
    if (fs::exists(config_path, ec) || !fs::exists(old_file, ec)) return false;

    ordered_json old;
    {
        std::ifstream in(old_file, std::ios::binary);
        if (!in) tarvik::raise_os_error(errno ? errno : EIO, "Could not read " + records::path_text(old_file));
        std::ostringstream text;
        text << in.rdbuf();
        try {
            old = ordered_json::parse(text.str());
        } catch (const ordered_json::exception& e) {
            throw ConfigError(records::path_text(old_file) + ": " + e.what());
        }
    }
    if (!old.is_object())
        throw ConfigError("Corrupt config file. Please fix or remove " + records::path_text(old_file));

    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = old.find(key);
        if (it == old.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return it->get<std::string>();
    };
    auto flag_of = [&](const char* key) {
        auto it = old.find(key);
        return it != old.end() && truthy(*it);
    };
    if (auto v = text_of("work_dir")) work_path = records::text_path(*v);
    if (auto v = text_of("ffmpeg")) ffmpeg = records::text_path(*v);
    if (auto v = text_of("ffprobe")) ffprobe = records::text_path(*v);
    disable_automatic_subtitle_burn_in = flag_of("disable_automatic_subtitle_burn_in");
    disable_update_check = flag_of("disable_update_check");
    use_sane_audio = flag_of("use_sane_audio");
    if (old.contains("disable_version_check"))
        disable_version_check = flag_of("disable_version_check");
    else if (old.contains("disable_update_check"))
        disable_version_check = flag_of("disable_update_check");
    else
        disable_version_check = disable_update_check;
    if (auto list = old.find("sane_audio_selection"); list != old.end() && list->is_array())
        for (const auto& name : *list)
            if (name.is_string() && std::find(sane_audio_selection.begin(), sane_audio_selection.end(),
                                              name.get<std::string>()) == sane_audio_selection.end())
                sane_audio_selection.push_back(name.get<std::string>());

    save();
    fs::remove(old_file, ec);
    return true;
}

void Config::check_hw_encoders() {
    check_hw_encoder(HwEncoderTool::NVEncC, nvencc, nvencc_devices.json(), nvencc_encoders, hooks.hw_query_timeout);
    check_hw_encoder(HwEncoderTool::VCEEncC, vceencc, vceencc_devices.json(), vceencc_encoders, hooks.hw_query_timeout);
    check_hw_encoder(HwEncoderTool::QSVEncC, qsvencc, qsvencc_devices.json(), qsvencc_encoders, hooks.hw_query_timeout);
}

Profile Config::profile_v1_to_v2(std::string_view name, ordered_json stored) {
    logger().info(fmt::format("Upgrading profile \"{}\" to version 2", name));
    if (!stored.is_object()) return records::load<Profile>(stored);  // fails as not a map

    // A stored none counts as the switch left unset.
    auto take = [&](const char* key, ordered_json fallback) {
        auto it = stored.find(key);
        if (it == stored.end()) return fallback;
        ordered_json v = std::move(*it);
        stored.erase(it);
        return v.is_null() ? fallback : v;
    };
    const ordered_json language = take("audio_language", "en");
    const bool select = truthy(take("audio_select", false));
    const bool preferred_language = truthy(take("audio_select_preferred_language", false));
    const bool first_matching = truthy(take("audio_select_first_matching", false));
    stored.erase("profile_version");
    stored.erase("audio_filters");

    Profile profile = records::load<Profile>(stored);
    profile.profile_version = 2;
    if (select) {
        ordered_json rule = {
            {"match_type", static_cast<int>(first_matching ? MatchType::FIRST : MatchType::ALL)},
            {"match_item", static_cast<int>(preferred_language ? MatchItem::LANGUAGE : MatchItem::ALL)},
            {"match_input", preferred_language ? language : ordered_json("*")}};
        profile.audio_filters = std::vector<AudioMatch>{records::load<AudioMatch>(rule)};
    }
    return profile;
}

const Profile& Config::profile() const {
    auto found = profiles.find(selected_profile);
    if (found == profiles.end()) throw tarvik::KeyError("No profile named \"" + selected_profile + "\"");
    return found->second;
}

Profile& Config::profile() { return const_cast<Profile&>(std::as_const(*this).profile()); }

ordered_json Config::encoder_opt(std::string_view profile_key, std::string_view option) const {
    const SettingType* type = find_setting_type(profile_key);
    if (!type) throw tarvik::KeyError("No encoder settings are stored under \"" + std::string(profile_key) + "\"");
    ordered_json stored;
    if (const EncoderSettings* settings = profile().settings(profile_key))
        stored = settings->dump();
    else
        stored = type->make()->dump();
    auto found = stored.find(option);
    if (found == stored.end())
        throw tarvik::AttributeError(fmt::format("{} has no option \"{}\"", type->record_name, option));
    return *found;
}

ordered_json Config::opt(std::string_view name) const {
    if (auto v = stored_field(profile(), name)) return *v;
    throw tarvik::AttributeError(fmt::format("Profile has no field \"{}\"", name));
}

ordered_json Config::opt(std::string_view name, ordered_json fallback) const {
    if (auto v = stored_field(profile(), name)) return *v;
    return fallback;
}

ordered_json Config::advanced_opt(std::string_view name) const {
    if (auto v = stored_field(profile().advanced_options, name)) return *v;
    throw tarvik::AttributeError(fmt::format("AdvancedOptions has no field \"{}\"", name));
}

ordered_json Config::advanced_opt(std::string_view name, ordered_json fallback) const {
    if (auto v = stored_field(profile().advanced_options, name)) return *v;
    return fallback;
}

}  // namespace korvane

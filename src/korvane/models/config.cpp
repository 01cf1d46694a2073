/*
 * Supplies the built-in profiles, orders version numbers, converts stored configuration values and
 * looks up options. When a profile map is loaded, entries in the old layout pass through
 * profile_v1_to_v2 and the others go straight to the record loader. The option lookups start from
 * profile(), so they need selected_profile to name an existing entry.
 */
#include "korvane/models/config.h"

#include "korvane/models/record_code.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <tuple>
#include <utility>

#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

KV_RECORD_CODE(Config)

Config::Config() = default;
Config::Config(const Config&) = default;
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;
Config::~Config() = default;

// ---- built-in profiles ----------------------------------------------------------

bool is_builtin_profile(std::string_view name) {
    return std::find(builtin_profile_names.begin(), builtin_profile_names.end(), name) != builtin_profile_names.end();
}

// Each call builds a new map, so callers may change theirs freely. Names are taken by position, so
// the order of builtin_profile_names must match the order of the blocks here.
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

// ---- version numbers -----------------------------------------------------------------

namespace {

// Lies below every number that can be read, so "1.0" sorts before "1.0.post0".
constexpr long long no_post = -1;
// Lies above practically any dev number, so "1.0.dev1" sorts before "1.0".
constexpr long long no_dev = LLONG_MAX;
constexpr long long dev_release_phase = -1;  // "1.0.dev1" sorts before "1.0a1"
// Ranks above the phases 1 to 3 that parse gives to alpha, beta and release candidate, so a final
// release follows its own previews.
constexpr long long final_phase = 4;

// A cursor over text it does not own. The optional parts put the position back when they don't
// match, so the next attempt starts from the same place.
struct VersionReader {
    std::string_view s;
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    bool digit() const { return !done() && std::isdigit(static_cast<unsigned char>(s[i])); }
    // Nothing can mean two things: no digit was there and the position is unmoved, or the number
    // was too large and the position is past its digits.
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
        // The first match wins, so a short word listed before a longer one with the same start
        // would leave a rest: "a" before "alpha" would strand "lpha".
        for (auto w : words)
            if (s.substr(i, w.size()) == w) {
                i += w.size();
                return w;
            }
        // Gives the separator back too. In "1.0-1" the "-" must still be there for the
        // post-release branch in parse.
        i = start;
        return std::nullopt;
    }
    // A missing number reads as 0, so "1.0rc" equals "1.0rc0". One that is too large also gives 0,
    // but its digits stay unread and parse then rejects the text.
    long long optional_number() {
        const std::size_t start = i;
        separator();
        if (auto n = number()) return *n;
        i = start;
        return 0;
    }
};

}  // namespace

// Reads the release, then the optional pre, post and dev parts in that fixed order. "v1.2.0-rc1"
// becomes release {1, 2}, phase 3 and pre number 1; trailing zeros are dropped so that "1.2" and
// "1.2.0" compare equal.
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
        // A dot continues the release only when a digit follows it. In "1.0.dev1" the second dot
        // is left for the search for "dev".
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
        // The short form of a post-release: "1.0-1" means the same as "1.0.post1".
        ++r.i;
        has_post = true;
        const auto post = r.number();
        if (!post) return std::nullopt;  // too large for a number
        v.post_ = *post;
    }
    if (r.word({"dev"})) {
        has_dev = true;
        v.dev_ = r.optional_number();
    }
    // Anything left over, as in "1.0x", makes the whole text invalid.
    if (!r.done()) return std::nullopt;

    // Only a dev part standing alone drops below the alphas. "1.0.post1.dev2" keeps the final
    // phase and so sorts after "1.0" but before "1.0.post1".
    if (!has_pre) v.pre_phase_ = (!has_post && has_dev) ? dev_release_phase : final_phase;
    if (!has_post) v.post_ = no_post;
    if (!has_dev) v.dev_ = no_dev;
    return v;
}

// The first differing field decides. Releases compare number by number and a shorter one comes
// first when it is a prefix, so {1} for "1.0" precedes {1, 0, 1} for "1.0.1".
std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
    return std::tie(a.release_, a.pre_phase_, a.pre_number_, a.post_, a.dev_) <=>
           std::tie(b.release_, b.pre_phase_, b.pre_number_, b.post_, b.dev_);
}

// ---- stored-value conversions --------------------------------------------------------

namespace config_conversions {

std::optional<ordered_json> empty_as_none(const ordered_json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return ordered_json(nullptr);
    return std::nullopt;
}

// None and empty text both become false, while true is refused because it names no folder. A path
// or a plain false gives no replacement.
std::optional<ordered_json> folder_or_false(const ordered_json& v) {
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return ordered_json(false);
    if (v.is_boolean() && v.get<bool>()) throw records::Invalid{"expected a path or false, got flag true"};
    return std::nullopt;
}

// Only checks and never replaces. The match is exact, including case, and values that are not text
// get past this check.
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
    // A stored map's keys are all different: each is appended without the search emplace makes.
    auto& entries = static_cast<TextMap::Container&>(out);
    entries.reserve(v.size());
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        if (!it->is_string()) throw Invalid{"\"" + it.key() + "\": expected text, got " + describe(*it)};
        entries.emplace_back(it.key(), it->get_ref<const std::string&>());
    }
}

void Codec<TextMap>::dump(const TextMap& v, json& out) {
    out = json::object();
    // The map's keys are all different: appended without the search operator[] makes.
    auto& entries = static_cast<json::object_t::Container&>(out.get_ref<json::object_t&>());
    entries.reserve(v.size());
    for (const auto& [k, text] : v) entries.emplace_back(k, text);
}

void Codec<ProfileMap>::load(ProfileMap& out, const json& v) {
    if (v.is_null()) {
        out.clear();
        return;
    }
    if (!v.is_object()) throw Invalid{"expected a map of profiles, got " + describe(v)};
    // Filled apart from the target and moved over at the end, so a failing entry leaves the target
    // map as it was.
    ProfileMap loaded;
    // A stored map's keys are all different: each is appended without the search operator[] makes.
    auto& entries = static_cast<ProfileMap::Container&>(loaded);
    // With room for the built-in profiles the configuration's load puts beside them.
    entries.reserve(v.size() + builtin_profile_names.size());
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        const json& stored = *it;
        bool old_layout = true;
        if (stored.is_object()) {
            // A missing, null or 1 version marks the old layout. An entry that is not a map keeps
            // the flag set, but the test below still sends it to the ordinary loader.
            auto ver = stored.find("profile_version");
            old_layout = ver == stored.end() || ver->is_null() || (ver->is_number() && *ver == 1);
        }
        try {
            if (old_layout && stored.is_object())
                entries.emplace_back(it.key(), Config::profile_v1_to_v2(it.key(), stored));
            else
                entries.emplace_back(it.key(), records::load<Profile>(stored));
        } catch (ValidationError& e) {
            // Adds the profile's name to the error's location, then rethrows the same exception
            // object so that the addition travels with it.
            e.add_parent({}, "[\"" + it.key() + "\"]");
            throw;
        }
    }
    out = std::move(loaded);
}

void Codec<ProfileMap>::dump(const ProfileMap& v, json& out) {
    out = json::object();
    auto& entries = static_cast<json::object_t::Container&>(out.get_ref<json::object_t&>());
    entries.reserve(v.size());
    for (const auto& [name, profile] : v) entries.emplace_back(name, records::dump(profile));
}

}  // namespace records

// Takes the stored map by value because the upgrade removes keys from it. The old audio switches
// are pulled out first, the rest is loaded as a profile, and the switches then become one audio
// rule.
Profile Config::profile_v1_to_v2(std::string_view name, ordered_json stored) {
    tarvik::logging::get_logger("korvane").info(fmt::format("Upgrading profile \"{}\" to version 2", name));
    if (!stored.is_object()) return records::load<Profile>(stored);  // fails as not a map

    // A stored none counts as the switch left unset.
    auto take = [&](const char* key, ordered_json fallback) {
        auto it = stored.find(key);
        if (it == stored.end()) return fallback;
        // The value is moved out before the erase, which would destroy it and end the iterator.
        ordered_json v = std::move(*it);
        stored.erase(it);
        return v.is_null() ? fallback : v;
    };
    const ordered_json language = take("audio_language", "en");
    const bool select = records::truthy(take("audio_select", false));
    const bool preferred_language = records::truthy(take("audio_select_preferred_language", false));
    const bool first_matching = records::truthy(take("audio_select_first_matching", false));
    // Old filters are discarded rather than converted; the rule below is built from the switches
    // alone.
    stored.erase("profile_version");
    stored.erase("audio_filters");

    Profile profile = records::load<Profile>(stored);
    profile.profile_version = 2;
    // With audio_select and the language preference on, first matching off and language "en", the
    // rule is ALL, LANGUAGE, "en". With audio_select off, the other switches have no effect.
    if (select) {
        ordered_json rule = {
            {"match_type", static_cast<int>(first_matching ? MatchType::FIRST : MatchType::ALL)},
            {"match_item", static_cast<int>(preferred_language ? MatchItem::LANGUAGE : MatchItem::ALL)},
            {"match_input", preferred_language ? language : ordered_json("*")}};
        profile.audio_filters = std::vector<AudioMatch>{records::load<AudioMatch>(rule)};
    }
    return profile;
}

// The reference points into the profile map, so don't hold it across changes to that map. A
// selected name without an entry throws KeyError.
const Profile& Config::profile() const {
    auto found = profiles.find(selected_profile);
    if (found == profiles.end()) throw tarvik::KeyError("No profile named \"" + selected_profile + "\"");
    return found->second;
}

// Shares the const lookup. Casting const away is valid because this overload is only called on a
// Config that is not const.
Profile& Config::profile() { return const_cast<Profile&>(std::as_const(*this).profile()); }

ordered_json Config::encoder_opt(std::string_view profile_key, std::string_view option) const {
    // The defaults serve twice: a null result shows that the key is unknown, and otherwise they
    // answer for a profile that has no settings of this kind. They must live until the field is
    // read, since settings may point at them.
    const AnySettings fresh = default_settings(profile_key);
    if (!fresh) throw tarvik::KeyError("No encoder settings are stored under \"" + std::string(profile_key) + "\"");
    const EncoderSettings* settings = profile().settings(profile_key);
    if (!settings) settings = fresh.get();
    if (auto v = settings->read_field(option)) return *v;
    throw tarvik::AttributeError(fmt::format("{} has no option \"{}\"", settings->record_name(), option));
}

ordered_json Config::opt(std::string_view name) const {
    if (auto v = records::read_field(profile(), name)) return *v;
    throw tarvik::AttributeError(fmt::format("Profile has no field \"{}\"", name));
}

// The fallback covers only an unknown field name; a selected profile that doesn't exist still
// throws.
ordered_json Config::opt(std::string_view name, ordered_json fallback) const {
    if (auto v = records::read_field(profile(), name)) return *v;
    return fallback;
}

ordered_json Config::advanced_opt(std::string_view name) const {
    if (auto v = records::read_field(profile().advanced_options, name)) return *v;
    throw tarvik::AttributeError(fmt::format("AdvancedOptions has no field \"{}\"", name));
}

// Reads the nested advanced options under the same rule: an unknown name gives the fallback, a
// missing profile throws.
ordered_json Config::advanced_opt(std::string_view name, ordered_json fallback) const {
    if (auto v = records::read_field(profile().advanced_options, name)) return *v;
    return fallback;
}

}  // namespace korvane

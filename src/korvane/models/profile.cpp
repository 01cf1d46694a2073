/*
 * Holds the code behind profiles: conversions that adapt stored values while a record loads,
 * access to the encoder settings by key or by record, and the audio rules that choose tracks. The
 * settings functions walk either the optional fields of Profile or the list of settings types, and
 * match on a type's key or display name, so both must be unique among the types. A conversion
 * returns a replacement, returns nothing to leave the value as it is, or throws records::Invalid
 * to refuse it.
 */
#include "korvane/models/profile.h"

#include "korvane/models/record_code.h"

#include <algorithm>
#include <type_traits>

#include "korvane/models/iso639.h"
#include "tarvik/errors.h"
#include "tarvik/utf8.h"

namespace korvane {

KV_RECORD_CODE(AudioMatch)
KV_RECORD_CODE(AdvancedOptions)
KV_RECORD_CODE(Profile)

namespace {
// Each encoder field of the profile is stored under its record type's key.
constexpr bool settings_fields_carry_their_keys() {
    bool ok = true;
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                using M = typename std::decay_t<decltype(field)>::Member;
                // Fields of other types are skipped, so only the optional settings records are
                // held to this rule.
                if constexpr (detail::optional_settings<M>::value)
                    ok = ok && field.name == detail::optional_settings<M>::type::key;
            };
            (one(f), ...);
        },
        Profile::record_table().fields);
    return ok;
}
}  // namespace
static_assert(settings_fields_carry_their_keys(), "a profile stores each settings record under its key");

// Defaulted here, so the member-by-member code is compiled once and not in each user of the
// header.
Profile::Profile() = default;
Profile::Profile(const Profile&) = default;
Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(const Profile&) = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

// ---- stored-value conversions --------------------------------------------------

namespace profile_conversions {

// A list stands for its first element, so [3] becomes 3; an empty list has nothing to take and is
// refused.
std::optional<ordered_json> enum_number(const ordered_json& v) {
    if (v.is_array()) {
        if (v.empty()) throw records::Invalid{"expected an enumeration number, got an empty list"};
        return v.front();
    }
    return std::nullopt;
}

// Turns a channel count into a layout name: 2 becomes "stereo" and 6, or the text "6", becomes
// "5.1". A text that is no whole number, such as "stereo", is left alone.
std::optional<ordered_json> downmix(const ordered_json& v) {
    static constexpr const char* layouts[] = {"mono", "stereo", "2.1", "3.1", "5.0", "5.1", "6.1", "7.1"};
    std::optional<double> number;
    if (v.is_string()) {
        if (auto n = records::parse_whole(v.get_ref<const std::string&>())) number = static_cast<double>(*n);
        else return std::nullopt;
    } else if (v.is_number()) {
        number = v.get<double>();
    } else {
        return std::nullopt;
    }
    for (int i = 1; i <= 8; ++i)
        if (*number == i) return ordered_json(layouts[i - 1]);
    // A number that fits no layout, such as 0, 9 or 2.5, is replaced by JSON null, which differs
    // from returning nothing.
    return ordered_json(nullptr);
}

// "128" becomes "128k"; an empty text or one that already ends in "k" stays.
std::optional<ordered_json> bitrate_k(const ordered_json& v) {
    if (!v.is_string()) return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty() || s.back() == 'k') return std::nullopt;
    return ordered_json(s + "k");
}

// Only true is refused, since it asks for rules without giving any.
std::optional<ordered_json> audio_filters(const ordered_json& v) {
    if (v.is_boolean() && v.get<bool>())
        throw records::Invalid{"expected a list of audio rules, false or none, got flag true"};
    return std::nullopt;
}

}  // namespace profile_conversions

// ---- encoder settings by key ----------------------------------------------------

namespace {

// Calls fn(name, std::optional<SettingsType>&) for each encoder field of the profile.
template <class P, class Fn>
void for_each_settings_field(P& profile, Fn&& fn) {
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                using M = typename std::decay_t<decltype(field)>::Member;
                // The optional is const or changeable according to P, so one walk serves both
                // reading and storing.
                if constexpr (detail::optional_settings<M>::value) fn(field.name, profile.*field.member);
            };
            (one(f), ...);
        },
        Profile::record_table().fields);
}

}  // namespace

// Gives nullptr for an unknown key and for an encoder whose settings are not set. The pointer
// leads into this profile and is no longer valid once that field is cleared or the profile is
// gone.
const EncoderSettings* Profile::settings(std::string_view key) const {
    const EncoderSettings* found = nullptr;
    for_each_settings_field(*this, [&](std::string_view name, const auto& opt) {
        if (name == key && opt) found = &*opt;
    });
    return found;
}

EncoderSettings* Profile::settings(std::string_view key) {
    // Casting const away is allowed because the profile itself is not const in this overload.
    return const_cast<EncoderSettings*>(std::as_const(*this).settings(key));
}

// Copies the record into the field of its own type and leaves the other encoders' settings as they
// are. Returns false when no field fits.
bool Profile::set_settings(const EncoderSettings& record) {
    bool stored = false;
    for_each_settings_field(*this, [&](std::string_view, auto& opt) {
        using T = typename std::decay_t<decltype(opt)>::value_type;
        // Both the name and the actual type must match: a record whose name was changed is not
        // stored, even if its type has a field.
        if (stored || record.name != T::display_name) return;
        if (const auto* r = dynamic_cast<const T*>(&record)) {
            opt = *r;
            stored = true;
        }
    });
    return stored;
}

// Returns an empty AnySettings for an unknown key; load_encoder_settings throws for an unknown
// name instead.
AnySettings default_settings(std::string_view key) {
    AnySettings out;
    for_each_settings_type([&](auto type) {
        using T = typename decltype(type)::type;
        if (!out && T::key == key) out = T{};
    });
    return out;
}

// The stored name decides which type to load, so it is checked before anything else is read.
// Errors inside the chosen record come from records::load.
AnySettings load_encoder_settings(const ordered_json& stored) {
    if (!stored.is_object())
        throw records::ValidationError("EncoderSettings", "", "expected a map, got " + records::describe(stored));
    auto it = stored.find("name");
    if (it == stored.end()) throw records::ValidationError("EncoderSettings", "name", "field required");
    if (!it->is_string())
        throw records::ValidationError("EncoderSettings", "name", "expected text, got " + records::describe(*it));
    const auto& name = it->get_ref<const std::string&>();
    AnySettings out;
    for_each_settings_type([&](auto type) {
        using T = typename decltype(type)::type;
        if (!out && T::display_name == name) out = records::load<T>(stored);
    });
    if (!out)
        throw records::ValidationError("EncoderSettings", "name",
                                       "no encoder settings record is named \"" + name + "\"");
    return out;
}

// ---- audio rules -------------------------------------------------------------------

namespace {

std::string tag_text(const ordered_json& track, const char* tag) {
    auto tags = track.find("tags");
    if (tags == track.end() || !tags->is_object()) return {};
    auto it = tags->find(tag);
    if (it == tags->end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::optional<long long> whole_of(const ordered_json& track, const char* key) {
    auto it = track.find(key);
    if (it == track.end()) return std::nullopt;
    return records::whole_value(*it);
}

// Throws for a rule input that is no whole number, which ends the whole apply_audio_filters call
// instead of skipping the rule.
long long rule_number(const AudioMatch& rule) {
    if (auto n = records::parse_whole(rule.match_input)) return *n;
    throw tarvik::ValueError("Audio rule input \"" + rule.match_input + "\" is not a whole number");
}

}  // namespace

// Runs each rule over all tracks, so one track can be taken by several rules and then appears once
// for each. Without rules the result is empty, even when there are tracks.
std::vector<AudioPick> apply_audio_filters(const AudioFilters& audio_filters, const ordered_json& original_tracks) {
    const auto* rules = std::get_if<std::vector<AudioMatch>>(&audio_filters);
    if (!rules || rules->empty()) return {};

    // Pointers into original_tracks, which does not change during the call; entries that are not
    // maps are left out.
    std::vector<const ordered_json*> tracks;
    if (original_tracks.is_array())
        for (const auto& t : original_tracks)
            if (t.is_object()) tracks.push_back(&t);

    struct Taken {
        long long index;
        const ordered_json* track;
        const AudioMatch* rule;
    };
    std::vector<Taken> taken;
    for (const auto& rule : *rules) {
        std::vector<const ordered_json*> matches;
        switch (rule.match_item) {
            case MatchItem::ALL:
                matches = tracks;
                break;
            case MatchItem::TITLE: {
                const auto wanted = tarvik::utf8::lower(rule.match_input);
                for (const auto* t : tracks)
                    if (tarvik::utf8::lower(tag_text(*t, "title")).find(wanted) != std::string::npos)
                        matches.push_back(t);
                break;
            }
            case MatchItem::TRACK: {
                const auto wanted = rule_number(rule);
                // A track without a usable index gives an empty optional, which equals no number.
                for (const auto* t : tracks)
                    if (whole_of(*t, "index") == wanted) matches.push_back(t);
                break;
            }
            case MatchItem::LANGUAGE: {
                const auto* wanted = iso639::find(rule.match_input);
                // Without this stop, an unknown wanted language would be a null pointer and match
                // each track whose language is missing or unknown.
                if (!wanted) break;
                for (const auto* t : tracks)
                    if (iso639::find(tag_text(*t, "language")) == wanted) matches.push_back(t);
                break;
            }
            case MatchItem::CHANNELS: {
                const auto wanted = rule_number(rule);
                for (const auto* t : tracks)
                    if (whole_of(*t, "channels") == wanted) matches.push_back(t);
                break;
            }
        }
        // Has to come before the two cuts below: resize(1) on an empty list would add a null
        // track, and end() - 1 would be invalid.
        if (matches.empty()) continue;
        // A TRACK rule ignores the match type, as its number already names the track.
        if (rule.match_item != MatchItem::TRACK && rule.match_type == MatchType::FIRST) matches.resize(1);
        if (rule.match_item != MatchItem::TRACK && rule.match_type == MatchType::LAST)
            matches.erase(matches.begin(), matches.end() - 1);
        for (const auto* t : matches) taken.push_back({whole_of(*t, "index").value_or(-1), t, &rule});
    }
    // Puts the picks in track order, with tracks that have no index first, as -1. The sort is
    // stable, so picks of one track keep rule order: if rule A takes track 2 and rule B takes 1
    // and 2, the result is 1 by B, 2 by A, 2 by B.
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.index < b.index; });

    std::vector<AudioPick> out;
    out.reserve(taken.size());
    for (const auto& t : taken) out.emplace_back(Tessel(*t.track), *t.rule);
    return out;
}

}  // namespace korvane

/*
 * Decides whether a newer release than the running one is listed. The check fetches the listing as
 * JSON and passes it to the judging step, which touches no network and can be run on a hand-made
 * listing. Judging drops drafts, prereleases and tags that are not plain dotted numbers, sorts the
 * rest highest first, narrows them on old Windows, and compares the top one with the running
 * version. Fetch and parse errors become an outcome instead of reaching the caller.
 */
#include "korvane/downloads/release_check.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/base/version.h"
#include "korvane/downloads/addresses.h"
#include "korvane/models/config.h"
#include "korvane/models/json_text.h"
#include "korvane/platform/os_version.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/web.h"

namespace korvane::downloads {

namespace {

// The whole text must be digits: "", "5a", "-1" and a number too large for long long all give
// none.
std::optional<long long> whole(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Empty pieces are kept, so "5..2" gives "5", "" and "2", and empty text gives one empty piece.
// The result therefore has at least one element; the views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    while (true) {
        const auto at = text.find(sep);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// "5.8.2" -> {5, 8, 2}; none unless every piece is a whole number.
std::optional<std::vector<long long>> tag_numbers(std::string_view tag) {
    std::vector<long long> numbers;
    for (const auto& piece : split(tag, '.')) {
        auto n = whole(piece);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

// A missing key or a value that is not a boolean counts as false.
bool flag_of(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

struct Candidate {
    // Compared element by element, so 5.10 ranks above 5.9, and 5.8.0 above 5.8.
    std::vector<long long> numbers;
    // Points into the listing being judged, so a candidate must not outlive it.
    const ordered_json* release;
};

}  // namespace

std::optional<int> windows_release_number(std::string_view description) {
    // Kept in a named string because the pieces from the split are views into it.
    const std::string lowered = tarvik::text::lower_ascii(description);
    const auto fields = split(lowered, '-');
    if (fields.size() < 2) return std::nullopt;
    auto n = whole(fields[1]);
    // "Windows-10-10.0.19045" gives 10; a second field above 1000 or not purely digits gives none.
    if (!n || *n > 1000) return std::nullopt;
    return static_cast<int>(*n);
}

ReleaseCheck judge_listing(const ordered_json& listing, const ReleaseCheckSetup& setup) {
    ReleaseCheck result;
    std::vector<Candidate> candidates;
    if (listing.is_array()) {
        for (const auto& release : listing) {
            if (!release.is_object() || flag_of(release, "prerelease") || flag_of(release, "draft")) continue;
            if (auto numbers = tag_numbers(text_field(release, "tag_name"))) candidates.push_back({*numbers, &release});
        }
    }
    // Highest first; among equal numbers the listing's order holds.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.numbers > b.numbers; });

    if (tarvik::is_windows(setup.platform)) {
        const std::string description =
            setup.windows_description.empty() ? platform::windows_version_description() : setup.windows_description;
        // Stays 0 when no number can be read, which takes the legacy branch below.
        int release = 0;
        if (auto n = windows_release_number(description)) {
            release = *n;
        } else {
            log().warning(fmt::format("Could not extract Windows version from {}, please report this message",
                                      description));
        }
        if (release < 10) {
            log().debug(fmt::format("Detected legacy Windows version {}, looking for 4.x builds only", release));
            // From 5.8.2 and 4.12.0 only 4.12.0 stays. Reading the first number needs no check, as
            // a parsed tag holds at least one.
            std::erase_if(candidates, [](const Candidate& c) { return c.numbers.front() != 4; });
            if (candidates.empty()) {
                log().warning("No 4.x Versions found for legacy Windows");
                result.outcome = ReleaseCheck::Outcome::NoLegacyRelease;
                return result;
            }
        }
    }

    const std::string current = setup.current_version.empty() ? std::string(version) : setup.current_version;
    if (!candidates.empty()) {
        const Candidate& best = candidates.front();
        // Rebuilt from the numbers, so a tag "5.08" is reported as "5.8".
        const std::string candidate = fmt::format("{}", fmt::join(best.numbers, "."));
        const auto newer = VersionNumber::parse(candidate);
        const auto running = VersionNumber::parse(current);
        // If either version cannot be parsed, nothing is offered and the result is up to date.
        if (candidate != current && newer && running && *newer > *running) {
            result.outcome = ReleaseCheck::Outcome::Newer;
            result.version = candidate;
            result.html_url = text_field(*best.release, "html_url");
            auto assets = best.release->find("assets");
            if (assets != best.release->end() && assets->is_array()) {
                // When several match, the last one wins.
                for (const auto& asset : *assets) {
                    const std::string name = text_field(asset, "name");
                    const std::string url = text_field(asset, "browser_download_url");
                    // Skipped before the name tests, so an asset without an address cannot wipe
                    // one found earlier.
                    if (url.empty()) continue;
                    if (name.ends_with("win64.zip")) result.portable_url = url;
                    if (name.ends_with("installer.exe")) result.installer_url = url;
                }
            }
            log().debug("Newer version found: " + candidate);
            return result;
        }
    }
    log().debug("Korvane is up tp date");
    result.outcome = ReleaseCheck::Outcome::UpToDate;
    return result;
}

ReleaseCheck check_for_newer_release(const ReleaseCheckSetup& setup) {
    // An address that is set but empty is kept as it is and turns the check off; only an unset one
    // falls back to the build's.
    const std::string url = setup.listing_url.value_or(std::string(release_listing_url()));
    if (url.empty()) {
        log().debug("No release listing is set: the check for newer versions is skipped");
        return {.outcome = ReleaseCheck::Outcome::Skipped};
    }
    log().debug("Checking for newer versions of Korvane");
    ordered_json listing;
    try {
        auto reply = tarvik::download(url, {.save_to_file = false, .quiet = true, .timeout = setup.timeout});
        // A reply without a body becomes empty text, which the parser rejects by throwing, so it
        // ends as a failed check.
        listing = ordered_json::parse(reply.body.value_or(""));
    } catch (const std::exception& e) {
        log().warning(t("Could not connect to github to check for newer versions"));
        log().debug(fmt::format("The release listing could not be read: {}", e.what()));
        return {.outcome = ReleaseCheck::Outcome::Failed};
    }
    // Valid JSON that is not an array yields no candidates, not a failure.
    return judge_listing(listing, setup);
}

}  // namespace korvane::downloads

#pragma once
// The release check: is there a newer release of the application in its
// public release listing? This part reads and judges the listing; the GUI
// shows what it found.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "korvane/models/tessel.h"
#include "tarvik/shared_variables.h"

namespace korvane::downloads {

struct ReleaseCheckSetup {
    // Absent: the build's release listing. Empty (a build without one): no
    // check at all, only a debug line.
    std::optional<std::string> listing_url;
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    tarvik::Platform platform = tarvik::current_platform;
    // The platform description that holds the Windows release ("Windows-10-..."):
    // read from the system when empty and the platform is Windows.
    std::string windows_description;
    std::string current_version;  // empty: the program's own
};

struct ReleaseCheck {
    enum class Outcome {
        Failed,           // no connection, a time-out, an error status or no JSON
        UpToDate,         // nothing newer than the running version
        Newer,            // `version` is newer
        NoLegacyRelease,  // Windows before 10 and no 4.x release
        Skipped,          // no release listing to read
    };
    Outcome outcome = Outcome::UpToDate;
    std::string version;   // the candidate, its numbers joined by "."
    std::string html_url;  // the release's web page
    std::optional<std::string> installer_url;
    std::optional<std::string> portable_url;
};

// Requests the listing and judges it, logging on "korvane" as it goes; never raises.
ReleaseCheck check_for_newer_release(const ReleaseCheckSetup& setup = {});

// Judges a listing already read: drafts and pre-releases are passed over, and
// so are tags that are not whole numbers separated by "." (the comparison
// would mean nothing for them).
ReleaseCheck judge_listing(const ordered_json& listing, const ReleaseCheckSetup& setup = {});

// The Windows release in a description such as "Windows-10-10.0.19041-SP0":
// its second "-"-separated field as a whole number; none when it is not one.
std::optional<int> windows_release_number(std::string_view description);

}  // namespace korvane::downloads

/*
 * Checks how a release listing becomes a verdict on updates. The ReleaseListing tests hand JSON
 * built in memory to judge_listing, which needs no network, and compare the outcome, version and
 * links it returns. The ReleaseCheckOverHttp tests go through check_for_newer_release, which
 * fetches the listing from a loopback site first and so can also fail, time out or be skipped.
 * Both kinds start from the setup made by on(), whose running version is 5.8.2 unless a test says
 * otherwise. Where a result alone doesn't show the path taken, the captured log lines are checked
 * too.
 */
#include "korvane/downloads/release_check.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/loopback_site.h"

using korvane::ordered_json;
using korvane::downloads::ReleaseCheck;
using korvane::downloads::ReleaseCheckSetup;
using Outcome = ReleaseCheck::Outcome;
using tarvik::Platform;

namespace {

// One listing entry with a zip and an installer among its assets. The page and both download
// addresses contain the tag, so a test can tell from a link which release was picked.
ordered_json release(const std::string& tag, bool prerelease = false, bool draft = false) {
    return {{"tag_name", tag},
            {"prerelease", prerelease},
            {"draft", draft},
            {"html_url", "https://releases.example/" + tag},
            {"assets",
             {{{"name", "Korvane-" + tag + "-win64.zip"}, {"browser_download_url", "https://dl.example/" + tag + "/p.zip"}},
              {{"name", "Korvane-" + tag + "-installer.exe"},
               {"browser_download_url", "https://dl.example/" + tag + "/i.exe"}}}}};
}

// Cases that give only a platform run as 5.8.2 with a Windows 10 description. The listing address
// and time limit keep their defaults here, and the HTTP tests set them afterwards.
ReleaseCheckSetup on(Platform p, std::string windows = "Windows-10-10.0.19041-SP0", std::string running = "5.8.2") {
    return {.platform = p, .windows_description = std::move(windows), .current_version = std::move(running)};
}

}  // namespace

TEST(ReleaseListing, JudgedByTheHighestPlainRelease) {
    struct Case {
        const char* name;
        ordered_json listing;
        ReleaseCheckSetup setup;
        Outcome outcome;
        // Filled only for Newer; the other outcomes in the table leave it empty.
        std::string version;
    };
    // Versions compare part by part as numbers: 5.10.0 beats 5.9.9 because 10 > 9, though as text
    // it would sort lower. The reported version is rebuilt from those numbers, so the tag 5.09
    // comes back as 5.9. A JSON object in place of an array counts as nothing newer, not as a
    // failure. Listings with a single entry spell out array(), since braces around one JSON value
    // may be taken as a copy of it instead of an array.
    const Case cases[] = {
        {"same version", {release("5.8.1"), release("5.8.2")}, on(Platform::Linux), Outcome::UpToDate, ""},
        {"older only", {release("5.7"), release("4.9.9")}, on(Platform::Linux), Outcome::UpToDate, ""},
        {"newer, numbers not texts", {release("5.10.0"), release("5.9.9")}, on(Platform::Linux), Outcome::Newer,
         "5.10.0"},
        {"drafts and pre-releases are passed over",
         {release("6.0.0", true), release("7.0.0", false, true), release("5.8.2")},
         on(Platform::Linux),
         Outcome::UpToDate,
         ""},
        {"tags that are no numbers are passed over", {release("v9.0"), release("nightly"), release("5.9")},
         on(Platform::Linux), Outcome::Newer, "5.9"},
        {"a tag with leading zeros", ordered_json::array({release("5.09")}), on(Platform::Linux), Outcome::Newer, "5.9"},
        {"an empty listing", ordered_json::array(), on(Platform::Linux), Outcome::UpToDate, ""},
        {"not a listing", ordered_json{{"message", "rate limited"}}, on(Platform::Linux), Outcome::UpToDate, ""},
        {"legacy Windows takes the highest 4.x", {release("6.0.0"), release("4.2.1"), release("4.10.0")},
         on(Platform::Windows, "Windows-8.1-6.3.9600-SP0", "4.1"), Outcome::Newer, "4.10.0"},
        {"legacy Windows already on the highest 4.x", {release("6.0.0"), release("4.10.0")},
         on(Platform::Windows, "Windows-8.1-6.3.9600-SP0", "4.10.0"), Outcome::UpToDate, ""},
        {"legacy Windows without 4.x", ordered_json::array({release("6.0.0")}), on(Platform::Windows, "Windows-7-6.1.7601-SP1"),
         Outcome::NoLegacyRelease, ""},
        {"Windows 11", {release("6.0.0"), release("4.2.1")}, on(Platform::Windows, "Windows-11-10.0.22000-SP0"),
         Outcome::Newer, "6.0.0"},
    };
    for (const auto& c : cases) {
        const ReleaseCheck r = korvane::downloads::judge_listing(c.listing, c.setup);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name
        // tells which row failed.
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.version, c.version) << c.name;
    }
}

TEST(ReleaseListing, NewerReleaseNamesItsPageAndItsFiles) {
    kvtest::LogCapture logs;
    ordered_json newer = release("6.1.0");
    // When several assets match, the last one wins.
    newer["assets"].push_back({{"name", "Korvane-6.1.0-arm-win64.zip"}, {"browser_download_url", "https://dl.example/last.zip"}});
    // The newer release stands second, so simply taking the first entry of the listing would fail
    // here.
    const auto r = korvane::downloads::judge_listing({release("5.8.2"), newer}, on(Platform::Windows));
    EXPECT_EQ(r.outcome, Outcome::Newer);
    EXPECT_EQ(r.html_url, "https://releases.example/6.1.0");
    // The added asset is a zip, so the installer link stays that of the release itself while the
    // portable link moves to the added one.
    EXPECT_EQ(r.installer_url, std::optional<std::string>("https://dl.example/6.1.0/i.exe"));
    EXPECT_EQ(r.portable_url, std::optional<std::string>("https://dl.example/last.zip"));
    EXPECT_TRUE(logs.has("DEBUG:Newer version found: 6.1.0"));

    // This entry has no prerelease, draft or assets keys. Missing flags count as false, so 7.0 is
    // still considered, and missing assets leave both links unset rather than failing the check.
    const auto bare = korvane::downloads::judge_listing(
        ordered_json::array({ordered_json{{"tag_name", "7.0"}, {"html_url", "https://r.example/7"}}}),
                                                        on(Platform::Linux));
    EXPECT_EQ(bare.outcome, Outcome::Newer);
    EXPECT_EQ(bare.installer_url, std::nullopt);
    EXPECT_EQ(bare.portable_url, std::nullopt);
}

TEST(ReleaseListing, UnreadableWindowsVersionCountsAsLegacy) {
    kvtest::LogCapture logs;
    // With no number in the description the Windows version is taken as 0, which is below the
    // legacy bound. Of 6.0.0 and 4.1 only the 4.x build is then eligible, and it is newer than the
    // running 4.0.
    const auto r = korvane::downloads::judge_listing({release("6.0.0"), release("4.1")},
                                                     on(Platform::Windows, "Windows", "4.0"));
    EXPECT_EQ(r.version, "4.1");
    EXPECT_TRUE(logs.has("WARNING:Could not extract Windows version from Windows, please report this message"));
    EXPECT_TRUE(logs.has("DEBUG:Detected legacy Windows version 0, looking for 4.x builds only"));
    // Only a whole number after the name is read: 10 is, 8.1 is not and gives nullopt.
    EXPECT_EQ(korvane::downloads::windows_release_number("Windows-10-10.0.19041-SP0"), 10);
    EXPECT_EQ(korvane::downloads::windows_release_number("Windows-8.1-6.3.9600"), std::nullopt);
}

TEST(ReleaseCheckOverHttp, ListingFailuresAndTimeLimit) {
    kvtest::LogCapture logs;
    kvtest::LoopbackSite site;
    site.body("/newer", ordered_json::array({release("9.0.0")}).dump(), "application/json");
    site.body("/current", ordered_json::array({release("5.8.2")}).dump(), "application/json");
    site.body("/garbage", "<html>not json</html>", "text/html");
    site.status("/broken", 500);
    // The body announces a newer release, so a Failed outcome for this path can only come from
    // giving up before the answer arrives.
    site.slow("/slow", 10, ordered_json::array({release("9.0.0")}).dump());

    // Makes a fresh setup for each call, so a short limit in one check doesn't carry over to the
    // next. The default limit is long enough not to decide the outcome of the quick paths.
    auto check = [&](const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        ReleaseCheckSetup setup = on(Platform::Linux);
        setup.listing_url = site.url(path);
        setup.timeout = limit;
        return korvane::downloads::check_for_newer_release(setup);
    };
    EXPECT_EQ(check("/newer").outcome, Outcome::Newer);
    EXPECT_EQ(check("/current").outcome, Outcome::UpToDate);
    EXPECT_TRUE(logs.has("DEBUG:Korvane is up tp date"));
    // Text that doesn't parse as JSON is a failure, unlike the parsed object without a listing in
    // the table above, which counts as up to date.
    EXPECT_EQ(check("/garbage").outcome, Outcome::Failed);
    EXPECT_EQ(check("/broken").outcome, Outcome::Failed);
    EXPECT_EQ(check("/nowhere").outcome, Outcome::Failed);
    EXPECT_TRUE(logs.has("WARNING:Could not connect to github to check for newer versions"));

    // The limit of a check the user asked for.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check("/slow", std::chrono::seconds(3)).outcome, Outcome::Failed);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call really waited for its 3 second limit, with 100 ms of
    // slack for timer precision. The upper bound shows that it used this limit and not the 15
    // seconds of the default.
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(took, std::chrono::milliseconds(6000));
}

TEST(ReleaseCheckOverHttp, NoListingMeansNoCheck) {
    kvtest::LogCapture logs;
    ReleaseCheckSetup setup = on(Platform::Linux);
    setup.listing_url = "";
    // Skipped is kept apart from Failed so that a missing listing raises no warning. The absent
    // "Checking" line shows that the call returns before the check itself starts.
    EXPECT_EQ(korvane::downloads::check_for_newer_release(setup).outcome, Outcome::Skipped);
    EXPECT_TRUE(logs.has("DEBUG:No release listing is set: the check for newer versions is skipped"));
    EXPECT_FALSE(logs.has_prefix("WARNING:"));
    EXPECT_FALSE(logs.has("DEBUG:Checking for newer versions of Korvane"));
}

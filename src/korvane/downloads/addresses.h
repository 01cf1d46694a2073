#pragma once
// The project's addresses the GUI process reads over the network or offers
// to the user, settings of the build.

#include <string_view>

namespace korvane::downloads {

// The project's release listing: a JSON array of releases.
std::string_view release_listing_url();
// The latest release of the FFmpeg build series: one JSON release object.
std::string_view ffmpeg_release_url();
// The build series' public release page, for people to look at.
std::string_view ffmpeg_releases_page();
// The project's issue page (empty when the project has none).
std::string_view issue_page();

}  // namespace korvane::downloads

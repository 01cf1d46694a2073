/*
 * Hands out addresses fixed when the program is built: each function returns a view of a build
 * setting's text.
 */
#include "korvane/downloads/addresses.h"

namespace korvane::downloads {

std::string_view release_listing_url() { return KORVANE_RELEASES_URL; }
std::string_view ffmpeg_release_url() { return KORVANE_FFMPEG_RELEASE_URL; }
std::string_view ffmpeg_releases_page() { return KORVANE_FFMPEG_RELEASES_PAGE; }
std::string_view issue_page() { return KORVANE_ISSUE_PAGE; }

}  // namespace korvane::downloads

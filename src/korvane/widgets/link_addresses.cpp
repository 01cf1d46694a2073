/*
 * Hands out link targets and names in two ways: one changeable record of the project's own pages,
 * and fixed text views for the rest. The record is shared by reference, so a change made through
 * it reaches later callers, while the views have no setter.
 */
#include "korvane/widgets/link_addresses.h"

#include "korvane/downloads/addresses.h"

namespace korvane::addresses {

ProjectPages& project_pages() {
    // Built on the first call and kept for the life of the process. The designated initialisers
    // must follow the order in which ProjectPages declares its fields, or C++ rejects them. The
    // two downloads addresses are copied into strings, so editing them here leaves their source
    // alone.
    static ProjectPages pages{.releases = std::string(downloads::release_listing_url()),
                              .documentation = KORVANE_DOCUMENTATION_PAGE,
                              .issues = std::string(downloads::issue_page()),
                              .licenses = KORVANE_LICENSES_PAGE,
                              .tarvik = KORVANE_TARVIK_PAGE,
                              .hdr10plus_help = KORVANE_HDR10PLUS_HELP_PAGE,
                              .cover_guide = KORVANE_COVER_GUIDE_PAGE};
    return pages;
}

// A view owns no text, so each macro used from here on must expand to text that outlives the call,
// such as a string literal.
std::string_view license() { return KORVANE_LICENSE; }
std::string_view runtime_page() { return KORVANE_RUNTIME_PAGE; }
std::string_view json_page() { return KORVANE_JSON_PAGE; }
std::string_view ffmpeg_page() { return KORVANE_FFMPEG_PAGE; }
std::string_view nvencc_page() { return KORVANE_NVENCC_PAGE; }
std::string_view qsvencc_page() { return KORVANE_QSVENCC_PAGE; }
std::string_view vceencc_page() { return KORVANE_VCEENCC_PAGE; }
std::string_view hdr10plus_tool_page() { return KORVANE_HDR10PLUS_TOOL_PAGE; }
std::string_view x265_guide_page() { return KORVANE_X265_GUIDE_PAGE; }
std::string_view hdr10_guide_page() { return KORVANE_HDR10_GUIDE_PAGE; }
std::string_view x264_guide_page() { return KORVANE_X264_GUIDE_PAGE; }
std::string_view svt_av1_guide_page() { return KORVANE_SVT_AV1_GUIDE_PAGE; }
std::string_view av1_guide_page() { return KORVANE_AV1_GUIDE_PAGE; }
std::string_view rav1e_page() { return KORVANE_RAV1E_PAGE; }
std::string_view vp9_guide_page() { return KORVANE_VP9_GUIDE_PAGE; }
std::string_view vp9_hdr_guide_page() { return KORVANE_VP9_HDR_GUIDE_PAGE; }
std::string_view nvencc_options_page() { return KORVANE_NVENCC_OPTIONS_PAGE; }
std::string_view qsvencc_options_page() { return KORVANE_QSVENCC_OPTIONS_PAGE; }
std::string_view vceencc_options_page() { return KORVANE_VCEENCC_OPTIONS_PAGE; }
std::string_view vaapi_guide_page() { return KORVANE_VAAPI_GUIDE_PAGE; }
std::string_view packaged_with() { return KORVANE_PACKAGED_WITH; }
std::string_view packaged_with_page() { return KORVANE_PACKAGED_WITH_PAGE; }

}  // namespace korvane::addresses

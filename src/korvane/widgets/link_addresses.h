#pragma once
// The pages the settings and About windows, the Help menu, the encoder
// panels and the cover tab link to, and the licence the About window names:
// settings of the build, compiled into one unit.

#include <string>
#include <string_view>

namespace korvane::addresses {

// The project's own pages. A build without a public host leaves them empty,
// and then the window offers no entry or link that would open one (and makes
// no release check). Read where a window is built; tests change them.
struct ProjectPages {
    std::string releases;        // the release listing the release check reads
    std::string documentation;   // Help, "Korvane Wiki"
    std::string issues;          // Help, "Report Issue", and the change log's issue numbers
    std::string licenses;        // the About window's "LICENSES"
    std::string tarvik;          // the About window's tarvik entry
    std::string hdr10plus_help;  // the x265 panel's "HDR10+ Metadata Extraction"
    std::string cover_guide;     // the cover tab's guide to cover thumbnails
};
// The build's, for the process (GUI thread only).
ProjectPages& project_pages();

std::string_view license();        // the program's licence, such as "MIT"
std::string_view runtime_page();   // the C++ run-time library
std::string_view json_page();      // the JSON library the records are kept in
std::string_view ffmpeg_page();
std::string_view nvencc_page();
std::string_view qsvencc_page();
std::string_view vceencc_page();
std::string_view hdr10plus_tool_page();
// The guides of the x265 panel: FFmpeg's H.265 guide and its libx265 options,
// through which the HDR10 values are given.
std::string_view x265_guide_page();
std::string_view hdr10_guide_page();
// The guides of the other software-encoder panels.
std::string_view x264_guide_page();
std::string_view svt_av1_guide_page();  // the SVT-AV1 and AVIF panels
std::string_view av1_guide_page();      // FFmpeg's AV1 guide, from the AOM panel
std::string_view rav1e_page();
std::string_view vp9_guide_page();
std::string_view vp9_hdr_guide_page();
// The hardware tools' option references and FFmpeg's VA-API guide, from their panels.
std::string_view nvencc_options_page();
std::string_view qsvencc_options_page();
std::string_view vceencc_options_page();
std::string_view vaapi_guide_page();
// The tool a packaged build was made with; an empty name leaves it unnamed.
std::string_view packaged_with();
std::string_view packaged_with_page();

}  // namespace korvane::addresses

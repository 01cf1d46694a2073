#pragma once
// The FFmpeg download: the newest Windows build of the public FFmpeg build
// series, unpacked into the per-user FFmpeg folder where the tool lookup finds
// it. The GUI runs it as a task of its progress window and supplies the
// progress, the stop flag and the dialogs through the hooks below.
//
// The old build is replaced only once the new one is complete: the archive is
// downloaded under a temporary name, unpacked through the refusing extraction,
// checked for its two tools, and only then moved over the old files (which are
// put back when the move fails). A failed or cancelled download leaves the
// folder as it was.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/models/tessel.h"
#include "tarvik/shared_variables.h"

namespace korvane::downloads {

// Names inside the FFmpeg folder.
inline constexpr std::string_view ffmpeg_archive_name = "ffmpeg-full.zip";
inline constexpr std::string_view extract_folder_name = "temp_download";
// Where the old build waits while the new one moves in.
inline constexpr std::string_view previous_build_name = "temp_previous";

struct FfmpegAsset {
    std::string name;
    std::string url;
    std::optional<std::uint64_t> size;  // none when the release names none (or 0)
};

// The first asset whose name contains "master-latest-win64-gpl.zip", or begins
// with "ffmpeg-N-" and ends with "win64-gpl.zip".
std::optional<FfmpegAsset> ffmpeg_asset(const ordered_json& release);

// The download's progress (0 to 90) after `received` bytes of an archive of
// `size` bytes: cut to a whole number and never above 90; 0 while the size is
// unknown.
int download_percent(std::uint64_t received, std::optional<std::uint64_t> size);

struct FfmpegDownload {
    std::string release_url;     // empty: the build's FFmpeg release address
    std::string releases_page;   // empty: the build's release page
    std::filesystem::path ffmpeg_folder;  // empty: the per-user FFmpeg folder
    tarvik::Platform platform = tarvik::current_platform;  // the tools' names, the extraction's name rules
    std::chrono::milliseconds listing_timeout = std::chrono::seconds(15);

    // Progress 0 to 100, reported about every megabyte and at the last steps.
    std::function<void(int)> progress;
    // True once the user asked to stop; looked at after each block.
    std::function<bool()> stopped;
    // Shows an information dialog.
    std::function<void(const std::string&)> message;
    // An HTML link for the messages; a plain anchor when not given.
    std::function<std::string(const std::string& url, const std::string& text)> link;
};

enum class DownloadOutcome { Finished, Cancelled };

// Runs the download. A cancel cleans up, shows "Download Cancelled" and returns
// Cancelled; a failure shows its message and raises.
DownloadOutcome latest_ffmpeg(const FfmpegDownload& job);

}  // namespace korvane::downloads

#include "korvane/downloads/ffmpeg_download.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "korvane/models/exceptions.h"
#include "korvane/models/json_text.h"
#include "korvane/base/language.h"
#include "korvane/downloads/addresses.h"
#include "korvane/tools/tool_discovery.h"
#include "tarvik/file_operations_archive.h"
#include "tarvik/log.h"
#include "tarvik/web.h"

namespace korvane::downloads {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t block = 1024;
constexpr std::uint64_t blocks_per_report = 1000;

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Entry names of a folder, sorted, so "first" means the same on every system.
std::vector<std::string> entry_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A replacement interrupted by the end of the process left the old build set
// aside: what the FFmpeg folder lacks goes back before anything else happens.
void restore_previous_build(const fs::path& folder, const fs::path& previous) {
    std::error_code ec;
    if (!fs::is_directory(previous, ec)) return;
    for (const auto& name : entry_names(previous))
        if (!present(folder / name)) fs::rename(previous / name, folder / name, ec);
    remove_quietly(previous);
}

// What a run leaves in the FFmpeg folder, taken away on every way out but
// success: the extract folder, the archive once the run owns that name, and a
// replacement cut short (the new build's files go, the old build comes back
// as it does after an interrupted run).
class Leftovers {
public:
    Leftovers(const fs::path& folder, const fs::path& archive, const fs::path& extract_dir, const fs::path& previous)
        : folder_(folder), archive_(archive), extract_dir_(extract_dir), previous_(previous) {}
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
    ~Leftovers() {
        try {
            clean_up();
        } catch (const std::exception& e) {
            tarvik::logging::get_logger("korvane").warning(std::string("Could not clean up the FFmpeg folder: ") + e.what());
        }
    }

    // The archive under its final name is this run's from here on.
    void own_archive() { archive_owned_ = true; }
    // The replacement has begun: the old build waits in the previous-build
    // folder, and each name moved in from the new build is told.
    void replacing() { replacing_ = true; }
    void moved_in(const std::string& name) { moved_in_.push_back(name); }
    // Takes everything away now; later calls and the destructor do nothing.
    void clean_up() {
        if (done_) return;
        done_ = true;
        for (const auto& name : moved_in_) remove_quietly(folder_ / name);
        if (replacing_) {
            restore_previous_build(folder_, previous_);
            remove_quietly(previous_);  // also when it is no folder
        }
        if (archive_owned_) remove_quietly(archive_);
        remove_quietly(extract_dir_);
    }
    // The run succeeded: nothing is taken away.
    void keep() { done_ = true; }

private:
    const fs::path& folder_;
    const fs::path& archive_;
    const fs::path& extract_dir_;
    const fs::path& previous_;
    bool archive_owned_ = false;
    bool replacing_ = false;
    bool done_ = false;
    std::vector<std::string> moved_in_;
};

}  // namespace

std::optional<FfmpegAsset> ffmpeg_asset(const ordered_json& release) {
    if (!release.is_object()) return std::nullopt;
    auto assets = release.find("assets");
    if (assets == release.end() || !assets->is_array()) return std::nullopt;
    for (const auto& asset : *assets) {
        if (!asset.is_object()) continue;
        const std::string name = text_field(asset, "name");
        const bool matches = name.find("master-latest-win64-gpl.zip") != std::string::npos ||
                             (name.starts_with("ffmpeg-N-") && name.ends_with("win64-gpl.zip"));
        if (!matches) continue;
        FfmpegAsset found{.name = name, .url = text_field(asset, "browser_download_url")};
        auto size = asset.find("size");
        if (size != asset.end() && size->is_number_integer() && size->get<long long>() > 0)
            found.size = size->get<std::uint64_t>();
        return found;
    }
    return std::nullopt;
}

int download_percent(std::uint64_t received, std::optional<std::uint64_t> size) {
    if (!size || *size == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(90, received * 90 / *size));
}

DownloadOutcome latest_ffmpeg(const FfmpegDownload& job) {
    auto& log = tarvik::logging::get_logger("korvane");
    const fs::path folder = job.ffmpeg_folder.empty() ? user_ffmpeg_dir() : job.ffmpeg_folder;
    const fs::path extract_dir = folder / extract_folder_name;
    const fs::path archive = folder / ffmpeg_archive_name;
    const fs::path previous = folder / previous_build_name;
    const std::string release_url = job.release_url.empty() ? std::string(ffmpeg_release_url()) : job.release_url;
    const std::string page = job.releases_page.empty() ? std::string(ffmpeg_releases_page()) : job.releases_page;

    auto progress = [&](int value) {
        if (job.progress) job.progress(value);
    };
    auto stopped = [&] { return job.stopped && job.stopped(); };
    auto message = [&](const std::string& text) {
        if (job.message) job.message(text);
    };
    auto link = [&](const std::string& url, const std::string& text) {
        return job.link ? job.link(url, text) : fmt::format("<a href=\"{}\">{}</a>", url, text);
    };

    fs::create_directories(folder);
    restore_previous_build(folder, previous);
    remove_quietly(extract_dir);
    if (present(extract_dir)) {
        message(t("Could not delete previous temp extract directory: ") + extract_dir.string());
        throw KorvaneError("Could not delete previous temp extract directory");
    }

    Leftovers leftovers(folder, archive, extract_dir, previous);
    // A cancel takes the archive's name too, and cleans up before it tells.
    auto cancelled = [&] {
        leftovers.own_archive();
        leftovers.clean_up();
        message(t("Download Cancelled"));
        return DownloadOutcome::Cancelled;
    };

    ordered_json release;
    try {
        auto reply = tarvik::download(release_url, {.save_to_file = false, .quiet = true, .timeout = job.listing_timeout});
        release = ordered_json::parse(reply.body.value_or(""));
    } catch (...) {
        message(t("Could not connect to github to check for newer versions."));
        throw;
    }
    if (stopped()) return cancelled();

    const auto asset = ffmpeg_asset(release);
    if (!asset) {
        message(t("Could not find any matching FFmpeg expected patterns, please check") + " " + t("latest release from") +
                " " + link(page, page) + " and reach out to Korvane team about this issue if they exist.");
        throw KorvaneError("");
    }

    // Reported about every megabyte; each report is where the GUI sees a cancel.
    std::uint64_t next_report = 0;
    const tarvik::DownloadResult got =
        tarvik::download(asset->url, {.save_dir = folder,
                                      .filename = std::string(ffmpeg_archive_name),
                                      .block_size = block,
                                      .overwrite = true,
                                      .progress = [&](std::uint64_t received, std::optional<std::uint64_t> told) {
                                          if (received >= next_report) {
                                              progress(download_percent(received, asset->size ? asset->size : told));
                                              while (next_report <= received) next_report += block * blocks_per_report;
                                          }
                                          return !stopped();
                                      }});
    if (got.cancelled) return cancelled();
    leftovers.own_archive();

    std::error_code ec;
    const auto archive_size = fs::file_size(archive, ec);
    if (ec || archive_size < 1000) {
        message(t("FFmpeg was not properly downloaded as the file size is too small"));
        throw KorvaneError(fmt::format("The downloaded FFmpeg archive holds only {} bytes", ec ? 0 : archive_size));
    }

    auto not_extracted = [&] { message(t("Could not extract FFmpeg files from") + " " + archive.string() + "!"); };
    auto unusable = [&](const std::string& why) {
        not_extracted();
        throw KorvaneError(why);
    };
    try {
        tarvik::extract(archive, {.path = extract_dir, .platform = job.platform});
    } catch (...) {
        not_extracted();
        throw;
    }
    if (stopped()) return cancelled();

    // The build's own top folder, which must hold both tools before anything old is touched.
    fs::path top;
    for (const auto& name : entry_names(extract_dir)) {
        if (name.starts_with("ffmpeg-") && fs::is_directory(extract_dir / name, ec)) {
            top = extract_dir / name;
            break;
        }
    }
    if (top.empty()) unusable("The downloaded archive holds no FFmpeg build folder");
    const bool windows = tarvik::is_windows(job.platform);
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        const fs::path file = top / "bin" / (std::string(tool) + (windows ? ".exe" : ""));
        if (!fs::is_regular_file(file, ec)) unusable("The downloaded FFmpeg build lacks " + file.filename().string());
    }

    progress(95);
    // Set the old build aside: its known files and whatever the new build brings under the same names.
    std::vector<std::string> replaced = {"bin", "doc", "LICENSE.txt"};
    for (const auto& name : entry_names(top))
        if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) replaced.push_back(name);
    try {
        leftovers.replacing();
        fs::create_directories(previous);
        for (const auto& name : replaced) {
            if (!present(folder / name)) continue;
            fs::rename(folder / name, previous / name);
        }
        remove_quietly(archive);
        progress(96);
        for (const auto& name : entry_names(top)) {
            fs::rename(top / name, folder / name);
            leftovers.moved_in(name);
        }
    } catch (const std::exception& e) {
        message(t("Error while moving files in") + " " + folder.string() + ": " + e.what());
        throw;
    }
    leftovers.keep();
    remove_quietly(previous);
    progress(98);
    remove_quietly(top);
    progress(100);
    log.info(fmt::format("FFmpeg {} unpacked into {}", asset->name, folder.string()));
    return DownloadOutcome::Finished;
}

}  // namespace korvane::downloads

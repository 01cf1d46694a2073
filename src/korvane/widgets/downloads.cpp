/*
 * Puts dialogs around two jobs done in the downloads namespace: checking for a release and
 * fetching FFmpeg. The check turns its outcome into at most one message. The fetch is described as
 * a task, whose command takes a job from the task's arguments, fills in its callbacks and runs it.
 */
#include "korvane/widgets/downloads.h"

#include <memory>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/link_addresses.h"

namespace korvane {

void latest_korvane(KorvaneApp& app, bool show_new_dialog, downloads::ReleaseCheckSetup setup) {
    using Outcome = downloads::ReleaseCheck::Outcome;
    // Replaces whatever timeout the caller put in the setup, whereas a listing address given there
    // is kept.
    setup.timeout = show_new_dialog ? std::chrono::seconds(3) : std::chrono::seconds(15);
    if (!setup.listing_url) setup.listing_url = addresses::project_pages().releases;
    const auto found = downloads::check_for_newer_release(setup);
    const std::string theme = app.korvane.config ? app.korvane.config->theme : std::string("rezu");
    switch (found.outcome) {
    case Outcome::Failed:
        if (show_new_dialog) message(t("Could not connect to github to check for newer versions"));
        return;
    case Outcome::NoLegacyRelease:
    case Outcome::Skipped:
        return;
    case Outcome::UpToDate:
        if (show_new_dialog) message(t("You are using the latest version of Korvane") + " <br>");
        return;
    case Outcome::Newer:
        break;
    }
    std::string links;
    if (found.installer_url)
        links += link(*found.installer_url,
                      t("Download") + " Korvane " + t("installer") + " " + found.version, theme) + "<br><br>";
    if (found.portable_url)
        links += link(*found.portable_url, t("Download") + " Korvane " + t("portable") + " " + found.version, theme) +
                 "<br><br>";
    // Direct downloads are offered on Windows only. With both URLs found, Windows shows two links;
    // another platform, or a release with neither URL, gets the single link to the release page.
    if (links.empty() || !tarvik::is_windows(setup.platform))
        links = link(found.html_url, t("View") + " Korvane " + found.version, theme);
    message(t("There is a newer version of Korvane available!") + " <br><br> " + links + " <br>", t("New Version"));
}

bool ask_for_ffmpeg() {
    const std::string title = t("FFmpeg not found!");
    const auto answer = yes_no_message("<h2>" + title + "</h2> <br> " + t("Automatically download FFmpeg?"), title);
    // Comparing with an engaged optional makes false and nullopt fall through alike, so closing
    // the dialog counts as a refusal.
    if (answer == std::optional<bool>(true)) return true;
    throw StartupExit{1};
}

Task ffmpeg_download_task(TaskArguments arguments) {
    return {t("Downloading FFmpeg"), latest_ffmpeg, std::move(arguments)};
}

void latest_ffmpeg(TaskCall& call) {
    downloads::FfmpegDownload job;
    // A copy, so the callbacks set below go into the local job and leave the caller's argument as
    // it was.
    if (auto* given = call.arguments.find<downloads::FfmpegDownload>("job")) job = *given;
    // Shared, since the connection to the stop signal may outlive this call.
    auto stop = std::make_shared<bool>(false);
    if (auto* stop_signal = call.arguments.find<StopSignal>("stop_signal")) stop_signal->connect([stop] { *stop = true; });
    const ProgressSignal* signal = call.arguments.find<ProgressSignal>("signal");
    // Holds a pointer, not the signal itself, so the signal has to outlive the download; without
    // one, progress is dropped.
    job.progress = [signal](int value) {
        if (signal) signal->send(value);
    };
    job.stopped = [stop] { return *stop; };
    job.message = [](const std::string& text) { message(text); };
    const std::string theme = call.config.theme;
    job.link = [theme](const std::string& url, const std::string& text) { return link(url, text, theme); };
    downloads::latest_ffmpeg(job);
}

}  // namespace korvane

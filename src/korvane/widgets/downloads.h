#pragma once
// The dialogs around the release check and the FFmpeg download; the work
// itself is korvane_downloads'.

#include "korvane/downloads/ffmpeg_download.h"
#include "korvane/downloads/release_check.h"
#include "korvane/widgets/progress_bar.h"

namespace korvane {

class KorvaneApp;

// The release check. Silent unless it finds a newer release, or unless the
// user asked (`show_new_dialog`), when the up-to-date state and a failure are
// shown too; an asked check waits 3 seconds, a silent one 15. `setup` holds the
// listing's address and the platform for tests.
void latest_korvane(KorvaneApp& app, bool show_new_dialog = false, downloads::ReleaseCheckSetup setup = {});

// Asks whether to download FFmpeg: true on yes; anything else ends the
// start-up with code 1 (StartupExit).
bool ask_for_ffmpeg();

// The signal task "Downloading FFmpeg". Its named argument "job", when given,
// is a downloads::FfmpegDownload whose addresses and folder it takes.
Task ffmpeg_download_task(TaskArguments arguments = {});

// The task's command: the download with this window's progress, stop flag and dialogs.
void latest_ffmpeg(TaskCall& call);

}  // namespace korvane

// The lookups every page shares: the status tab names a video and a command
// by their identifiers when the worker starts one.
#include "korvane/widgets/main/main_page.h"

#include "korvane/base/language.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/video.h"
#include "korvane/widgets/application.h"

namespace korvane {

std::shared_ptr<Video> MainPage::find_video(std::string_view uuid) const {
    for (const auto& video : app.korvane.conversion_list)
        if (video && video->uuid == uuid) return video;
    throw VaneError(t("No video found for") + " " + std::string(uuid));
}

int MainPage::find_command(const Video& video, std::string_view uuid) const {
    const auto& commands = video.video_settings.conversion_commands;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (commands[i].uuid == uuid) return static_cast<int>(i) + 1;
    throw VaneError(t("No command found for") + " " + std::string(uuid));
}

}  // namespace korvane

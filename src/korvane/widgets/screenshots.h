#pragma once
// The screenshot driver of `make screenshots`, for looking at the product: with
// KV_SCREENSHOTS naming a folder, the GUI process draws each registered view
// into "<folder>/<name>.png" once its start-up is done, then quits.
// KV_SCREENSHOT_CLIP names a generated clip for the views that need a source.
// A new window joins with one entry in screenshot_views().

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace korvane {

class Container;
class KorvaneApp;

// How the views taken during a conversion come by their run.
enum class ScreenshotRuns {
    real,   // Convert as a user presses it: the worker runs the encoder, and the view waits for its end
    shown,  // the running state set through the videos' status records alone: nothing is sent, nothing runs
};

struct ScreenshotScene {
    KorvaneApp& app;
    Container& container;
    std::optional<std::filesystem::path> clip;
    // Windows a view built for its picture, closed once all are drawn.
    std::vector<std::unique_ptr<QWidget>> keep;
    // Run once the view's picture is taken (a menu closes its pop-up there).
    std::vector<std::function<void()>> after_picture;
    ScreenshotRuns runs = ScreenshotRuns::real;
};

struct ScreenshotView {
    std::string name;  // the PNG's name
    // Shows the view and returns the widget to draw.
    std::function<QWidget*(ScreenshotScene&)> show;
};

const std::vector<ScreenshotView>& screenshot_views();

// KV_SCREENSHOTS, when set and not empty.
std::optional<std::filesystem::path> screenshot_folder();

// Fixes this (the GUI) thread's random source, which draws the names and the
// greeting the pictures show, from the screenshot folder's name: two runs
// draw the same ones, two passes different ones.
void fix_random_for_screenshots();

// The commands of a load that only read the clip: ffprobe's reports, and the
// FFmpeg searches whose frames go to the null muxer or the null device. The
// views keep their answers (see probe/kept_answers.h), since they load
// one unchanged clip again and again.
bool only_reads(const std::vector<std::string>& command);

// Shows each view in turn and hands `each` the widget to draw once its layout
// has settled; a view that cannot be shown is logged and skipped. A load's
// probes that only read the clip run once (only_reads). The
// pictures take real runs; a check that needs only the look of one (its
// texts, its sizes) can have it shown instead.
void show_screenshot_views(KorvaneApp& app, const std::function<void(const ScreenshotView&, QWidget&)>& each,
                           ScreenshotRuns runs = ScreenshotRuns::real);

// Draws every view into the folder and returns the files written; starts by
// fixing the random source. Each text a view cuts off is logged as an error
// beginning "Text cut off in <view>: ".
std::vector<std::filesystem::path> take_screenshots(KorvaneApp& app, const std::filesystem::path& folder);

// Draws them once the event loop runs, then ends it.
void schedule_screenshots(KorvaneApp& app, const std::filesystem::path& folder);

}  // namespace korvane

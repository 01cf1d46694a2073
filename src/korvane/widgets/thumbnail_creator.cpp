/*
 * Runs one FFmpeg preview command on its own thread and turns its exit code and output into log
 * lines and status numbers. The thread collects the child's output while watching a stop flag,
 * then hands both to a judging function that touches no thread state. Results leave only as
 * signals, log lines before statuses. A stop request makes the run end without a result, and
 * destruction requests one before waiting for the thread.
 */
#include "korvane/widgets/thumbnail_creator.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "korvane/base/language.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main/main_page.h"
#include "tarvik/subprocess.h"

namespace korvane {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string shown(const std::vector<std::string>& command) {
    std::string out = "[";
    // For display only: the arguments ffmpeg and -i come out as ['ffmpeg', '-i'], and quotes
    // inside an argument are not escaped.
    for (std::size_t i = 0; i < command.size(); ++i) out += (i ? ", '" : "'") + command[i] + "'";
    return out + "]";
}

}  // namespace

ThumbnailOutcome judge_thumbnail_run(int returncode, std::string_view output) {
    if (returncode <= 0) return {{}, {1}};
    const std::string text = tarvik::subprocess::to_valid_utf8(output, true);
    ThumbnailOutcome outcome;
    // This line comes in addition to the general error below, so a missing zscale filter gives two
    // lines and the single status 0.
    if (contains(text, "No such filter: 'zscale'"))
        outcome.lines.push_back(
            "ERROR:Could not generate thumbnail because you are using an outdated FFmpeg! Please use FFmpeg 4.3+ "
            "built against the latest zimg libraries. Static builds available at " +
            std::string(addresses::ffmpeg_page()));
    if (contains(text, "OpenCL mapping not usable")) {
        outcome.lines.emplace_back("ERROR trying to use OpenCL for thumbnail generation");
        outcome.statuses.push_back(2);
    } else {
        outcome.lines.push_back("ERROR:" + t("Could not generate thumbnail") + ": " + text);
    }
    // Follows the 2 of an OpenCL failure, so that case yields 2, 0 and other failures just 0.
    outcome.statuses.push_back(0);
    return outcome;
}

ThumbnailCreator::ThumbnailCreator(MainPage& main_page, std::vector<std::string> arguments)
    : QThread(&main_page), main(main_page), command(std::move(arguments)) {}

ThumbnailCreator::~ThumbnailCreator() {
    // Must come before the join, whose wait has no time limit and would otherwise last until
    // FFmpeg finished by itself.
    stop();
    join();
}

void ThumbnailCreator::join() {
    wait();
    end_.joined();
}

void ThumbnailCreator::run() {
    const RunEnd::Mark ending(end_);
    // Nothing may leave the thread: a failure is told like a failing FFmpeg.
    try {
        emit log_line(q("DEBUG:" + t("Generating thumbnail") + ": " + shown(command)));
        auto child = tarvik::subprocess::Child::spawn({.argv = command,
                                                       .in = tarvik::subprocess::Redirect::pipe(),
                                                       .out = tarvik::subprocess::Redirect::pipe(),
                                                       .err = tarvik::subprocess::Redirect::to_stdout()});
        // Read until FFmpeg closes its output, looking at the stop request
        // between reads, so a newer preview or a closing window never waits
        // for a slow frame.
        std::string output;
        char buffer[4096];
        const int fd = child.stdout_fd();
        while (true) {
            if (stop_.load()) {
                child.kill_tree();
                child.wait();
                return;
            }
            pollfd ready{fd, POLLIN, 0};
            // The 20 ms limit bounds how long a silent FFmpeg can delay the next look at the stop
            // flag.
            const int polled = ::poll(&ready, 1, 20);
            if (polled < 0 && errno != EINTR) break;
            if (polled <= 0) continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) break;
        }
        // Waiting only after the read loop matters: a child blocked on a full pipe would never
        // exit.
        const int code = child.wait();
        // Catches a stop that arrived after the loop's last check.
        if (stop_.load()) return;
        const ThumbnailOutcome outcome = judge_thumbnail_run(code, output);
        for (const auto& line : outcome.lines) emit log_line(q(line));
        for (const int s : outcome.statuses) emit status(s);
    } catch (const std::exception& e) {
        if (stop_.load()) return;
        emit log_line(q("ERROR:" + t("Could not generate thumbnail") + ": " + e.what()));
        emit status(0);
    }
}

}  // namespace korvane

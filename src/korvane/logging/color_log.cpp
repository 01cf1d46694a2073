/*
 * Colours console log lines by level and fits a logger with the handler that does it. Whether to
 * colour is settled once, when the handler is built, and append_line applies that choice to each
 * record. install_color_logging edits a copy of the logger's handler list and hands the finished
 * list back in one call.
 */
#include "korvane/logging/color_log.h"

#include <unistd.h>

#include <string>

namespace korvane {

namespace lg = tarvik::logging;

// Thresholds run from the highest down, so a level between two named ones takes the colour of the
// lower one.
std::string_view level_color(int level) {
    if (level >= lg::CRITICAL) return "\x1b[1;31m";
    if (level >= lg::ERROR) return "\x1b[31m";
    if (level >= lg::WARNING) return "\x1b[33m";
    if (level >= lg::INFO) return "";
    if (level >= lg::DEBUG) return "\x1b[32m";
    return "";
}

bool is_terminal(std::optional<int> fd) { return fd && ::isatty(*fd) == 1; }

ColorStreamHandler::ColorStreamHandler(std::ostream& stream, std::optional<bool> colored)
    : StreamHandler(stream), colored_(colored ? *colored : is_terminal(fileno())) {}

void ColorStreamHandler::append_line(std::string& out, const lg::LogRecord& record, const std::string& line) const {
    const std::string_view color = colored_ ? level_color(record.level) : std::string_view();
    if (color.empty()) {
        out += line;
        return;
    }
    out.append(color).append(line).append(color_reset);
}

std::shared_ptr<ColorStreamHandler> install_color_logging(lg::Logger& logger, int level, std::ostream& stream) {
    auto colored = std::make_shared<ColorStreamHandler>(stream);
    colored->set_level(level);
    lg::Logger::HandlerList list(logger.handlers()->begin(), logger.handlers()->end());
    for (auto& h : list) {
        auto* console = dynamic_cast<lg::StreamHandler*>(h.get());
        // Stream buffers are compared, not stream objects, so two streams sharing one buffer count
        // as the same console.
        if (console && !h->is_file_handler() && console->stream().rdbuf() == stream.rdbuf()) {
            colored->set_formatter(h->formatter());
            h = colored;  // in its place, so the order of the handlers stays
            logger.set_handlers(std::move(list));
            return colored;
        }
    }
    colored->set_formatter(std::make_shared<const lg::Formatter>(std::string(tarvik::log_formats.easy_read)));
    list.push_back(colored);
    logger.set_handlers(std::move(list));
    return colored;
}

}  // namespace korvane

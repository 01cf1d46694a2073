#pragma once
// The application's coloured console handler: each record's line in an ANSI
// colour chosen by its level, but only when the stream is a terminal (a pipe
// or a file gets the plain line).

#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "tarvik/log.h"

// Qt's empty `emit` macro would eat the handler's method (see tarvik/log.h).
#pragma push_macro("emit")
#undef emit

namespace korvane {

// The ANSI colour sequence of a level ("" for INFO and below-DEBUG levels).
std::string_view level_color(int level);
inline constexpr std::string_view color_reset = "\x1b[0m";

// True when the descriptor is a terminal.
bool is_terminal(std::optional<int> fd);

class ColorStreamHandler : public tarvik::logging::StreamHandler {
public:
    // `colored` forces the choice; by default it is taken from the stream.
    explicit ColorStreamHandler(std::ostream& stream, std::optional<bool> colored = std::nullopt);
    bool colored() const { return colored_; }

protected:
    void append_line(std::string& out, const tarvik::logging::LogRecord& record, const std::string& line) const override;

private:
    bool colored_;
};

// Turns on coloured console output for the log: a console handler of the log
// that writes to the same stream is replaced by a coloured one with its format
// (so no line is written twice); without one, a coloured handler with the
// `easy_read` format is added. The new handler has the given level.
std::shared_ptr<ColorStreamHandler> install_color_logging(
    tarvik::logging::Logger& logger, int level = tarvik::logging::DEBUG,
    std::ostream& stream = tarvik::logging::original_stderr());

}  // namespace korvane

#pragma pop_macro("emit")

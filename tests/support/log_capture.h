#pragma once
// Every record one log receives while a LogCapture lives, from DEBUG up: the
// log's level is lowered for the capture and put back after it. Other
// threads may log meanwhile; every query reads under the handler's lock.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

// The line templates the tests read records by.
inline constexpr const char* level_colon_message = "%(levelname)s:%(message)s";
inline constexpr const char* level_bar_message = "%(levelname)s|%(message)s";

struct CapturedRecord {
    int level = 0;
    std::string message;
    std::string text;  // the line as the capture's template writes it
    bool has_exception = false;
};

class LogCapture {
public:
    explicit LogCapture(std::string logger = "korvane", std::string line_template = level_colon_message);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> records() const;
    std::vector<std::string> lines() const;
    // The lines, each ended by a line feed, as a stream handler would write them.
    std::string text() const;
    // Whether `line` stands in the text as whole lines (the first line of a
    // record that carries a trace counts too).
    bool has(std::string_view line) const;
    // Whether a record of the level named `level` ("WARNING") has a message that starts with `start`.
    bool has(std::string_view level, std::string_view start) const;
    // Whether a line starts with `start`, and how many do.
    bool has_prefix(std::string_view start) const { return count(start) > 0; }
    int count(std::string_view start) const;
    // The first record whose message contains `part`.
    std::optional<CapturedRecord> find(std::string_view part) const;
    // The same, waiting until there is one.
    std::optional<CapturedRecord> wait_for(std::string_view part,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    class Handler;
    std::string logger_;
    std::shared_ptr<Handler> handler_;
    int old_level_;
};

}  // namespace kvtest

/*
 * Collects what one logger writes while a LogCapture lives, so a test can search it. The
 * constructor attaches a handler and lowers the logger's level, and the destructor undoes both.
 * Each query works on a fresh copy of the records taken under the handler's lock, so other threads
 * may go on logging meanwhile, and two queries in a row may see different records.
 */
#include "support/log_capture.h"

#include <thread>

#include "tarvik/log.h"

namespace kvtest {

namespace lg = tarvik::logging;

class LogCapture::Handler : public lg::Handler {
public:
    std::vector<CapturedRecord> copy() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

protected:
    // Takes no lock itself: it relies on the base class calling it with mutex_ held, the same
    // mutex that copy() locks.
    void emit(const lg::LogRecord& record, const std::string& line) override {
        records_.push_back({record.level, record.message, line, record.exception != nullptr});
    }

private:
    std::vector<CapturedRecord> records_;  // under the handler's lock
};

LogCapture::LogCapture(std::string logger, std::string line_template)
    : logger_(std::move(logger)), handler_(std::make_shared<Handler>()) {
    auto& log = lg::get_logger(logger_);
    // Read before the level is lowered, for the destructor to restore. Captures of the same logger
    // must therefore end in reverse order, or the last one leaves DEBUG behind.
    old_level_ = log.level();
    log.set_level(lg::DEBUG);
    handler_->set_level(lg::DEBUG);
    handler_->set_formatter(std::make_shared<lg::Formatter>(line_template));
    // Attached last, so no record reaches the handler before its level and formatter are set.
    log.add_handler(handler_);
}

LogCapture::~LogCapture() {
    auto& log = lg::get_logger(logger_);
    log.remove_handler(handler_);
    log.set_level(old_level_);
}

std::vector<CapturedRecord> LogCapture::records() const { return handler_->copy(); }

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    for (auto& r : records()) out.push_back(std::move(r.text));
    return out;
}

std::string LogCapture::text() const {
    std::string out;
    for (const auto& line : lines()) out += line + "\n";
    return out;
}

bool LogCapture::has(std::string_view line) const {
    // The added newlines make this a whole-line match: "done" is not found in "done 5".
    return ("\n" + text()).find("\n" + std::string(line) + "\n") != std::string::npos;
}

bool LogCapture::has(std::string_view level, std::string_view start) const {
    for (const auto& r : records())
        if (lg::level_name(r.level) == level && r.message.starts_with(start)) return true;
    return false;
}

int LogCapture::count(std::string_view start) const {
    int n = 0;
    for (const auto& r : records()) n += r.text.starts_with(start);
    return n;
}

std::optional<CapturedRecord> LogCapture::find(std::string_view part) const {
    for (auto& r : records())
        if (r.message.find(part) != std::string::npos) return std::move(r);
    return std::nullopt;
}

// Looks before checking the time, so even a zero timeout gets one search.
std::optional<CapturedRecord> LogCapture::wait_for(std::string_view part, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto r = find(part)) return r;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace kvtest

/*
 * Puts its own handler on the shared "korvane" logger and lowers the level to DEBUG, then undoes
 * both on destruction, so text() covers just the records logged in between.
 */
#pragma once
// The text the "korvane" log receives while one of these lives, one
// "LEVEL|message" line per record.

#include <memory>
#include <sstream>
#include <string>

#include "tarvik/log.h"

namespace kvtest {

class LogText {
public:
    LogText() : logger_(tarvik::logging::get_logger("korvane")), old_level_(logger_.level()) {
        handler_ = std::make_shared<tarvik::logging::StreamHandler>(out_);
        handler_->set_formatter(std::make_shared<tarvik::logging::Formatter>("%(levelname)s|%(message)s"));
        logger_.add_handler(handler_);
        logger_.set_level(tarvik::logging::DEBUG);
    }
    ~LogText() {
        logger_.remove_handler(handler_);
        logger_.set_level(old_level_);
    }
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    std::string text() const { return out_.str(); }

private:
    tarvik::logging::Logger& logger_;
    // Read from logger_ in the initialiser list, so it has to stay declared after it.
    int old_level_;
    std::ostringstream out_;
    // Declared after out_, so it is released before the stream it was built on.
    std::shared_ptr<tarvik::logging::Handler> handler_;
};

}  // namespace kvtest

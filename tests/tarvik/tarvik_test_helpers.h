#pragma once
// Helpers shared by the library's tests: log capture and working-folder changes.

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "tarvik/log.h"

namespace tvtest {

// Collects "LEVEL:message" lines of one log while alive. Other threads may
// log meanwhile, so the text is read under the handler's lock.
class LogCapture {
public:
    explicit LogCapture(const std::string& name = "tarvik") : logger_(tarvik::logging::get_logger(name)) {
        handler_ = std::make_shared<Handler>(out_);
        handler_->set_formatter(std::make_shared<tarvik::logging::Formatter>("%(levelname)s:%(message)s"));
        handler_->set_level(tarvik::logging::DEBUG);
        old_level_ = logger_.level();
        logger_.set_level(tarvik::logging::DEBUG);
        logger_.add_handler(handler_);
    }
    ~LogCapture() {
        logger_.remove_handler(handler_);
        logger_.set_level(old_level_);
    }
    std::string text() const { return handler_->text(); }
    bool has(const std::string& line) const { return ("\n" + text()).find("\n" + line + "\n") != std::string::npos; }

private:
    class Handler : public tarvik::logging::StreamHandler {
    public:
        explicit Handler(std::ostringstream& out) : StreamHandler(out), out_(out) {}
        std::string text() const {
            std::lock_guard hold(mutex_);
            return out_.str();
        }

    private:
        std::ostringstream& out_;
    };

    tarvik::logging::Logger& logger_;
    std::ostringstream out_;
    std::shared_ptr<Handler> handler_;
    int old_level_;
};

// Changes the working folder for the object's life.
class ChangeDir {
public:
    explicit ChangeDir(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~ChangeDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace tvtest

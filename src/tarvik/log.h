#pragma once
// A small logging facility: named loggers in a dotted tree with propagation to
// the root, numeric levels, handlers with their own levels and line templates.
//
// Handler lists are replaced in one step (copy-on-write), so a thread that is
// handing a record to the old list is never disturbed by a concurrent removal.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Qt defines `emit` as an empty macro; keep it from eating the handlers' method
// name when this header is included after a Qt header.
#pragma push_macro("emit")
#undef emit

namespace tarvik::logging {

enum Level : int { NOTSET = 0, DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

// "DEBUG", "INFO", ... ; "Level N" for numbers without a name.
std::string level_name(int level);
// Inverse of level_name for the five named levels; nullopt otherwise.
std::optional<int> level_from_name(std::string_view name);

// Names the calling thread in log records ("MainThread" for the first thread
// that touched the facility, "Thread-N" for the others until named).
void set_thread_name(std::string name);
const std::string& thread_name();

struct LogRecord {
    std::string name;      // logger name ("root" for the root logger)
    int level = INFO;
    std::string message;
    std::chrono::system_clock::time_point created;
    std::string thread_name;
    std::exception_ptr exception;  // attached failure, if any
};

// A line template with %(field)s / %(field)-12s / %(field)8d fields.
class Formatter {
public:
    explicit Formatter(std::string format);
    std::string format(const LogRecord& record) const;
    const std::string& format_string() const { return format_; }

    // "YYYY-MM-DD HH:MM:SS,mmm" in local time.
    static std::string format_time(std::chrono::system_clock::time_point t);
    // The failure's kind and text, one per line (nested failures follow).
    static std::string format_exception(const std::exception_ptr& e);

private:
    struct Piece {
        std::string literal;  // used when field is empty
        std::string field;
        int width = 0;
        bool left = false;
    };
    std::string format_;
    std::vector<Piece> pieces_;
};

class Handler {
public:
    virtual ~Handler() = default;

    void set_level(int level) { level_ = level; }
    int level() const { return level_; }
    void set_formatter(std::shared_ptr<const Formatter> f);
    std::shared_ptr<const Formatter> formatter() const;

    // Filters by level, formats and emits under the handler's own lock.
    // A failing write is reported on the original standard error and dropped.
    void handle(const LogRecord& record);
    virtual void close();
    bool closed() const;

    // Writes to a file (plain, rotating or timed rotating).
    virtual bool is_file_handler() const { return false; }
    // Writes to a stream (console handlers; file handlers write to a stream too).
    virtual bool is_stream_handler() const { return false; }
    // OS file number of the handler's stream, when it has one.
    virtual std::optional<int> fileno() const { return std::nullopt; }
    // False for handlers that have no stream at all (the discarding handler).
    virtual bool has_stream() const { return false; }

protected:
    // Called with the handler's lock held and the handler open.
    virtual void emit(const LogRecord& record, const std::string& line) = 0;
    std::string format(const LogRecord& record) const;
    mutable std::mutex mutex_;

private:
    int level_ = NOTSET;
    std::shared_ptr<const Formatter> formatter_;
    bool closed_ = false;
};

// Writes each record (and a line feed) to a std::ostream and flushes at once.
class StreamHandler : public Handler {
public:
    explicit StreamHandler(std::ostream& stream);
    bool is_stream_handler() const override { return true; }
    bool has_stream() const override { return true; }
    std::optional<int> fileno() const override;
    std::ostream& stream() const { return *stream_; }

protected:
    void emit(const LogRecord& record, const std::string& line) override;

private:
    std::ostream* stream_;
};

// Discards every record.
class NullHandler : public Handler {
protected:
    void emit(const LogRecord&, const std::string&) override {}
};

struct FileHandlerOptions {
    std::string mode = "a";  // "a" appends, "w" truncates
    std::string encoding;    // accepted for callers; files are always written as UTF-8 text
    bool delay = false;      // open at the first record instead of at once
};

// Appends records to a file (made absolute at construction); text mode, so on
// Windows a record ends with CR LF.
class FileHandler : public Handler {
public:
    explicit FileHandler(const std::filesystem::path& path, FileHandlerOptions options = {});
    ~FileHandler() override;
    void close() override;
    bool is_file_handler() const override { return true; }
    bool is_stream_handler() const override { return true; }
    bool has_stream() const override { return true; }
    std::optional<int> fileno() const override;
    const std::filesystem::path& path() const { return path_; }
    // Closes the file but keeps the handler attached and usable by a later reopen.
    void close_stream();

protected:
    void emit(const LogRecord& record, const std::string& line) override;
    // Hooks for rotating handlers; called with the lock held.
    virtual void before_write(const LogRecord&, const std::string&) {}
    void open_stream();  // (re)opens path_ with the configured mode
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    FileHandlerOptions options_;
};

class Logger : public std::enable_shared_from_this<Logger> {
public:
    using HandlerList = std::vector<std::shared_ptr<Handler>>;

    const std::string& name() const { return name_; }
    Logger* parent() const { return parent_; }
    int level() const { return level_; }
    void set_level(int level) { level_ = level; }
    bool propagate() const { return propagate_; }
    void set_propagate(bool p) { propagate_ = p; }
    // The first level set on this logger or an ancestor (WARNING at the root).
    int effective_level() const;
    bool is_enabled_for(int level) const;

    // Snapshot of the handler list.
    std::shared_ptr<const HandlerList> handlers() const;
    void add_handler(std::shared_ptr<Handler> h);
    void remove_handler(const std::shared_ptr<Handler>& h);
    // Replaces the whole list in one step.
    void set_handlers(HandlerList list);

    void log(int level, std::string_view message, std::exception_ptr exc = nullptr);
    void debug(std::string_view m) { log(DEBUG, m); }
    void info(std::string_view m) { log(INFO, m); }
    void warning(std::string_view m) { log(WARNING, m); }
    void error(std::string_view m) { log(ERROR, m); }
    void critical(std::string_view m) { log(CRITICAL, m); }
    // Error level with the failure being handled attached (call inside a catch).
    void exception(std::string_view m, int level = ERROR);

    // Hands a ready record to this logger's handlers and, while propagating, its ancestors'.
    void call_handlers(const LogRecord& record);

    Logger(std::string name, Logger* parent);

private:
    friend class Registry;
    std::string name_;
    Logger* parent_;
    int level_ = NOTSET;
    bool propagate_ = true;
    mutable std::mutex handlers_mutex_;
    std::shared_ptr<const HandlerList> handlers_;
};

// The logger of that dotted name, created on first use; "" or "root" is the root.
Logger& get_logger(std::string_view name = "");
Logger& root_logger();
// Names known to the facility in the order they became known, parents made
// known by a dotted child included; the root is not listed.
std::vector<std::string> registered_logger_names();

// A logger given either as an object or by name; absent means the root.
class LoggerRef {
public:
    LoggerRef() : logger_(&root_logger()) {}
    LoggerRef(Logger& l) : logger_(&l) {}
    LoggerRef(const char* name) : logger_(&get_logger(name)) {}
    LoggerRef(std::string_view name) : logger_(&get_logger(name)) {}
    LoggerRef(const std::string& name) : logger_(&get_logger(name)) {}
    Logger& operator*() const { return *logger_; }
    Logger* operator->() const { return logger_; }
    Logger& get() const { return *logger_; }

private:
    Logger* logger_;
};

// Milliseconds since the facility was set up in this process.
std::chrono::system_clock::time_point start_time();

// The standard error stream as it was when the library loaded.
std::ostream& original_stderr();

}  // namespace tarvik::logging

namespace tarvik {

// The six named line templates.
struct LogFormats {
    std::string_view common = "%(asctime)s - %(name)s - %(levelname)s - %(message)s";
    std::string_view level_first = "%(levelname)s - %(name)s - %(asctime)s - %(message)s";
    std::string_view threaded = "%(relativeCreated)d %(threadName)s : %(message)s";
    std::string_view easy_read = "%(asctime)s - %(name)-12s  %(levelname)-8s %(message)s";
    std::string_view easy_thread =
        "%(relativeCreated)8d %(threadName)s : %(name)-12s %(levelname)-8s  %(message)s";
    std::string_view detailed =
        "%(asctime)s : %(relativeCreated)5d %(threadName)s : %(name)s %(levelname)s %(message)s";
    // (name, template) in declaration order.
    std::vector<std::pair<std::string_view, std::string_view>> items() const;
};
inline constexpr LogFormats log_formats{};

// Builds a handler for a file path with the given options; the plain file
// handler is the default. Rotating handlers provide their own factories.
using FileHandlerFactory = std::function<std::shared_ptr<logging::Handler>(
    const std::filesystem::path&, const logging::FileHandlerOptions&)>;

std::shared_ptr<logging::Handler> get_stream_handler(
    std::ostream& stream = logging::original_stderr(), int level = logging::INFO,
    std::string_view log_format = log_formats.easy_read);

std::shared_ptr<logging::Handler> get_file_handler(
    const std::filesystem::path& file_path = "out.log", int level = logging::INFO,
    std::string_view log_format = log_formats.easy_read, FileHandlerFactory handler = nullptr,
    logging::FileHandlerOptions options = {});

// Closes and detaches every file handler; keeps the others in order.
void remove_file_handlers(logging::LoggerRef logger = {});

}  // namespace tarvik

#pragma pop_macro("emit")

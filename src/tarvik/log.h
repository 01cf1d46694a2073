#pragma once
// A small logging facility: named loggers in a dotted tree with propagation to
// the root, numeric levels, handlers with their own levels and line templates.
//
// Handler lists are replaced in one step (copy-on-write), so a thread that is
// handing a record to the old list is never disturbed by a concurrent removal.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvik/shared_variables.h"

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

// The widest field a line template or a %-format may ask for.
inline constexpr int max_field_width = 1 << 20;

// A line template with %(field)s / %(field)-12s / %(field)8d fields.
class Formatter {
public:
    // A field wider than max_field_width raises ValueError.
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
    // The same for several records in one go, under one lock: a handler that
    // writes a stream or a file writes them with one write.
    void handle_all(std::span<const LogRecord> records);
    // Marks the handler closed and releases what it holds in one step under its
    // lock, so a record arriving meanwhile is dropped, never written. Closing
    // again does nothing.
    void close();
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
    // Several records with their formatted lines; by default each is emitted.
    virtual void emit_all(std::span<const LogRecord* const> records, const std::vector<std::string>& lines);
    // Releases the handler's resources; called once, with the lock held.
    virtual void close_locked() {}
    std::string format(const LogRecord& record) const;
    mutable std::mutex mutex_;

private:
    // Read by every record without the lock; set from any thread.
    std::atomic<int> level_ = NOTSET;
    std::shared_ptr<const Formatter> formatter_;
    bool closed_ = false;
};

// Writes each record (and a line feed) to a std::ostream and flushes at once;
// records handed over together go out in one write.
class StreamHandler : public Handler {
public:
    explicit StreamHandler(std::ostream& stream);
    bool is_stream_handler() const override { return true; }
    bool has_stream() const override { return true; }
    std::optional<int> fileno() const override;
    std::ostream& stream() const { return *stream_; }

protected:
    void emit(const LogRecord& record, const std::string& line) override;
    void emit_all(std::span<const LogRecord* const> records, const std::vector<std::string>& lines) override;
    // Appends what is written for one record's line, without its line feed.
    virtual void append_line(std::string& out, const LogRecord& record, const std::string& line) const;

private:
    void write_text(const std::string& text);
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
    bool is_file_handler() const override { return true; }
    bool is_stream_handler() const override { return true; }
    bool has_stream() const override { return true; }
    std::optional<int> fileno() const override;
    const std::filesystem::path& path() const { return path_; }
    // Closes the file for good while the handler stays attached: later records
    // cannot be written and are reported on standard error and dropped.
    void shut_stream();

protected:
    void emit(const LogRecord& record, const std::string& line) override;
    // Every record written, then one flush.
    void emit_all(std::span<const LogRecord* const> records, const std::vector<std::string>& lines) override;
    void close_locked() override;
    // Writes one record's line and its line end, without flushing.
    void write_record(const LogRecord& record, const std::string& line);
    // Hooks for rotating handlers; called with the lock held.
    virtual void before_write(const LogRecord&, const std::string&) {}
    void open_stream();  // (re)opens path_ with the configured mode
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    FileHandlerOptions options_;
    bool shut_ = false;
};

// Moves the file to "<name>.1" (".1" to ".2" and so on up to backup_count, the
// oldest deleted) before a record that would take it to or past max_bytes, then
// starts a new file. With max_bytes or backup_count 0 it never rotates; an empty
// file is never rotated (the record goes into it).
class RotatingFileHandler : public FileHandler {
public:
    RotatingFileHandler(const std::filesystem::path& path, std::int64_t max_bytes = 0, int backup_count = 0,
                        FileHandlerOptions options = {});
    std::int64_t max_bytes() const { return max_bytes_; }
    int backup_count() const { return backup_count_; }

protected:
    void before_write(const LogRecord& record, const std::string& line) override;

private:
    std::int64_t max_bytes_;
    int backup_count_;
};

// Moves the file aside at each change of period, to "<name>." + the period's
// start ("%Y-%m-%d_%H-%M-%S" for seconds, "%Y-%m-%d_%H-%M" for minutes,
// "%Y-%m-%d_%H" for hours, "%Y-%m-%d" for days, midnight and weeks, local time),
// keeps the newest backup_count of those (0 keeps all), and starts a new file.
// `when` (any case): "s", "m", "h", "d" (periods from the file's start),
// "midnight", or "w0".."w6" (weekly, at the local midnight that starts that
// weekday, 0 being Monday); `interval` multiplies the period. Time comes from
// logging::now(), so a fake clock drives it.
class TimedRotatingFileHandler : public FileHandler {
public:
    TimedRotatingFileHandler(const std::filesystem::path& path, std::string when = "h", int interval = 1,
                             int backup_count = 0, FileHandlerOptions options = {});
    std::chrono::system_clock::time_point rollover_at() const;

protected:
    void before_write(const LogRecord& record, const std::string& line) override;

private:
    enum class Unit { Seconds, Minutes, Hours, Days, Midnight, Weekly };
    std::chrono::system_clock::time_point compute_rollover(std::chrono::system_clock::time_point from) const;
    std::chrono::system_clock::time_point period_start(std::chrono::system_clock::time_point rollover) const;
    void do_rollover(std::chrono::system_clock::time_point now);
    std::vector<std::filesystem::path> files_to_delete() const;

    Unit unit_ = Unit::Hours;
    int interval_ = 1;
    int weekday_ = 0;  // 0 is Monday
    int backup_count_ = 0;
    std::string suffix_format_;
    std::chrono::system_clock::time_point rollover_at_;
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
    // One record per message, all at one level, handed to each handler together.
    void log_all(int level, std::span<const std::string> messages);
    void debug(std::string_view m) { log(DEBUG, m); }
    void info(std::string_view m) { log(INFO, m); }
    void warning(std::string_view m) { log(WARNING, m); }
    void error(std::string_view m) { log(ERROR, m); }
    void critical(std::string_view m) { log(CRITICAL, m); }
    // Error level with the failure being handled attached (call inside a catch).
    void exception(std::string_view m, int level = ERROR);

    // Hands a ready record to this logger's handlers and, while propagating, its ancestors'.
    void call_handlers(const LogRecord& record);
    void call_handlers(std::span<const LogRecord> records);

    Logger(std::string name, Logger* parent);

private:
    friend class Registry;
    std::string name_;
    // Read by records on any thread while another thread may set them (a new
    // logger in between re-parents its descendants).
    std::atomic<Logger*> parent_;
    std::atomic<int> level_ = NOTSET;
    std::atomic<bool> propagate_ = true;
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

// The clock that stamps records and drives time rotation. Tests set a fake one
// (a plain function, so that reading it is safe from any thread); nullptr
// restores the system clock.
using ClockFunction = std::chrono::system_clock::time_point (*)();
void set_clock(ClockFunction clock);
std::chrono::system_clock::time_point now();

// The standard error stream as it was when the library loaded.
std::ostream& original_stderr();

// Reports a record that could not be made or written on original_stderr()
// under "--- Logging error ---"; never fails its caller.
void report_failure(std::string_view what);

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

// ---------------------------------------------------------------- logging helpers

namespace tarvik {

struct SetupLoggerOptions {
    std::string module_name;  // empty: the root log
    int level = logging::INFO;
    std::ostream* stream = &logging::original_stderr();  // nullptr: no console handler
    std::optional<std::filesystem::path> file_path;
    std::string log_format = std::string(log_formats.easy_read);
    bool suppress_warning = true;
};

// Fetches the log and attaches handlers: a console handler for `stream`; else,
// with no file, suppress_warning and no handler yet, a discarding handler; a
// plain file handler for `file_path`. Sets the log's level when `level` is above
// 0. Every call attaches new handlers.
logging::Logger& setup_logger(const SetupLoggerOptions& options = {});
// The old name: warns "get_logger is changing name to setup_logger" on standard
// error, then does what setup_logger does.
logging::Logger& get_logger(const SetupLoggerOptions& options = {});

// None of these changes the log's own level.
void add_stream_handler(logging::LoggerRef logger = {}, std::ostream& stream = logging::original_stderr(),
                        int level = logging::INFO, std::string_view log_format = log_formats.easy_read);
void add_file_handler(logging::LoggerRef logger = {}, const std::filesystem::path& file_path = "out.log",
                      int level = logging::INFO, std::string_view log_format = log_formats.easy_read);
void add_rotating_file_handler(logging::LoggerRef logger = {}, const std::filesystem::path& file_path = "out.log",
                               int level = logging::INFO, std::string_view log_format = log_formats.easy_read,
                               std::int64_t max_bytes = 10 * sizes.mb, int backup_count = 5,
                               logging::FileHandlerOptions options = {});
void add_timed_rotating_file_handler(logging::LoggerRef logger = {},
                                     const std::filesystem::path& file_path = "out.log", int level = logging::INFO,
                                     std::string_view log_format = log_formats.easy_read, std::string when = "w0",
                                     int interval = 1, int backup_count = 5,
                                     logging::FileHandlerOptions options = {});

// Detaches every console handler that is not a file handler, without closing it.
void remove_stream_handlers(logging::LoggerRef logger = {});
// Closes and detaches the file handlers, then detaches the rest without closing them.
void remove_all_handlers(logging::LoggerRef logger = {});
// Sets the log's own level and the level of every handler attached to it.
void change_logger_levels(logging::LoggerRef logger = {}, int level = logging::DEBUG);
// The known log names in the order they became known (the root not among them);
// hide_tarvik drops names containing "tarvik", hide_children dotted names.
std::vector<std::string> get_registered_loggers(bool hide_children = false, bool hide_tarvik = false);

// One argument of LoggerIOWrapper::write, for its %-placeholders.
struct LogArg {
    std::variant<std::string, std::int64_t, double, bool> value;
    LogArg(const char* s) : value(std::string(s)) {}
    LogArg(std::string s) : value(std::move(s)) {}
    LogArg(std::string_view s) : value(std::string(s)) {}
    LogArg(bool b) : value(b) {}
    LogArg(double d) : value(d) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    LogArg(I i) : value(static_cast<std::int64_t>(i)) {}
};

// A writable stream whose every write becomes a record on its log (level DEBUG):
// each insertion (<<) is one write, so writing a text and then a line end makes
// two records. It cannot be read from or positioned. Destroying it closes the
// log's file streams as close() does.
class LoggerIOWrapper : public std::ostream {
public:
    explicit LoggerIOWrapper(logging::LoggerRef logger);
    ~LoggerIOWrapper() override;
    LoggerIOWrapper(const LoggerIOWrapper&) = delete;
    LoggerIOWrapper& operator=(const LoggerIOWrapper&) = delete;

    logging::Logger& logger;

    // Closes the streams of the file handlers attached now; the handlers stay attached.
    void close();
    // The OS file number of the first handler whose stream has one. A handler
    // with no stream at all ends the search with AttributeError; none gives OSError.
    int fileno() const;
    using std::ostream::write;
    // One record: `message` with `args` filled in by %-placeholders (%s, %r, %d,
    // %i, %f, %e, %g, %x, %o, %c, %%; no arguments: the message unchanged), with
    // the failure being handled attached when exc_info.
    void write(std::string_view message, const std::vector<LogArg>& args = {}, int level = logging::DEBUG,
               bool exc_info = false);
    bool writable() const { return true; }
    bool readable() const { return false; }
    bool seekable() const { return false; }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(LoggerIOWrapper& owner) : owner_(owner) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        LoggerIOWrapper& owner_;
        std::string pending_;
    };
    Buffer buffer_;
};

namespace detail {
// The %-formatting of log messages; a mismatch fails with TypeError or ValueError.
std::string percent_format(std::string_view message, const std::vector<LogArg>& args);
}  // namespace detail

}  // namespace tarvik
#pragma pop_macro("emit")

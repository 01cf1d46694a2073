/*
 * Turns a message into a record, the record into a line and the line into output. Logger::log
 * checks the effective level, stamps the record and walks up the parent chain, where handlers
 * filter by their own level, then format and emit under their own lock. Exceptions from that last
 * stage are reported on the standard error buffer kept from load time instead of reaching the code
 * that logs. The registry owns the loggers and rewires their parents as names are fetched.
 */
#include "tarvik/log.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>
#include <typeinfo>

#include "tarvik/errors.h"
#include "tarvik/utf8.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace tarvik::logging {

namespace {

// Zero point of relativeCreated. It comes from the system clock, not from now(), so a clock set
// with set_clock can make that field negative.
const auto g_start = std::chrono::system_clock::now();

// Keeps the standard error buffer that existed at load, so that handlers made
// with the default stream survive a later replacement of std::cerr's buffer.
std::ostream& load_time_stderr() {
    // Built on the first call, so a static object elsewhere that needs it during start-up gets a
    // usable stream whatever the initialisation order.
    static std::ostream stream(std::cerr.rdbuf());
    return stream;
}
[[maybe_unused]] std::ostream& g_stderr_at_load = load_time_stderr();

std::atomic<int> g_thread_counter{0};
std::atomic<bool> g_main_named{false};

std::string default_thread_name() {
    bool expected = false;
    // The exchange succeeds for one thread only; the next unnamed thread gets "Thread-1".
    if (g_main_named.compare_exchange_strong(expected, true)) return "MainThread";
    return "Thread-" + std::to_string(++g_thread_counter);
}

thread_local std::optional<std::string> t_thread_name;

std::string demangle(const char* name) {
    int status = 0;
    // With a null buffer the result is allocated with malloc, so it has to be released with free.
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !out) return name;
    std::string s(out);
    std::free(out);
    return s;
}

void append_exception(std::string& out, const std::exception_ptr& e, int depth) {
    if (!e || depth > 8) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        out += demangle(typeid(ex).name());
        out += ": ";
        out += ex.what();
        try {
            // Throws only when ex carries a nested exception, which the inner catch passes one
            // level down. The outer failure is therefore written first.
            std::rethrow_if_nested(ex);
        } catch (...) {
            out += "\n\nThe above exception was the direct cause of the following exception:\n";
            append_exception(out, std::current_exception(), depth + 1);
        }
    } catch (...) {
        out += "unknown exception";
    }
}

}  // namespace

std::chrono::system_clock::time_point start_time() { return g_start; }

namespace {
std::atomic<ClockFunction> g_clock{nullptr};
}  // namespace

void set_clock(ClockFunction clock) { g_clock.store(clock); }

std::chrono::system_clock::time_point now() {
    // Loaded once, so a set_clock(nullptr) on another thread cannot make the pointer null between
    // the test and the call.
    ClockFunction c = g_clock.load();
    return c ? c() : std::chrono::system_clock::now();
}
std::ostream& original_stderr() { return load_time_stderr(); }

void report_failure(std::string_view what) {
    // Handlers call this from their catch blocks, where a new exception would escape into the code
    // that logs.
    try {
        original_stderr() << "--- Logging error ---\n" << what << std::endl;
    } catch (...) {
    }
}

std::string level_name(int level) {
    switch (level) {
        case CRITICAL: return "CRITICAL";
        case ERROR: return "ERROR";
        case WARNING: return "WARNING";
        case INFO: return "INFO";
        case DEBUG: return "DEBUG";
        case NOTSET: return "NOTSET";
        // Level 25 gives "Level 25", which level_from_name does not turn back into a number.
        default: return "Level " + std::to_string(level);
    }
}

std::optional<int> level_from_name(std::string_view name) {
    if (name == "CRITICAL") return CRITICAL;
    if (name == "ERROR") return ERROR;
    if (name == "WARNING") return WARNING;
    if (name == "INFO") return INFO;
    if (name == "DEBUG") return DEBUG;
    if (name == "NOTSET") return NOTSET;
    return std::nullopt;
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

const std::string& thread_name() {
    // A default name is taken on first use and then kept, so a thread that was named beforehand
    // uses up no number.
    if (!t_thread_name) t_thread_name = default_thread_name();
    return *t_thread_name;
}

// ---------------------------------------------------------------- Formatter

Formatter::Formatter(std::string format) : format_(std::move(format)) {
    std::string literal;
    const std::string& f = format_;
    // The template is split once, so format() only walks the pieces: "%(name)-12s x" becomes the
    // field "name" with width 12, left-aligned, and the literal " x".
    for (size_t i = 0; i < f.size();) {
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') {
            literal += '%';
            i += 2;
            continue;
        }
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '(') {
            size_t close = f.find(')', i + 2);
            if (close == std::string::npos) {
                // An unclosed "%(" is kept as plain text, with all that follows it.
                literal += f.substr(i);
                break;
            }
            Piece p;
            p.field = f.substr(i + 2, close - i - 2);
            size_t j = close + 1;
            if (j < f.size() && f[j] == '-') {
                p.left = true;
                ++j;
            }
            while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
                // Tested before multiplying, so the width cannot overflow. "1048576" passes, since
                // 104857 is not above (1048576 - 6) / 10 = 104857; "1048577" fails, since (1048576
                // - 7) / 10 = 104856.
                if (p.width > (max_field_width - (f[j] - '0')) / 10)
                    throw ValueError("field width too big in log format: " + f);
                p.width = p.width * 10 + (f[j] - '0');
                ++j;
            }
            // The letter is optional, and s and d act alike because values are padded as text.
            // Another letter stays in the line as literal text.
            if (j < f.size() && (f[j] == 's' || f[j] == 'd')) ++j;
            if (!literal.empty()) {
                pieces_.push_back(Piece{std::move(literal), {}, 0, false});
                literal.clear();
            }
            pieces_.push_back(std::move(p));
            i = j;
            continue;
        }
        literal += f[i++];
    }
    if (!literal.empty()) pieces_.push_back(Piece{std::move(literal), {}, 0, false});
}

std::string Formatter::format_time(std::chrono::system_clock::time_point t) {
    auto secs = std::chrono::system_clock::to_time_t(t);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    // The remainder keeps the sign of the count: 1 ms before 1970 gives -1, which becomes 999.
    if (ms < 0) ms += 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return fmt::format("{},{:03d}", buf, static_cast<int>(ms));
}

std::string Formatter::format_exception(const std::exception_ptr& e) {
    std::string out;
    append_exception(out, e, 0);
    return out;
}

std::string Formatter::format(const LogRecord& r) const {
    std::string out;
    out.reserve(format_.size() + r.message.size() + 32);
    for (const auto& p : pieces_) {
        if (p.field.empty()) {
            out += p.literal;
            continue;
        }
        std::string value;
        // An unknown field name is not an error; it appears in the line as "%(field)", without its
        // conversion letter.
        if (p.field == "asctime") value = format_time(r.created);
        else if (p.field == "name") value = r.name;
        else if (p.field == "levelname") value = level_name(r.level);
        else if (p.field == "levelno") value = std::to_string(r.level);
        else if (p.field == "message") value = r.message;
        else if (p.field == "threadName") value = r.thread_name;
        else if (p.field == "relativeCreated")
            value = std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(r.created - g_start).count());
        else if (p.field == "created")
            value = fmt::format("{:.6f}", std::chrono::duration<double>(r.created.time_since_epoch()).count());
        else value = "%(" + p.field + ")";
        // Width counts code points, so non-ASCII names pad like ASCII ones.
        const size_t cps = utf8::count(value);
        // For "%(levelname)-8s", "INFO" counts 4 and gets 4 spaces after it, while "CRITICAL"
        // counts 8 and gets none. A longer value is not cut.
        if (static_cast<size_t>(p.width) > cps) {
            std::string pad(p.width - cps, ' ');
            out += p.left ? value + pad : pad + value;
        } else {
            out += value;
        }
    }
    // Added whatever fields the template has, so a record with a failure spans several lines.
    if (r.exception) {
        out += '\n';
        out += format_exception(r.exception);
    }
    return out;
}

// ---------------------------------------------------------------- Handler

void Handler::set_formatter(std::shared_ptr<const Formatter> f) {
    std::lock_guard lock(mutex_);
    formatter_ = std::move(f);
}

std::shared_ptr<const Formatter> Handler::formatter() const {
    std::lock_guard lock(mutex_);
    return formatter_;
}

std::string Handler::format(const LogRecord& record) const {
    // Reads formatter_ directly because handle() and handle_all() already hold mutex_; going
    // through formatter() would lock it twice. Without a formatter the line is the bare message.
    if (formatter_) return formatter_->format(record);
    static const Formatter plain("%(message)s");
    return plain.format(record);
}

void Handler::handle(const LogRecord& record) {
    // Tested before locking, so a refused record does not wait for another thread's write. A
    // record exactly at the handler's level passes.
    if (record.level < level_) return;
    // Held during emit and not recursive, so an emit override must not log back into the same
    // handler.
    std::lock_guard lock(mutex_);
    if (closed_) return;  // a record that races a close is dropped, never written into a released file
    try {
        emit(record, format(record));
    } catch (const std::exception& e) {
        report_failure(e.what());
    } catch (...) {
        report_failure("unknown failure");
    }
}

void Handler::handle_all(std::span<const LogRecord> records) {
    std::vector<const LogRecord*> taken;
    taken.reserve(records.size());
    for (const auto& r : records)
        if (r.level >= level_) taken.push_back(&r);
    if (taken.empty()) return;
    std::lock_guard lock(mutex_);
    if (closed_) return;
    try {
        std::vector<std::string> lines;
        lines.reserve(taken.size());
        // Lines are all formatted before the first is emitted, so one that fails to format drops
        // the whole batch with a single report.
        for (const LogRecord* r : taken) lines.push_back(format(*r));
        emit_all(taken, lines);
    } catch (const std::exception& e) {
        report_failure(e.what());
    } catch (...) {
        report_failure("unknown failure");
    }
}

void Handler::emit_all(std::span<const LogRecord* const> records, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < records.size(); ++i) emit(*records[i], lines[i]);
}

void Handler::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Set before the release, so a close_locked() that throws is not run a second time.
    closed_ = true;
    close_locked();
}

bool Handler::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// Only a pointer is kept, so the stream must outlive the handler.
StreamHandler::StreamHandler(std::ostream& stream) : stream_(&stream) {}

void StreamHandler::append_line(std::string& out, const LogRecord&, const std::string& line) const { out += line; }

// One write of the whole text: a console handler on an unbuffered stream
// would otherwise make a system call per fragment.
void StreamHandler::write_text(const std::string& text) {
    stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
    stream_->flush();
    // A stream with an error flag set refuses further output, so the flags are cleared to let the
    // next record try again. The exception ends in handle() or handle_all(), which reports it.
    if (!*stream_) {
        stream_->clear();
        throw std::runtime_error("could not write log record to stream");
    }
}

void StreamHandler::emit(const LogRecord& record, const std::string& line) {
    std::string text;
    text.reserve(line.size() + 16);
    append_line(text, record, line);
    text += '\n';
    write_text(text);
}

void StreamHandler::emit_all(std::span<const LogRecord* const> records, const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 16;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < records.size(); ++i) {
        append_line(text, *records[i], lines[i]);
        text += '\n';
    }
    write_text(text);
}

std::optional<int> StreamHandler::fileno() const {
    // Buffers are compared rather than stream objects, so another ostream sharing the same buffer
    // is recognised too.
    auto* buf = stream_->rdbuf();
    if (buf == std::cerr.rdbuf() || buf == original_stderr().rdbuf()) return 2;
    if (buf == std::cout.rdbuf()) return 1;
    return std::nullopt;
}

FileHandler::FileHandler(const std::filesystem::path& path, FileHandlerOptions options)
    : path_(std::filesystem::absolute(path)), options_(std::move(options)) {
    // Opening here lets a bad path throw to whoever constructs the handler. With delay, the
    // failure comes at the first record and is only reported.
    if (!options_.delay) open_stream();
}

FileHandler::~FileHandler() {
    if (file_) std::fclose(file_);
}

void FileHandler::open_stream() {
    // Not inherited: every child started while the log is open would hold it too.
#if defined(_WIN32)
    const char* mode = options_.mode == "w" ? "wN" : "aN";
#else
    // Any mode other than "w" appends. The mode applies at each opening, so with "w" a reopened
    // file is truncated again.
    const char* mode = options_.mode == "w" ? "we" : "ae";
#endif
    file_ = std::fopen(path_.c_str(), mode);
    if (!file_) {
        // Saved first, because the calls that build the message may change errno.
        int err = errno;
        raise_os_error(err, fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), path_.string()));
    }
    // Large enough that records handed over together leave in a write or two.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

void FileHandler::write_record(const LogRecord& record, const std::string& line) {
    // Must precede the opening below, or a record arriving after shut_stream() would open the file
    // again.
    if (shut_) throw std::runtime_error("I/O operation on closed file " + path_.string());
    // Runs before the null check, so an override may close the file and leave file_ null to have
    // it opened anew.
    before_write(record, line);
    if (!file_) open_stream();
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF)
        throw std::runtime_error("could not write log record to " + path_.string());
}

void FileHandler::emit(const LogRecord& record, const std::string& line) {
    write_record(record, line);
    if (std::fflush(file_) != 0) throw std::runtime_error("could not write log record to " + path_.string());
}

void FileHandler::emit_all(std::span<const LogRecord* const> records, const std::vector<std::string>& lines) {
    // If one record throws, the flush is skipped and the lines before it stay in the buffer until
    // a later flush or close.
    for (std::size_t i = 0; i < records.size(); ++i) write_record(*records[i], lines[i]);
    if (file_ && std::fflush(file_) != 0) throw std::runtime_error("could not write log record to " + path_.string());
}

void FileHandler::shut_stream() {
    std::lock_guard lock(mutex_);
    close_locked();
    // closed_ stays false, so later records still reach write_record() and are reported, whereas
    // after close() they are dropped silently.
    shut_ = true;
}

void FileHandler::close_locked() {
    if (file_) {
        std::fclose(file_);
        // Lets close() or the destructor follow shut_stream() without a second fclose.
        file_ = nullptr;
    }
}

std::optional<int> FileHandler::fileno() const {
    std::lock_guard lock(mutex_);
#if defined(__unix__) || defined(__APPLE__)
    if (file_) return ::fileno(file_);
#endif
    return std::nullopt;
}

// ---------------------------------------------------------------- Logger

Logger::Logger(std::string name, Logger* parent)
    : name_(std::move(name)), parent_(parent), handlers_(std::make_shared<const HandlerList>()) {}

int Logger::effective_level() const {
    // NOTSET means "ask the parent". With "a.b" and "a" unset and the root at WARNING, "a.b"
    // yields 30, so INFO (20) is refused.
    for (const Logger* l = this; l; l = l->parent_)
        if (l->level_ != NOTSET) return l->level_;
    return NOTSET;
}

bool Logger::is_enabled_for(int level) const { return level >= effective_level(); }

std::shared_ptr<const Logger::HandlerList> Logger::handlers() const {
    std::lock_guard lock(handlers_mutex_);
    return handlers_;
}

void Logger::add_handler(std::shared_ptr<Handler> h) {
    std::lock_guard lock(handlers_mutex_);
    for (const auto& existing : *handlers_)
        if (existing == h) return;
    // A published list is not modified, since call_handlers() may be iterating over it without the
    // lock; an extended copy takes its place.
    auto next = std::make_shared<HandlerList>(*handlers_);
    next->push_back(std::move(h));
    handlers_ = std::move(next);
}

void Logger::remove_handler(const std::shared_ptr<Handler>& h) {
    std::lock_guard lock(handlers_mutex_);
    auto next = std::make_shared<HandlerList>();
    for (const auto& existing : *handlers_)
        if (existing != h) next->push_back(existing);
    handlers_ = std::move(next);
}

void Logger::set_handlers(HandlerList list) {
    // Built before locking, so the lock covers just the swap. Unlike add_handler(), this keeps
    // duplicates.
    auto next = std::make_shared<const HandlerList>(std::move(list));
    std::lock_guard lock(handlers_mutex_);
    handlers_ = std::move(next);
}

void Logger::call_handlers(const LogRecord& record) {
    for (Logger* l = this; l; l = l->parent_) {
        // The snapshot keeps the handlers alive if another thread detaches them meanwhile.
        // Ancestors' own levels are not consulted here; only handler levels still filter.
        auto list = l->handlers();
        for (const auto& h : *list) h->handle(record);
        if (!l->propagate_) break;
    }
}

void Logger::call_handlers(std::span<const LogRecord> records) {
    for (Logger* l = this; l; l = l->parent_) {
        auto list = l->handlers();
        for (const auto& h : *list) h->handle_all(records);
        if (!l->propagate_) break;
    }
}

void Logger::log_all(int level, std::span<const std::string> messages) {
    if (messages.empty() || !is_enabled_for(level)) return;
    std::vector<LogRecord> records(messages.size());
    // Read once, so the whole batch carries the same time.
    const auto created = now();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        LogRecord& r = records[i];
        r.name = name_;
        r.level = level;
        r.message = messages[i];
        r.created = created;
        r.thread_name = thread_name();
    }
    call_handlers(std::span<const LogRecord>(records));
}

void Logger::log(int level, std::string_view message, std::exception_ptr exc) {
    if (!is_enabled_for(level)) return;
    LogRecord r;
    r.name = name_;
    r.level = level;
    r.message = std::string(message);
    r.created = now();
    r.thread_name = thread_name();
    r.exception = std::move(exc);
    call_handlers(r);
}

// Outside a catch block current_exception() is null, and the record goes out with no failure
// attached.
void Logger::exception(std::string_view m, int level) { log(level, m, std::current_exception()); }

// ---------------------------------------------------------------- Registry

class Registry {
public:
    static Registry& instance() {
        static Registry r;
        return r;
    }

    Logger& get(std::string_view name) {
        if (name.empty() || name == "root") return *root_;
        std::lock_guard lock(mutex_);
        auto it = loggers_.find(std::string(name));
        // A name known only through a child falls through to create(), which reuses its Logger
        // object.
        if (it != loggers_.end() && it->second.real) return *it->second.logger;
        return create(std::string(name));
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return order_;
    }

    Logger& root() { return *root_; }

private:
    struct Entry {
        std::shared_ptr<Logger> logger;
        bool real = false;  // fetched by someone, not only made known by a child
    };

    Registry() : root_(std::make_shared<Logger>("root", nullptr)) { root_->set_level(WARNING); }

    Entry& known(const std::string& name) {
        // Callers hold mutex_. std::map keeps references valid across insertions, which create()
        // needs while it adds parents.
        auto [it, inserted] = loggers_.try_emplace(name);
        if (inserted) {
            order_.push_back(name);
            it->second.logger = std::make_shared<Logger>(name, nullptr);
        }
        return it->second;
    }

    Logger& create(const std::string& name) {
        Entry& e = known(name);
        e.real = true;
        // Parents become known right after their child, nearest first, up to the
        // first one that someone fetched; that one (or the root) is the parent.
        Logger* parent = root_.get();
        // Fetching "a.b.c" first makes "a.b" and then "a" known, finds neither fetched and settles
        // on the root.
        std::string pn = name;
        for (auto dot = pn.rfind('.'); dot != std::string::npos; dot = pn.rfind('.')) {
            pn.resize(dot);
            Entry& p = known(pn);
            if (p.real) {
                parent = p.logger.get();
                break;
            }
        }
        // Set before descendants are moved below this logger; otherwise a thread logging through
        // one could meet a null parent and miss the root's handlers.
        e.logger->parent_ = parent;
        // Descendants fetched earlier now hang below this logger when it is their nearest real ancestor.
        const std::string prefix = name + ".";
        for (auto& [n, entry] : loggers_) {
            // The dot ending the prefix keeps "ab" from counting as a descendant of "a".
            if (!entry.real || n.compare(0, prefix.size(), prefix) != 0) continue;
            Logger* l = entry.logger.get();
            // A descendant with a nearer fetched ancestor has another parent and keeps it. With
            // "a.b" and "a.b.c" fetched, fetching "a" moves "a.b" from the root to "a" and leaves
            // "a.b.c" under "a.b".
            if (l->parent_ == parent) l->parent_ = e.logger.get();
        }
        return *e.logger;
    }

    std::mutex mutex_;
    std::shared_ptr<Logger> root_;
    std::map<std::string, Entry> loggers_;
    // Kept separately because the map sorts by name and loses the order of arrival.
    std::vector<std::string> order_;
};

Logger& get_logger(std::string_view name) { return Registry::instance().get(name); }
Logger& root_logger() { return Registry::instance().root(); }
std::vector<std::string> registered_logger_names() { return Registry::instance().names(); }

}  // namespace tarvik::logging

namespace tarvik {

std::vector<std::pair<std::string_view, std::string_view>> LogFormats::items() const {
    return {{"common", common},       {"level_first", level_first}, {"threaded", threaded},
            {"easy_read", easy_read}, {"easy_thread", easy_thread}, {"detailed", detailed}};
}

std::shared_ptr<logging::Handler> get_stream_handler(std::ostream& stream, int level,
                                                     std::string_view log_format) {
    auto h = std::make_shared<logging::StreamHandler>(stream);
    h->set_level(level);
    h->set_formatter(std::make_shared<logging::Formatter>(std::string(log_format)));
    return h;
}

std::shared_ptr<logging::Handler> get_file_handler(const std::filesystem::path& file_path, int level,
                                                   std::string_view log_format, FileHandlerFactory handler,
                                                   logging::FileHandlerOptions options) {
    // An empty factory selects the plain FileHandler. A factory must return a non-null handler, as
    // it is used at once below.
    std::shared_ptr<logging::Handler> h =
        handler ? handler(file_path, options) : std::make_shared<logging::FileHandler>(file_path, options);
    h->set_level(level);
    h->set_formatter(std::make_shared<logging::Formatter>(std::string(log_format)));
    return h;
}

void remove_file_handlers(logging::LoggerRef logger) {
    auto current = logger->handlers();
    logging::Logger::HandlerList keep;
    for (const auto& h : *current) {
        // Closed while still attached, so a record arriving before the new list is in place is
        // dropped.
        if (h->is_file_handler()) h->close();
        else keep.push_back(h);
    }
    logger->set_handlers(std::move(keep));
}

}  // namespace tarvik

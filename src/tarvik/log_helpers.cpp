// Short ways to set up logs and their handlers, and the stream that writes into a log.

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <limits>

#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace tarvik {

// Stream and file are independent, so one call can add both handlers. The NullHandler is added
// only when neither is given and the log has no handler yet.
logging::Logger& setup_logger(const SetupLoggerOptions& o) {
    logging::Logger& l = logging::get_logger(o.module_name);
    if (o.stream) {
        l.add_handler(get_stream_handler(*o.stream, o.level, o.log_format));
    } else if (!o.file_path && o.suppress_warning && l.handlers()->empty()) {
        // Keeps the facility from complaining about a log without handlers.
        l.add_handler(std::make_shared<logging::NullHandler>());
    }
    if (o.file_path) l.add_handler(get_file_handler(*o.file_path, o.level, o.log_format));
    // A level of 0 or below leaves the log's own level as it was, though the new handlers were
    // still given it.
    if (o.level > 0) l.set_level(o.level);
    return l;
}

// Printing the notice is best effort: a failure there is swallowed, so the caller still gets the
// log.
logging::Logger& get_logger(const SetupLoggerOptions& o) {
    try {
        logging::original_stderr() << "DeprecationWarning: get_logger is changing name to setup_logger" << std::endl;
    } catch (...) {
    }
    return setup_logger(o);
}

void add_stream_handler(logging::LoggerRef logger, std::ostream& stream, int level, std::string_view log_format) {
    logger->add_handler(get_stream_handler(stream, level, log_format));
}

void add_file_handler(logging::LoggerRef logger, const std::filesystem::path& file_path, int level,
                      std::string_view log_format) {
    logger->add_handler(get_file_handler(file_path, level, log_format));
}

void add_rotating_file_handler(logging::LoggerRef logger, const std::filesystem::path& file_path, int level,
                               std::string_view log_format, std::int64_t max_bytes, int backup_count,
                               logging::FileHandlerOptions options) {
    // The lambda makes get_file_handler build a rotating handler. It receives the path and options
    // from there and takes the size limits from this call.
    logger->add_handler(get_file_handler(
        file_path, level, log_format,
        [&](const std::filesystem::path& p, const logging::FileHandlerOptions& o) {
            return std::make_shared<logging::RotatingFileHandler>(p, max_bytes, backup_count, o);
        },
        std::move(options)));
}

void add_timed_rotating_file_handler(logging::LoggerRef logger, const std::filesystem::path& file_path, int level,
                                     std::string_view log_format, std::string when, int interval, int backup_count,
                                     logging::FileHandlerOptions options) {
    logger->add_handler(get_file_handler(
        file_path, level, log_format,
        [&](const std::filesystem::path& p, const logging::FileHandlerOptions& o) {
            return std::make_shared<logging::TimedRotatingFileHandler>(p, when, interval, backup_count, o);
        },
        std::move(options)));
}

// File handlers are kept even when they also report themselves as stream handlers. The survivors
// are gathered in a separate list and set in one step, so the list being walked is not changed
// underneath the loop.
void remove_stream_handlers(logging::LoggerRef logger) {
    auto current = logger->handlers();
    logging::Logger::HandlerList keep;
    for (const auto& h : *current)
        if (h->is_file_handler() || !h->is_stream_handler()) keep.push_back(h);
    logger->set_handlers(std::move(keep));
}

void remove_all_handlers(logging::LoggerRef logger) {
    // This has to come first, since after the list is emptied it would find no file handlers to
    // deal with.
    remove_file_handlers(logger);
    logger->set_handlers({});
}

void change_logger_levels(logging::LoggerRef logger, int level) {
    logger->set_level(level);
    for (const auto& h : *logger->handlers()) h->set_level(level);
}

// Both filters look at the text of the name alone: "tarvik" anywhere in it counts, and so does a
// dot anywhere. With hide_children, "a.b" is left out even if "a" itself was never registered.
std::vector<std::string> get_registered_loggers(bool hide_children, bool hide_tarvik) {
    std::vector<std::string> out;
    for (auto& name : logging::registered_logger_names()) {
        if (hide_tarvik && name.find("tarvik") != std::string::npos) continue;
        if (hide_children && name.find('.') != std::string::npos) continue;
        out.push_back(std::move(name));
    }
    return out;
}

// ---------------------------------------------------------------- %-formatting

namespace detail {

namespace {

// One parsed conversion such as %-8.3f. A width or precision of -1 means it was not given, which
// differs from 0: %.0f asks for no decimals, while %f gets the default.
struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1, precision = -1;
    char type = 's';
};

// Translates a parsed conversion into a fmt format string, with the parts in the order fmt
// requires: alignment, sign, #, 0, width, precision, type. For example %+06.1f becomes {:+06.1f}
// and %-5d becomes {:<5d}. A type of 0 leaves the type letter out.
std::string fmt_spec(const Spec& s, char type, bool numeric) {
    std::string out = "{:";
    if (s.left) out += '<';
    else if (!numeric) out += '>';
    // Text is aligned left by fmt unless told otherwise, so %5s needs an explicit > to pad on the
    // left. Numbers are right-aligned already.
    if (numeric) {
        if (s.plus) out += '+';
        else if (s.space) out += ' ';
        if (s.alt) out += '#';
        // Left alignment wins over zero padding, so %-05d pads with spaces on the right.
        if (s.zero && !s.left) out += '0';
    }
    if (s.width >= 0) out += std::to_string(s.width);
    if (s.precision >= 0) out += "." + std::to_string(s.precision);
    if (type) out += type;
    return out + "}";
}

// The repr flag matters for strings alone; the other kinds read the same under %s and %r.
std::string text_of(const LogArg& a, bool repr) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return repr ? detail::text_repr(v) : v;
            else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, double>) return float_repr(v);
            else return std::to_string(v);
        },
        a.value);
}

// Gives the whole number for an integer conversion. Booleans count as 1 and 0, and a fraction is
// cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Under x, X and o a double is refused with a
// TypeError, as a string is under any type.
std::int64_t int_of(const LogArg& a, char type) {
    if (auto* i = std::get_if<std::int64_t>(&a.value)) return *i;
    if (auto* b = std::get_if<bool>(&a.value)) return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&a.value); d && type != 'x' && type != 'X' && type != 'o') {
        // NaN is tested first to get its own message; infinities are caught by the range test
        // below. The upper bound there is strict because 2^63 is exact as a double but one more
        // than the largest 64-bit integer, and casting it would be undefined.
        if (std::isnan(*d)) throw ValueError("cannot convert float NaN to integer");
        // The whole numbers here are 64 bits; a fraction outside them has no such value.
        if (!(*d >= -9223372036854775808.0 && *d < 9223372036854775808.0))
            throw ValueError(fmt::format("%{} format: {} is out of range for a whole number", type, *d));
        return static_cast<std::int64_t>(*d);
    }
    throw TypeError(fmt::format("%{} format: an integer is required, not str", type));
}

// Integers beyond 2^53 may be rounded here, since a double cannot hold each of them exactly.
double real_of(const LogArg& a) {
    if (auto* d = std::get_if<double>(&a.value)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&a.value)) return static_cast<double>(*i);
    if (auto* b = std::get_if<bool>(&a.value)) return *b ? 1.0 : 0.0;
    throw TypeError("must be real number, not str");
}

std::string code_point(std::int64_t c) {
    if (c < 0 || c > 0x10FFFF) throw ValueError("%c arg not in range(0x110000)");
    return utf8::encode(static_cast<char32_t>(c));
}

}  // namespace

// Expands printf-style conversions, taking the arguments strictly in order. Each conversion is
// read as flags, width, precision, length letters and type, then handed to fmt through fmt_spec. A
// malformed format throws ValueError, and a wrong number or kind of argument throws TypeError;
// LoggerIOWrapper::write catches both.
std::string percent_format(std::string_view m, const std::vector<LogArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] != '%') {
            out += m[i];
            continue;
        }
        // A lone % at the very end, as in "100%", has no type to read and throws.
        if (++i >= m.size()) throw ValueError("incomplete format");
        if (m[i] == '%') {
            out += '%';
            continue;
        }
        if (m[i] == '(') throw TypeError("format requires a mapping");
        Spec s;
        // Flags may come in any order and may repeat. A leading 0 is taken here as a flag, so the
        // width that follows starts with 1 to 9.
        for (; i < m.size(); ++i) {
            const char f = m[i];
            if (f == '-') s.left = true;
            else if (f == '+') s.plus = true;
            else if (f == ' ') s.space = true;
            else if (f == '0') s.zero = true;
            else if (f == '#') s.alt = true;
            else break;
        }
        // Widths and precisions past max_field_width are refused: they would
        // overflow, or allocate text of that size for one record.
        auto digits = [&](int& value, const char* what) {
            // The value restarts at 0, so a precision written as a bare dot means 0: %.f of 2.7
            // gives 3.
            for (value = 0; i < m.size() && m[i] >= '0' && m[i] <= '9'; ++i) {
                // Tests the limit before multiplying, so the int cannot overflow. With a limit of
                // 100, "10" followed by 0 passes because 10 is not above 100 / 10, while "10"
                // followed by 1 fails because 10 is above 99 / 10 = 9.
                if (value > (logging::max_field_width - (m[i] - '0')) / 10) throw ValueError(what);
                value = value * 10 + (m[i] - '0');
            }
        };
        if (i < m.size() && m[i] >= '0' && m[i] <= '9') digits(s.width, "width too big");
        if (i < m.size() && m[i] == '.') {
            ++i;
            digits(s.precision, "precision too big");
        }
        while (i < m.size() && (m[i] == 'h' || m[i] == 'l' || m[i] == 'L')) ++i;
        if (i >= m.size()) throw ValueError("incomplete format");
        const char type = m[i];
        // The count is checked only once a conversion needs a value, so %% uses up no argument.
        if (next >= args.size()) throw TypeError("not enough arguments for format string");
        const LogArg& a = args[next++];
        switch (type) {
            case 's':
            case 'r':
            case 'a': {
                std::string t = text_of(a, type != 's');
                if (s.precision >= 0 && static_cast<std::size_t>(s.precision) < t.size()) t.resize(s.precision);
                // The precision has done its work by now; what remains for fmt is the padding.
                Spec pad = s;
                pad.precision = -1;
                out += fmt::format(fmt::runtime(fmt_spec(pad, 0, false)), t);
                break;
            }
            case 'd':
            case 'i':
            case 'u': {
                Spec n = s;
                n.precision = -1;
                // The types i and u are passed on as d, the one decimal letter fmt knows. The
                // original letter still goes to int_of for its error text.
                out += fmt::format(fmt::runtime(fmt_spec(n, 'd', true)), int_of(a, type));
                break;
            }
            case 'x':
            case 'X':
            case 'o': {
                Spec n = s;
                n.precision = -1;
                out += fmt::format(fmt::runtime(fmt_spec(n, type, true)), int_of(a, type));
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': {
                Spec n = s;
                // Without a given precision six is used, so %f of 3.5 gives 3.500000.
                if (n.precision < 0) n.precision = 6;
                out += fmt::format(fmt::runtime(fmt_spec(n, type, true)), real_of(a));
                break;
            }
            case 'c': {
                std::string t;
                // A string is inserted whole, whatever its length; any other value is read as a
                // code point number, so 65 gives A.
                if (auto* str = std::get_if<std::string>(&a.value)) t = *str;
                else t = code_point(int_of(a, 'c'));
                Spec pad = s;
                pad.precision = -1;
                out += fmt::format(fmt::runtime(fmt_spec(pad, 0, false)), t);
                break;
            }
            default:
                throw ValueError(fmt::format("unsupported format character '{}' (0x{:x}) at index {}", type,
                                             static_cast<unsigned char>(type), i));
        }
    }
    // Leftover arguments are an error too: "%d" with two values throws rather than dropping the
    // second.
    if (next < args.size()) throw TypeError("not all arguments converted during string formatting");
    return out;
}

}  // namespace detail

// ---------------------------------------------------------------- LoggerIOWrapper

LoggerIOWrapper::LoggerIOWrapper(logging::LoggerRef l) : std::ostream(nullptr), logger(l.get()), buffer_(*this) {
    // The base class is constructed before buffer_ exists, so it starts with a null buffer and its
    // bad state set. Attaching the buffer here also clears that state; without it every insertion
    // would be ignored.
    rdbuf(&buffer_);
    // Every insertion is flushed at once, so each one becomes its own record.
    setf(std::ios::unitbuf);
}

// Pending text is logged first, while the file streams are still open, and only then are they
// shut. An exception leaving a destructor would end the program, so it is swallowed.
LoggerIOWrapper::~LoggerIOWrapper() {
    try {
        buffer_.pubsync();
        close();
    } catch (...) {
    }
}

void LoggerIOWrapper::close() {
    for (const auto& h : *logger.handlers())
        if (auto* f = dynamic_cast<logging::FileHandler*>(h.get())) f->shut_stream();
}

// Returns the first descriptor found, in handler order. A handler without a stream ends the search
// with an error even if a later one has a descriptor.
int LoggerIOWrapper::fileno() const {
    for (const auto& h : *logger.handlers()) {
        if (!h->has_stream()) throw AttributeError("handler object has no attribute 'stream'");
        if (auto n = h->fileno()) return *n;
    }
    throw OSError("");
}

void LoggerIOWrapper::write(std::string_view message, const std::vector<LogArg>& args, int level, bool exc_info) {
    // Checked before any formatting, so a disabled level costs nothing and a bad format goes
    // unreported there.
    if (!logger.is_enabled_for(level)) return;
    std::string text;
    // Without arguments the message is taken literally, so "50% done" needs no doubled percent
    // sign.
    if (args.empty()) {
        text = std::string(message);
    } else {
        try {
            text = detail::percent_format(message, args);
        } catch (const std::exception& e) {
            // Like any record that cannot be made: reported and dropped, the writer undisturbed.
            logging::report_failure(fmt::format("{}\nMessage: {}", e.what(), detail::text_repr(message)));
            return;
        }
    }
    // The exception in flight exists only while the caller is inside a catch block; elsewhere
    // exc_info adds a null pointer.
    logger.log(level, text, exc_info ? std::current_exception() : nullptr);
}

// The buffer has no put area, so single characters arrive here one by one. End-of-file carries no
// character and is answered with a success value, since returning it unchanged would signal
// failure.
LoggerIOWrapper::Buffer::int_type LoggerIOWrapper::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    return c;
}

std::streamsize LoggerIOWrapper::Buffer::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    return n;
}

int LoggerIOWrapper::Buffer::sync() {
    if (!pending_.empty()) {
        // The text is taken out before it is written, so if the write throws, the same text is not
        // sent again by the next flush. The clear is needed because a moved-from string has no
        // guaranteed content.
        std::string text = std::move(pending_);
        pending_.clear();
        owner_.write(text);
    }
    return 0;
}

}  // namespace tarvik

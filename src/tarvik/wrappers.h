#pragma once
// Function wrappers: each factory takes its options (and, where a message names
// the function, the function's name) and returns a callable with the same
// parameters as the wrapped one.
//
//   unique     a result is never handed out twice (per function name)
//   lock_it    one call at a time under a lock
//   time_it    the call's duration is printed or logged
//   queue_it   the result goes into a queue
//   catch_it   a failure becomes a default result
//   retry_it   a failing or rejected call is repeated
//   log_it     every call is logged with its arguments
//
// Named arguments are passed as tarvik::Named<T>; they show under {kwargs}.

#include <fmt/format.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"

namespace tarvik {

// Waits the given seconds; injectable so that callers (and tests) control time.
using Sleeper = std::function<void(double seconds)>;
// Raises a failure with the given message (it must throw).
using Raiser = std::function<void(const std::string& message)>;
// Chooses the failure kinds that a wrapper handles; empty means every ordinary
// failure (any std::exception). See exception_kinds<...>() in log_exception.h.
using ExceptionFilter = std::function<bool(const std::exception&)>;

template <class E>
Raiser raise_as() {
    return [](const std::string& message) { throw E(message); };
}

// An unbounded first-in first-out queue of any values, safe between threads.
class Queue {
public:
    // Never blocks, as the queue has no bound; `block` and `timeout` are accepted for callers.
    void put(std::any item, bool block = true, std::optional<double> timeout = {});
    // The oldest item; waits while empty when `block` (for at most `timeout`
    // seconds when given); nullopt when nothing came.
    std::optional<std::any> get(bool block = true, std::optional<double> timeout = {});
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::any> items_;
};

// The process-wide objects of the wrappers, made when the library loads.
logging::Logger& wrappers_log();  // "tarvik.wrappers"
std::mutex& wrapper_lock();       // plain, not re-entrant: the default of lock_it
Queue& wrapper_queue();           // the default of queue_it

namespace detail {

void sleep_seconds(double seconds);
inline void wait_for(const Sleeper& sleeper, double seconds) {
    if (sleeper) sleeper(seconds);
    else sleep_seconds(seconds);
}

// Raises through `raiser`; should it return, the message is raised as TarvikError.
[[noreturn]] void raise_with(const Raiser& raiser, const std::string& message);

// A template value: a text or a number (which takes number formats such as ".2f").
using TemplateField = std::variant<std::string, double>;
// Fills {name} and {name:format} fields; a doubled brace is a literal brace. A
// field that is not given fails with KeyError (IndexError for positional fields).
std::string format_template(std::string_view tmpl,
                            const std::vector<std::pair<std::string_view, TemplateField>>& fields);
// `base` followed by " - args: {args}" / " - kwargs: {kwargs}" for the arguments a call has.
std::string standard_template(std::string base, bool has_args, bool has_kwargs);
std::string join_arguments(const std::vector<std::string>& items);  // "a, b"

// The result cache of unique: true when `value` is new under `name` (it is then remembered).
using AnyEquals = bool (*)(const std::any&, const std::any&);
bool unique_remember(const std::string& name, std::any value, AnyEquals equals);
template <class R>
bool any_equal(const std::any& a, const std::any& b) {
    const R* x = std::any_cast<R>(&a);
    const R* y = std::any_cast<R>(&b);
    return x && y && *x == *y;
}

template <class... A>
std::pair<std::vector<std::string>, std::vector<std::string>> arguments(const A&... a) {
    std::vector<std::string> args, kwargs;
    (collect(args, kwargs, a), ...);
    return {std::move(args), std::move(kwargs)};
}

// A value's text form (texts without quotes).
template <class T>
std::string text_form(const T& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_convertible_v<const D&, std::string_view>) return std::string(std::string_view(v));
    else if constexpr (std::is_same_v<D, std::filesystem::path>) return v.string();
    else return display(v);
}

template <class R>
struct ResultCheckOf {
    using type = std::function<bool(const R&)>;
};
template <>
struct ResultCheckOf<void> {
    using type = std::function<bool()>;
};
template <class R>
using ResultCheck = typename ResultCheckOf<R>::type;

}  // namespace detail

// ---------------------------------------------------------------- unique

template <class R>
struct UniqueOptions {
    int max_retries = 10;                // the most calls for one call of the wrapper
    double wait = 0;                     // seconds to sleep after a result handed out before
    std::optional<R> alt_return;         // given instead of failing
    Raiser exception = raise_as<std::runtime_error>();
    std::optional<std::string> error_text;  // template; {func}, {args}, {kwargs}
    Sleeper sleeper;                     // empty: sleep the thread
};

template <class R, class F>
class UniqueWrapper {
public:
    UniqueWrapper(UniqueOptions<R> o, std::string name, F f)
        : opts_(std::move(o)), name_(std::move(name)), f_(std::move(f)) {}

    template <class... A>
    R operator()(A&&... a) const {
        auto [args, kwargs] = detail::arguments(a...);
        const std::string tmpl = opts_.error_text
                                     ? *opts_.error_text
                                     : detail::standard_template("No result was unique for function '{func}'",
                                                                 !args.empty(), !kwargs.empty());
        for (int i = 0; i < opts_.max_retries; ++i) {
            R result = std::invoke(f_, a...);
            if (detail::unique_remember(name_, std::any(result), &detail::any_equal<R>)) return result;
            if (opts_.wait > 0) detail::wait_for(opts_.sleeper, opts_.wait);
        }
        if (opts_.alt_return) return *opts_.alt_return;
        detail::raise_with(opts_.exception,
                           detail::format_template(tmpl, {{"func", name_},
                                                          {"args", "(" + detail::join_arguments(args) + ")"},
                                                          {"kwargs", "{" + detail::join_arguments(kwargs) + "}"}}));
    }

private:
    UniqueOptions<R> opts_;
    std::string name_;
    F f_;
};

// The results of every function wrapped under one name are remembered together,
// for the life of the process. The cache is locked, but the wrapped function
// should still be called from one thread at a time.
template <class R, class F>
UniqueWrapper<R, std::decay_t<F>> unique(UniqueOptions<R> opts, std::string func_name, F&& f) {
    return {std::move(opts), std::move(func_name), std::forward<F>(f)};
}

// ---------------------------------------------------------------- lock_it

struct LockItOptions {
    std::mutex* lock = nullptr;  // nullptr: the shared lock
};

template <class F>
class LockItWrapper {
public:
    LockItWrapper(LockItOptions o, F f) : lock_(o.lock ? o.lock : &wrapper_lock()), f_(std::move(f)) {}

    template <class... A>
    decltype(auto) operator()(A&&... a) const {
        std::lock_guard guard(*lock_);
        return std::invoke(f_, std::forward<A>(a)...);
    }

private:
    std::mutex* lock_;
    F f_;
};

// Not re-entrant: a function holding the lock must not call another function wrapped with it.
template <class F>
LockItWrapper<std::decay_t<F>> lock_it(LockItOptions opts, F&& f) {
    return {opts, std::forward<F>(f)};
}

// ---------------------------------------------------------------- time_it

struct TimeItOptions {
    // false: print on standard output; a text: the name of the log to use (INFO);
    // true or any log object: the wrappers' log "tarvik.wrappers" (INFO).
    std::variant<bool, std::string, const logging::Logger*> log = false;
    std::optional<std::string> message;  // template; {func}, {seconds}, {args}, {kwargs}
    std::vector<double>* append = nullptr;  // every duration in seconds is appended
    std::function<double()> clock;          // monotonic seconds; empty: the steady clock
};

namespace detail {
void report_duration(const TimeItOptions& opts, const std::string& message);
double monotonic_seconds();
}  // namespace detail

template <class F>
class TimeItWrapper {
public:
    TimeItWrapper(TimeItOptions o, std::string name, F f) : opts_(std::move(o)), name_(std::move(name)), f_(std::move(f)) {}

    template <class... A>
    decltype(auto) operator()(A&&... a) const {
        auto [args, kwargs] = detail::arguments(a...);
        const std::string tmpl =
            opts_.message ? *opts_.message
                          : detail::standard_template("Function '{func}' took a total of {seconds} seconds",
                                                      !args.empty(), !kwargs.empty());
        const double start = now();
        using R = std::invoke_result_t<const F&, A&&...>;
        try {
            if constexpr (std::is_void_v<R>) {
                std::invoke(f_, std::forward<A>(a)...);
                report(tmpl, start, args, kwargs);
            } else {
                R result = std::invoke(f_, std::forward<A>(a)...);
                report(tmpl, start, args, kwargs);
                return result;
            }
        } catch (...) {
            report(tmpl, start, args, kwargs);
            throw;
        }
    }

private:
    double now() const { return opts_.clock ? opts_.clock() : detail::monotonic_seconds(); }

    void report(const std::string& tmpl, double start, const std::vector<std::string>& args,
                const std::vector<std::string>& kwargs) const {
        const double seconds = now() - start;
        if (opts_.append) opts_.append->push_back(seconds);
        detail::report_duration(opts_, detail::format_template(tmpl, {{"func", name_},
                                                                      {"seconds", seconds},
                                                                      {"args", "(" + detail::join_arguments(args) + ")"},
                                                                      {"kwargs", "{" + detail::join_arguments(kwargs) + "}"}}));
    }

    TimeItOptions opts_;
    std::string name_;
    F f_;
};

template <class F>
TimeItWrapper<std::decay_t<F>> time_it(TimeItOptions opts, std::string func_name, F&& f) {
    return {std::move(opts), std::move(func_name), std::forward<F>(f)};
}

// ---------------------------------------------------------------- queue_it

struct QueueItOptions {
    Queue* queue = nullptr;  // nullptr: the shared queue
    bool block = true;       // handed to the queue's put
    std::optional<double> timeout;
};

template <class F>
class QueueItWrapper {
public:
    QueueItWrapper(QueueItOptions o, F f) : opts_(o), f_(std::move(f)) {
        if (!opts_.queue) opts_.queue = &wrapper_queue();
    }

    // The result goes into the queue (an empty value for a function without one); nothing comes back.
    template <class... A>
    void operator()(A&&... a) const {
        using R = std::invoke_result_t<const F&, A&&...>;
        if constexpr (std::is_void_v<R>) {
            std::invoke(f_, std::forward<A>(a)...);
            opts_.queue->put(std::any(), opts_.block, opts_.timeout);
        } else {
            opts_.queue->put(std::any(std::invoke(f_, std::forward<A>(a)...)), opts_.block, opts_.timeout);
        }
    }

private:
    QueueItOptions opts_;
    F f_;
};

template <class F>
QueueItWrapper<std::decay_t<F>> queue_it(QueueItOptions opts, F&& f) {
    return {opts, std::forward<F>(f)};
}

// ---------------------------------------------------------------- catch_it

template <class R = void>
struct CatchItOptions {
    ExceptionFilter exceptions;
    std::optional<R> default_;  // empty: a value-initialised result
};
template <>
struct CatchItOptions<void> {
    ExceptionFilter exceptions;
};

template <class R, class F, class H>
class CatchItWrapper {
public:
    CatchItWrapper(CatchItOptions<R> o, F f, H h) : opts_(std::move(o)), f_(std::move(f)), handler_(std::move(h)) {}

    template <class... A>
    R operator()(A&&... a) const {
        try {
            return std::invoke(f_, a...);
        } catch (const std::exception& e) {
            if (opts_.exceptions && !opts_.exceptions(e)) throw;
            if constexpr (!std::is_same_v<H, std::nullptr_t>) {
                return std::invoke(handler_, e, f_, a...);
            } else if constexpr (!std::is_void_v<R>) {
                return opts_.default_ ? *opts_.default_ : R{};
            }
        }
    }

private:
    CatchItOptions<R> opts_;
    F f_;
    H handler_;
};

// A caught failure gives the default.
template <class R, class F>
CatchItWrapper<R, std::decay_t<F>, std::nullptr_t> catch_it(CatchItOptions<R> opts, F&& f) {
    return {std::move(opts), std::forward<F>(f), nullptr};
}
// A caught failure gives handler(failure, function, the call's arguments...).
template <class R, class F, class H>
CatchItWrapper<R, std::decay_t<F>, std::decay_t<H>> catch_it(CatchItOptions<R> opts, F&& f, H&& handler) {
    return {std::move(opts), std::forward<F>(f), std::forward<H>(handler)};
}

// ---------------------------------------------------------------- retry_it

template <class R = void>
struct RetryItOptions {
    ExceptionFilter exceptions;  // the kinds that cause a retry
    int tries = 10;              // retries after the first call
    double wait = 0;             // seconds to sleep before a retry after a failure
    detail::ResultCheck<R> handler;  // false rejects a result
    Raiser raised_exception = raise_as<TarvikError>();  // empty: an empty result instead
    std::optional<std::string> raised_message;  // template; {func}, {args}, {kwargs}
    Sleeper sleeper;
};

template <class R, class F>
class RetryItWrapper {
public:
    RetryItWrapper(RetryItOptions<R> o, std::string name, F f)
        : opts_(std::move(o)), name_(std::move(name)), f_(std::move(f)) {}

    template <class... A>
    R operator()(A&&... a) const {
        auto [args, kwargs] = detail::arguments(a...);
        const std::string tmpl = opts_.raised_message
                                     ? *opts_.raised_message
                                     : detail::standard_template("Max retries exceeded for function '{func}'",
                                                                 !args.empty(), !kwargs.empty());
        int left = opts_.tries > 0 ? opts_.tries : 0;
        for (;;) {
            bool failed = false;
            if constexpr (std::is_void_v<R>) {
                try {
                    std::invoke(f_, a...);
                } catch (const std::exception& e) {
                    if (opts_.exceptions && !opts_.exceptions(e)) throw;
                    failed = true;
                }
                if (!failed && (!opts_.handler || opts_.handler())) return;
            } else {
                std::optional<R> result;
                try {
                    result.emplace(std::invoke(f_, a...));
                } catch (const std::exception& e) {
                    if (opts_.exceptions && !opts_.exceptions(e)) throw;
                    failed = true;
                }
                if (!failed && (!opts_.handler || opts_.handler(*result))) return std::move(*result);
            }
            if (left == 0) break;
            if (failed && opts_.wait > 0) detail::wait_for(opts_.sleeper, opts_.wait);
            --left;
        }
        if (!opts_.raised_exception) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        detail::raise_with(opts_.raised_exception,
                           detail::format_template(tmpl, {{"func", name_},
                                                          {"args", "(" + detail::join_arguments(args) + ")"},
                                                          {"kwargs", "{" + detail::join_arguments(kwargs) + "}"}}));
    }

private:
    RetryItOptions<R> opts_;
    std::string name_;
    F f_;
};

// The function is called at most tries + 1 times per call.
template <class R, class F>
RetryItWrapper<R, std::decay_t<F>> retry_it(RetryItOptions<R> opts, std::string func_name, F&& f) {
    return {std::move(opts), std::move(func_name), std::forward<F>(f)};
}

// ---------------------------------------------------------------- log_it

struct LogItOptions {
    logging::LoggerRef logger;  // default: the root log
};

template <class F>
class LogItWrapper {
public:
    LogItWrapper(LogItOptions o, std::string name, std::vector<std::string> params, F f)
        : logger_(&o.logger.get()), name_(std::move(name)), params_(std::move(params)), f_(std::move(f)) {}

    template <class... A>
    decltype(auto) operator()(A&&... a) const {
        std::vector<std::string> positional, named;
        std::size_t pos = 0;
        (label(positional, named, pos, a), ...);
        (void)pos;  // unused for a call without arguments
        positional.insert(positional.end(), named.begin(), named.end());
        logger_->info(fmt::format("Calling {} with arguments {}", name_, detail::join_arguments(positional)));
        return std::invoke(f_, std::forward<A>(a)...);
    }

private:
    template <class T>
    void label(std::vector<std::string>& positional, std::vector<std::string>& named, std::size_t& pos,
               const T& v) const {
        if constexpr (detail::is_named<std::remove_cvref_t<T>>::value) {
            named.push_back(v.name + "=" + detail::text_form(v.value));
        } else {
            // Values beyond the declared parameters are labelled by their position.
            std::string label = pos < params_.size() ? params_[pos] : fmt::format("arg{}", pos);
            positional.push_back(label + "=" + detail::text_form(v));
            ++pos;
        }
    }

    logging::Logger* logger_;  // resolved once, when the wrapper is made
    std::string name_;
    std::vector<std::string> params_;
    F f_;
};

// `parameter_names` label the positional values in their order.
template <class F>
LogItWrapper<std::decay_t<F>> log_it(LogItOptions opts, std::string func_name,
                                     std::vector<std::string> parameter_names, F&& f) {
    return {std::move(opts), std::move(func_name), std::move(parameter_names), std::forward<F>(f)};
}

}  // namespace tarvik

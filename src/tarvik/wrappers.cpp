/*
 * Backs the wrapper templates with the parts that need no template: a blocking queue, message
 * templates, the memory of results already handed out, and duration reports. A wrapper turns a
 * call's arguments into texts, fills its message through format_template, then hands the message
 * to raise_with or report_duration. The log, lock, queue and result cache are function-local
 * statics, so each exists once per process and is built on first use, even during another file's
 * static initialisation.
 */
#include "tarvik/wrappers.h"

#include <iostream>
#include <map>
#include <thread>

#include "tarvik/string_manipulation_text.h"

namespace tarvik {

logging::Logger& wrappers_log() {
    static logging::Logger& l = logging::get_logger("tarvik.wrappers");
    return l;
}

std::mutex& wrapper_lock() {
    static std::mutex m;
    return m;
}

Queue& wrapper_queue() {
    static Queue q;
    return q;
}

namespace {
// The shared objects exist from the moment the library loads.
[[maybe_unused]] const bool g_made = (wrappers_log(), wrapper_lock(), wrapper_queue(), true);
}  // namespace

void Queue::put(std::any item, bool, std::optional<double>) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // Notifies after the lock is released, so the woken getter need not wait for this thread; one
    // item can satisfy only one waiter.
    cv_.notify_one();
}

std::optional<std::any> Queue::get(bool block, std::optional<double> timeout) {
    std::unique_lock lock(mutex_);
    if (block) {
        // Rechecked on each wake-up, because another getter may have taken the item first or the
        // wake-up may be spurious.
        auto ready = [&] { return !items_.empty(); };
        if (timeout) cv_.wait_for(lock, std::chrono::duration<double>(*timeout), ready);
        else cv_.wait(lock, ready);
    }
    // Decides the outcome for all paths: a timeout or a non-blocking call on an empty queue ends
    // here. The lock is still held, so an item seen by the wait cannot vanish before the pop.
    if (items_.empty()) return std::nullopt;
    std::any item = std::move(items_.front());
    items_.pop_front();
    return item;
}

std::size_t Queue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

namespace detail {

void sleep_seconds(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void raise_with(const Raiser& raiser, const std::string& message) {
    if (raiser) raiser(message);
    // Reached when the raiser is empty or returns, which keeps the [[noreturn]] promise.
    throw TarvikError(message);
}

std::string standard_template(std::string base, bool has_args, bool has_kwargs) {
    if (has_args) base += " - args: {args}";
    if (has_kwargs) base += " - kwargs: {kwargs}";
    return base;
}

std::string join_arguments(const std::vector<std::string>& items) { return text::join(items, ", "); }

namespace {

std::string apply_format(const TemplateField& value, std::string_view spec) {
    try {
        if (const auto* d = std::get_if<double>(&value)) {
            if (spec.empty()) return float_repr(*d);
            // Builds a one-field format first: spec ".2f" gives "{:.2f}", which turns 1.5 into
            // "1.50".
            return fmt::format(fmt::runtime(fmt::format("{{:{}}}", spec)), *d);
        }
        const auto& s = std::get<std::string>(value);
        if (spec.empty()) return s;
        return fmt::format(fmt::runtime(fmt::format("{{:{}}}", spec)), s);
    } catch (const fmt::format_error& e) {
        throw ValueError(fmt::format("Invalid format specifier '{}': {}", spec, e.what()));
    }
}

}  // namespace

std::string format_template(std::string_view tmpl,
                            const std::vector<std::pair<std::string_view, TemplateField>>& fields) {
    std::string out;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        if (c == '}') {
            if (i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            throw ValueError("Single '}' encountered in format string");
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        // A field ends at the first closing brace, so a format cannot contain another field.
        // "{seconds:.2f}" splits into field "seconds" and spec ".2f".
        const auto close = tmpl.find('}', i);
        if (close == std::string_view::npos) throw ValueError("Single '{' encountered in format string");
        std::string_view field = tmpl.substr(i + 1, close - i - 1);
        std::string_view spec;
        if (auto colon = field.find(':'); colon != std::string_view::npos) {
            spec = field.substr(colon + 1);
            field = field.substr(0, colon);
        }
        if (field.empty() || (field.front() >= '0' && field.front() <= '9'))
            throw IndexError(fmt::format("Replacement index {} out of range for positional args tuple",
                                         field.empty() ? "0" : std::string(field)));
        const TemplateField* value = nullptr;
        // Without a break, the last entry wins when a name occurs twice.
        for (const auto& [name, v] : fields)
            if (name == field) value = &v;
        if (!value) throw KeyError(fmt::format("'{}'", field));
        out += apply_format(*value, spec);
        // Continues after the closing brace; inserted values are not scanned again, so braces in
        // an argument's text stay literal.
        i = close;
    }
    return out;
}

namespace {
std::mutex g_cache_mutex;
std::map<std::string, std::vector<std::any>, std::less<>>& result_cache() {
    static std::map<std::string, std::vector<std::any>, std::less<>> cache;
    return cache;
}
[[maybe_unused]] const bool g_cache_made = (result_cache(), true);
}  // namespace

// Search and insertion share one lock, so two threads cannot both find the same value new. Results
// 3, 3, 4 under one name give true, false, true. The comparison runs under that non-recursive lock
// and must not call back into this function. Entries are never removed, so each search grows with
// the number of distinct results.
bool unique_remember(const std::string& name, std::any value, AnyEquals equals) {
    std::lock_guard lock(g_cache_mutex);
    auto& list = result_cache()[name];
    for (const auto& seen : list)
        if (equals(seen, value)) return false;
    list.push_back(std::move(value));
    return true;
}

double monotonic_seconds() {
    // The steady clock ignores system time changes; only differences between two readings are
    // meaningful.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void report_duration(const TimeItOptions& opts, const std::string& message) {
    struct Target {
        const TimeItOptions& o;
        const std::string& m;
        void operator()(bool to_log) const {
            if (to_log) wrappers_log().info(m);
            else std::cout << m << '\n' << std::flush;
        }
        void operator()(const std::string& name) const { logging::get_logger(name).info(m); }
        // The pointer only selects the destination: non-null means the wrappers' own log, null
        // means standard output.
        void operator()(const logging::Logger* l) const { (*this)(l != nullptr); }
    };
    std::visit(Target{opts, message}, opts.log);
}

}  // namespace detail

}  // namespace tarvik

#pragma once
// The exception-logging wrapper: a failure of the wrapped call is written to a
// log ("Exception in '{func}': {err}" plus the call's arguments) and passed on.

#include <fmt/format.h>

#include <concepts>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik {

// A named argument of a wrapped call: shown under "kwargs", still handed to the function.
template <class T>
struct Named {
    std::string name;
    T value;
    operator const T&() const { return value; }
};

namespace detail {

template <class T>
struct is_named : std::false_type {};
template <class T>
struct is_named<Named<T>> : std::true_type {};

template <class T>
std::string display(const T& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) return v ? "True" : "False";
    else if constexpr (std::is_convertible_v<const D&, std::string_view>) return text_repr(std::string_view(v));
    else if constexpr (std::is_same_v<D, std::filesystem::path>) return text_repr(v.string());
    else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>)
        return fmt::format("<object at {}>", static_cast<const void*>(v));
    else if constexpr (fmt::is_formattable<D>::value) return fmt::format("{}", v);
    else return "<object>";
}

template <class T>
void collect(std::vector<std::string>& args, std::vector<std::string>& kwargs, const T& v) {
    if constexpr (is_named<std::remove_cvref_t<T>>::value)
        kwargs.push_back(text_repr(v.name) + ": " + display(v.value));
    else
        args.push_back(display(v));
}

std::string fill_template(const std::string& tmpl, const std::string& func, const std::string& err,
                          const std::vector<std::string>& args, const std::vector<std::string>& kwargs);

}  // namespace detail

struct LogExceptionOptions {
    logging::LoggerRef log = "tarvik";
    std::optional<std::string> message;
    // The kinds caught and logged; empty means every ordinary failure (any std::exception).
    std::function<bool(const std::exception&)> exceptions;
    int level = logging::ERROR;
    bool show_traceback = true;
    bool suppress = false;
};

// The standard template for a call with or without positional / named arguments.
std::string log_exception_template(bool has_args, bool has_kwargs);

template <class F>
class LogExceptionWrapper {
public:
    LogExceptionWrapper(LogExceptionOptions opts, std::string func_name, F f)
        : opts_(std::move(opts)), logger_(&opts_.log.get()), name_(std::move(func_name)), f_(std::move(f)) {}

    template <class... A>
    auto operator()(A&&... a) const {
        using R = decltype(call(std::forward<A>(a)...));
        try {
            return call(std::forward<A>(a)...);
        } catch (const std::exception& e) {
            if (opts_.exceptions && !opts_.exceptions(e)) throw;
            std::vector<std::string> args, kwargs;
            (detail::collect(args, kwargs, a), ...);
            report(e, args, kwargs);
            if (!opts_.suppress) throw;
            if constexpr (!std::is_void_v<R>) return R{};
        }
    }

    const std::string& name() const { return name_; }

private:
    // The arguments are handed on as lvalues where the function accepts them, so a
    // parameter taken by value gets a copy and the record still shows what was passed.
    template <class... A>
    decltype(auto) call(A&&... a) const {
        if constexpr (std::is_invocable_v<const F&, A&...>) return std::invoke(f_, a...);
        else return std::invoke(f_, std::forward<A>(a)...);
    }

    void report(const std::exception& e, const std::vector<std::string>& args,
                const std::vector<std::string>& kwargs) const {
        std::string tmpl = opts_.message ? *opts_.message : log_exception_template(!args.empty(), !kwargs.empty());
        std::string text = detail::fill_template(tmpl, name_, e.what(), args, kwargs);
        logger_->log(opts_.level, text, opts_.show_traceback ? std::current_exception() : nullptr);
    }

    LogExceptionOptions opts_;
    logging::Logger* logger_;  // resolved once, when the wrapper is made
    std::string name_;
    F f_;
};

// Wraps a callable. Methods are wrapped by passing the object as the first
// argument (a member pointer works with std::invoke), so their records always
// carry the " - args: " part, as for any call with positional arguments.
template <class F>
LogExceptionWrapper<std::decay_t<F>> log_exception(LogExceptionOptions opts, std::string func_name, F&& f) {
    return LogExceptionWrapper<std::decay_t<F>>(std::move(opts), std::move(func_name), std::forward<F>(f));
}

// Catches only the failure kinds listed.
template <class... E>
std::function<bool(const std::exception&)> exception_kinds() {
    return [](const std::exception& e) { return ((dynamic_cast<const E*>(&e) != nullptr) || ...); };
}

}  // namespace tarvik

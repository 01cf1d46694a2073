/*
 * Prompts for a line, converts it and checks it against the allowed values, asking again until a
 * line passes or the attempts run out. Conversions and the validation step signal failure by
 * throwing, and the catch blocks inside the retry loop turn those failures into a notice on the
 * output stream. End of input and an empty conversion go straight to the caller instead.
 */
#include "tarvik/sanitizers.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <iostream>
#include <typeinfo>

#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace {

constexpr std::string_view kModule = "tarvik.sanitizers";

// The failure's kind name without its namespace.
std::string kind_name(const std::exception& e) {
    int status = 0;
    // The demangler allocates its result with malloc, so the text is copied into name before free
    // releases it. If demangling fails, the raw type name is used.
    char* out = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && out ? out : typeid(e).name();
    std::free(out);
    const auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
}

void notice(std::ostream& out, const std::string& error_message, const std::exception& e) {
    if (!error_message.empty())
        out << fmt::format(fmt::runtime(error_message), fmt::arg("error", e.what())) << '\n';
    else
        out << kind_name(e) << '(' << detail::text_repr(e.what()) << ")\n";
    out.flush();
}

}  // namespace

InputValue sanitized_input(const SanitizedInputOptions& o) {
    std::istream& in = o.input ? *o.input : std::cin;
    std::ostream& out = o.output ? *o.output : std::cout;
    for (const auto& c : o.cast_as.list())
        if (!c)
            throw ValueError(fmt::format("ValueError: argument 'cast_as'cannot be of type '{}'",
                                         o.cast_as.is_list() ? "list" : "function"));
    const bool unlimited = o.number_of_retries == -1;
    // With -1 this is 0 and unlimited alone keeps the loop going. Any other value below 1 skips
    // the loop and ends in RetryCountExceededError without a prompt.
    const int attempts = o.number_of_retries > 0 ? o.number_of_retries : 0;
    for (int tried = 0; unlimited || tried < attempts; ++tried) {
        out << o.message;
        out.flush();
        std::string line;
        if (!std::getline(in, line)) throw EOFError("EOF when reading a line");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            InputValue value = line;
            const auto& list = o.cast_as.list();
            // Walking backwards makes {f, g} compute f(g(text)), each conversion receiving the
            // result of the one before.
            for (auto it = list.rbegin(); it != list.rend(); ++it) value = (*it)(value);
            // The comparison uses the converted value: without a conversion it is a JSON string,
            // so typing 5 does not match an allowed number 5.
            if (!o.valid_input.list().empty()) {
                bool allowed = false;
                for (const auto& v : o.valid_input.list())
                    if (v == value) allowed = true;
                if (!allowed)
                    throw InvalidInputError(
                        fmt::format("InvalidInputError: input invalidin function 'sanitized_input' of {}", kModule));
            }
            return value;
        } catch (const InvalidInputError& e) {
            // raise_on_invalid matters here only; a ValueError from a conversion leads to another
            // attempt either way.
            if (o.raise_on_invalid) throw;
            notice(out, o.error_message, e);
        } catch (const ValueError& e) {
            notice(out, o.error_message, e);
        }
    }
    throw RetryCountExceededError(
        fmt::format("RetryCountExceededError : count exceeded infunction 'sanitized_input' of {}", kModule));
}

}  // namespace tarvik

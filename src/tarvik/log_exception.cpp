/*
 * Builds the text of the record written when a wrapped call throws. LogExceptionWrapper::report
 * uses the caller's own message or the standard template chosen here, and fill_template then puts
 * in the function name, the error text and the argument lists. No state is kept between calls.
 */
#include "tarvik/log_exception.h"

#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace detail {

std::string fill_template(const std::string& tmpl, const std::string& func, const std::string& err,
                          const std::vector<std::string>& args, const std::vector<std::string>& kwargs) {
    std::string out;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        // A doubled brace yields one literal brace, so {{func}} comes out as {func}.
        if ((c == '{' || c == '}') && i + 1 < tmpl.size() && tmpl[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '{') {
            auto close = tmpl.find('}', i);
            if (close != std::string::npos) {
                std::string key = tmpl.substr(i + 1, close - i - 1);
                bool known = true;
                if (key == "func") out += func;
                else if (key == "err") out += err;
                else if (key == "args") out += "(" + text::join(args, ", ") + ")";
                else if (key == "kwargs") out += "{" + text::join(kwargs, ", ") + "}";
                else known = false;
                // An unknown key falls through: its brace is copied and the scan goes on, so {x}
                // stays as written.
                if (known) {
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

}  // namespace detail

std::string log_exception_template(bool has_args, bool has_kwargs) {
    std::string t = "Exception in '{func}': {err}";
    if (has_args) t += " - args: {args}";
    if (has_kwargs) t += " - kwargs: {kwargs}";
    return t;
}

}  // namespace tarvik

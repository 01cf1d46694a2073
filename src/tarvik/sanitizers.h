#pragma once
// Console input that converts and validates what the user types, with retries.

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "tarvik/errors.h"

namespace tarvik {

// A value outside the allowed ones.
struct InvalidInputError : TarvikError {
    using TarvikError::TarvikError;
};
// The attempts are used up.
struct RetryCountExceededError : TarvikError {
    using TarvikError::TarvikError;
};
// The input ended before a line could be read.
struct EOFError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a conversion takes and gives: the typed text first, then whatever the
// conversions make of it. A conversion that cannot convert throws ValueError.
using InputValue = nlohmann::json;
using Conversion = std::function<InputValue(const InputValue&)>;

// One conversion or a list of them (applied from the last to the first).
class CastAs {
public:
    CastAs() = default;
    CastAs(Conversion one) : list_{std::move(one)} {}
    template <class F>
        requires(std::is_invocable_r_v<InputValue, F, const InputValue&> &&
                 !std::is_same_v<std::remove_cvref_t<F>, Conversion> && !std::is_same_v<std::remove_cvref_t<F>, CastAs>)
    CastAs(F f) : list_{Conversion(std::move(f))} {}
    CastAs(std::vector<Conversion> many) : list_(std::move(many)), is_list_(true) {}
    CastAs(std::initializer_list<Conversion> many) : list_(many), is_list_(true) {}
    const std::vector<Conversion>& list() const { return list_; }
    bool is_list() const { return is_list_; }

private:
    std::vector<Conversion> list_;
    bool is_list_ = false;
};

// The allowed values; empty allows everything.
class ValidInput {
public:
    ValidInput() = default;
    ValidInput(std::initializer_list<InputValue> many) : list_(many) {}
    ValidInput(std::vector<InputValue> many) : list_(std::move(many)) {}
    const std::vector<InputValue>& list() const { return list_; }

private:
    std::vector<InputValue> list_;
};

struct SanitizedInputOptions {
    std::string message;        // the prompt, written without a line end
    CastAs cast_as;             // absent: the text itself
    int number_of_retries = -1;  // -1: no limit; 0 or another negative number: no attempt
    std::string error_message;  // the notice after a bad line; {error} is the failure's text
    ValidInput valid_input;
    bool raise_on_invalid = false;  // pass an InvalidInputError on instead of asking again
    std::istream* input = nullptr;   // standard input when absent
    std::ostream* output = nullptr;  // standard output when absent
};

// Prompts until a line converts (and is allowed), then returns the converted value.
InputValue sanitized_input(const SanitizedInputOptions& options = {});

}  // namespace tarvik

#include "tarvik/sanitizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using tarvik::InputValue;

// Whole number of a text (digits only) or of a number (truncated).
InputValue to_int(const InputValue& v) {
    if (v.is_number()) return static_cast<long long>(std::trunc(v.get<double>()));
    const auto s = v.get<std::string>();
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(s, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != s.size()) throw tarvik::ValueError("invalid literal for int(): '" + s + "'");
    return n;
}

InputValue to_float(const InputValue& v) {
    if (v.is_number()) return v.get<double>();
    const auto s = v.get<std::string>();
    std::size_t used = 0;
    double d = 0;
    try {
        d = std::stod(s, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != s.size()) throw tarvik::ValueError("could not convert string to float: '" + s + "'");
    return d;
}

struct Console {
    std::istringstream in;
    std::ostringstream out;
    explicit Console(std::string lines) : in(std::move(lines)) {}
    tarvik::SanitizedInputOptions with(tarvik::SanitizedInputOptions o) {
        o.input = &in;
        o.output = &out;
        return o;
    }
};

const std::string kExceeded = "RetryCountExceededError : count exceeded infunction 'sanitized_input' of tarvik.sanitizers";
const std::string kInvalid = "InvalidInputError: input invalidin function 'sanitized_input' of tarvik.sanitizers";

}  // namespace

TEST(SanitizedInput, TextByDefault) {
    Console c("hello\r\n");
    EXPECT_EQ(tarvik::sanitized_input(c.with({.message = "Say: "})), "hello");
    EXPECT_EQ(c.out.str(), "Say: ");
}

TEST(SanitizedInput, ConversionsApplyFromTheLast) {
    Console c("2.3\n");
    EXPECT_EQ(tarvik::sanitized_input(c.with({.cast_as = {to_int, to_float}})), 2);
    Console single("41\n");
    EXPECT_EQ(tarvik::sanitized_input(single.with({.cast_as = to_int})), 41);
}

TEST(SanitizedInput, RetriesThenGivesUp) {
    Console c("x\ny\nz\n7\n");
    try {
        tarvik::sanitized_input(c.with({.message = "n? ", .cast_as = to_int, .number_of_retries = 3}));
        FAIL();
    } catch (const tarvik::RetryCountExceededError& e) {
        EXPECT_EQ(e.what(), kExceeded);
    }
    EXPECT_EQ(c.out.str(),
              "n? ValueError(\"invalid literal for int(): 'x'\")\n"
              "n? ValueError(\"invalid literal for int(): 'y'\")\n"
              "n? ValueError(\"invalid literal for int(): 'z'\")\n");
}

TEST(SanitizedInput, NoAttemptsAllowed) {
    for (int n : {0, -2}) {
        Console c("1\n");
        EXPECT_THROW(tarvik::sanitized_input(c.with({.message = "?", .number_of_retries = n})),
                     tarvik::RetryCountExceededError);
        EXPECT_EQ(c.out.str(), "");
    }
}

TEST(SanitizedInput, UnlimitedUntilAllowed) {
    Console c("maybe\nperhaps\nyes\n");
    const auto v = tarvik::sanitized_input(
        c.with({.message = "> ", .error_message = "Bad: {error}", .valid_input = {"yes", "no"}}));
    EXPECT_EQ(v, "yes");
    EXPECT_EQ(c.out.str(), "> Bad: " + kInvalid + "\n> Bad: " + kInvalid + "\n> ");
}

TEST(SanitizedInput, InvalidNoticeAndRaising) {
    Console c("3\n1\n");
    EXPECT_EQ(tarvik::sanitized_input(c.with({.cast_as = to_int, .valid_input = {1, 2}})), 1);
    EXPECT_EQ(c.out.str(), "InvalidInputError(\"" + kInvalid + "\")\n");

    Console r("3\n");
    try {
        tarvik::sanitized_input(r.with({.cast_as = to_int, .valid_input = {1, 2}, .raise_on_invalid = true}));
        FAIL();
    } catch (const tarvik::InvalidInputError& e) {
        EXPECT_EQ(e.what(), kInvalid);
    }
    // A failed conversion is still retried with raise_on_invalid.
    Console conv("x\n1\n");
    EXPECT_EQ(tarvik::sanitized_input(conv.with({.cast_as = to_int, .raise_on_invalid = true})), 1);
}

TEST(SanitizedInput, RefusedConversionsAndOtherFailures) {
    Console c("1\n");
    try {
        tarvik::sanitized_input(c.with({.message = "?", .cast_as = {to_int, tarvik::Conversion{}}}));
        FAIL();
    } catch (const tarvik::ValueError& e) {
        EXPECT_STREQ(e.what(), "ValueError: argument 'cast_as'cannot be of type 'list'");
    }
    EXPECT_EQ(c.out.str(), "");  // refused before any prompt

    Console empty("");
    EXPECT_THROW(tarvik::sanitized_input(empty.with({})), tarvik::EOFError);

    Console other("1\n");
    auto fails = [](const InputValue&) -> InputValue { throw tarvik::TypeError("not a value failure"); };
    EXPECT_THROW(tarvik::sanitized_input(other.with({.cast_as = fails})), tarvik::TypeError);
}

/*
 * Runs get_bool_env over one variable, set to each row's text or left unset for nullopt, and fixes
 * which words count as true.
 */
#include "korvane/base/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

TEST(Environment, GetBoolEnvAcceptsTheTrueWords) {
    // The rows "y" and " 1" show that a shortened "yes" is refused and that blanks are not
    // trimmed.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"1", true},  {"on", true},  {"YES", true},   {"True", true}, {"t", true}, {std::nullopt, false},
        {"", false},  {"0", false},  {"false", false}, {"y", false},  {" 1", false},
    };
    for (const auto& [value, expected] : cases) {
        kvtest::ScopedEnv env("KV_TEST_SWITCH", value);
        EXPECT_EQ(korvane::get_bool_env("KV_TEST_SWITCH"), expected) << value.value_or("(unset)");
    }
}

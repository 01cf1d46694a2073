#include "korvane/models/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using korvane::ordered_json;

namespace {

TEST(TextField, TextOnlyElseEmpty) {
    const auto map = ordered_json::parse(
        R"({"name": "v1.2", "empty": "", "number": 5, "flag": true, "none": null, "list": ["a"], "map": {"x": "y"}})");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"name", "v1.2"}, {"empty", ""}, {"number", ""}, {"flag", ""},
        {"none", ""},     {"list", ""},  {"map", ""},    {"missing", ""},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(korvane::text_field(map, key), text) << key;
    // What is no map has no fields, whatever it holds.
    for (const char* other : {R"("name")", R"(["name"])", "null", "3"})
        EXPECT_EQ(korvane::text_field(ordered_json::parse(other), "name"), "") << other;
}

}  // namespace

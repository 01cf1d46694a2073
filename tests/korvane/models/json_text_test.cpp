#include "korvane/models/json_text.h"

#include <gtest/gtest.h>

#include <optional>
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

TEST(WholeField, NumbersAndTextsOfDigitsElseNone) {
    const auto map = ordered_json::parse(R"({"count": 6, "negative": -90, "zero": 0, "text": "6", "padded": " 8 ",
        "signed": "-2", "whole_float": 6.0, "fraction": 2.5, "text_fraction": "6.0", "word": "six", "empty": "",
        "flag": true, "none": null, "list": [6], "map": {"x": 1}, "beyond": 18446744073709551615})");
    const std::vector<std::pair<const char*, std::optional<long long>>> cases = {
        {"count", 6},
        {"negative", -90},
        {"zero", 0},
        {"text", 6},
        {"padded", 8},
        {"signed", -2},
        {"whole_float", 6},
        {"fraction", std::nullopt},
        {"text_fraction", std::nullopt},
        {"word", std::nullopt},
        {"empty", std::nullopt},
        {"flag", std::nullopt},
        {"none", std::nullopt},
        {"list", std::nullopt},
        {"map", std::nullopt},
        // Beyond the range of long long: none rather than a wrapped number.
        {"beyond", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [key, number] : cases) EXPECT_EQ(korvane::whole_field(map, key), number) << key;
    for (const char* other : {R"("count")", R"([6])", "null", "6"})
        EXPECT_EQ(korvane::whole_field(ordered_json::parse(other), "count"), std::nullopt) << other;
}

}  // namespace

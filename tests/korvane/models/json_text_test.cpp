/*
 * Checks two readers that take one field from a JSON map without throwing on unsuitable data.
 * text_field gives an empty text where there is no text, and whole_field gives nullopt where there
 * is no whole number. Both accept a document that is not a map and treat it as having no fields.
 */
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
    // A stored empty text and a missing field give the same answer, so callers cannot tell the two
    // apart.
    for (const auto& [key, text] : cases) EXPECT_EQ(korvane::text_field(map, key), text) << key;
    // What is no map has no fields, whatever it holds.
    for (const char* other : {R"("name")", R"(["name"])", "null", "3"})
        EXPECT_EQ(korvane::text_field(ordered_json::parse(other), "name"), "") << other;
}

TEST(WholeField, EachFormAcceptedOrNone) {
    using korvane::Whole;
    const auto map = ordered_json::parse(R"({"count": 6, "negative": -90, "zero": 0, "text": "6", "padded": " 8 ",
        "signed": "-2", "whole_float": 6.0, "fraction": 2.5, "text_fraction": "6.0", "word": "six", "empty": "",
        "flag": true, "none": null, "list": [6], "map": {"x": 1}})");
    struct Case {
        const char* key;
        // number is the answer of the default mode, number_or_text that of Whole::NumberOrText.
        // The wider mode also takes 6.0 and a text such as " 8 ", which gives 8, but the text
        // "6.0" is refused in both.
        std::optional<long long> number, number_or_text;
    };
    const std::vector<Case> cases = {
        {"count", 6, 6},
        {"negative", -90, -90},
        {"zero", 0, 0},
        {"text", std::nullopt, 6},
        {"padded", std::nullopt, 8},
        {"signed", std::nullopt, -2},
        {"whole_float", std::nullopt, 6},
        {"fraction", std::nullopt, std::nullopt},
        {"text_fraction", std::nullopt, std::nullopt},
        {"word", std::nullopt, std::nullopt},
        {"empty", std::nullopt, std::nullopt},
        {"flag", std::nullopt, std::nullopt},
        {"none", std::nullopt, std::nullopt},
        {"list", std::nullopt, std::nullopt},
        {"map", std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::whole_field(map, c.key), c.number) << c.key;
        EXPECT_EQ(korvane::whole_field(map, c.key, Whole::NumberOrText), c.number_or_text) << c.key;
    }
    // The bare 6 is a whole number itself, yet it gives nullopt because a field is asked for and
    // there is no map to hold it.
    for (const char* other : {R"("count")", R"([6])", "null", "6"})
        for (const Whole accepted : {Whole::Number, Whole::NumberOrText})
            EXPECT_EQ(korvane::whole_field(ordered_json::parse(other), "count", accepted), std::nullopt) << other;
}

}  // namespace

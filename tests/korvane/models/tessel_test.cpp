/*
 * Checks that a Tessel wraps one JSON object for reads by name, chained edits and a trip through
 * JSON text, and which inputs it turns down by throwing. Both tests build their values from inline
 * JSON and share no state.
 */
#include "korvane/models/tessel.h"

#include <gtest/gtest.h>

#include "tarvik/errors.h"

using korvane::ordered_json;
using korvane::Tessel;

namespace {

TEST(Tessel, ReadsByNameAndFailsForMissingNames) {
    const Tessel t(ordered_json{{"codec_name", "hevc"}, {"tags", {{"language", "eng"}}}, {"width", 1920}});
    EXPECT_EQ(t["codec_name"], "hevc");
    EXPECT_EQ(t.attr("tags")["language"], "eng");
    EXPECT_EQ(t.get<int>("width", 0), 1920);
    EXPECT_EQ(t.get<int>("height", 7), 7);
    EXPECT_EQ(t.get("missing"), nullptr);
    EXPECT_TRUE(t.contains("width"));
    EXPECT_FALSE(t.contains("height"));
    EXPECT_THROW(t["height"], tarvik::KeyError);

    // With true as second argument a missing name reads as empty text, where t above throws
    // KeyError.
    Tessel lenient(ordered_json{{"a", 1}}, true);
    EXPECT_EQ(std::as_const(lenient)["missing"], "");

    Tessel changed = t;
    changed.set("height", 1080).set("width", 1280);
    EXPECT_EQ(changed["height"], 1080);
    EXPECT_EQ(changed["width"], 1280);
    EXPECT_EQ(t["width"], 1920);  // copies are deep
    std::vector<std::string> names;
    for (const auto& [name, value] : changed.items()) names.push_back(name);
    // An overwritten name keeps its place and a new one goes last, so width stays ahead of height
    // although it was set after it.
    EXPECT_EQ(names, (std::vector<std::string>{"codec_name", "tags", "width", "height"}));

    EXPECT_THROW(Tessel{ordered_json::array()}, korvane::TesselError);
    EXPECT_TRUE(Tessel(ordered_json()).empty());
}

TEST(Tessel, ReadsAndWritesJsonText) {
    const Tessel t(ordered_json{{"size", "1024"}, {"crf", 22.0}});
    EXPECT_EQ(Tessel::from_json(t.to_json()), t);
    EXPECT_THROW(Tessel::from_json("{not json"), korvane::TesselError);
    EXPECT_THROW(Tessel::from_json("[1, 2]"), korvane::TesselError);
    EXPECT_TRUE(Tessel::from_json("{}", true).missing_as_empty());
}

}  // namespace

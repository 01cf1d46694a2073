/*
 * Turns byte strings into JSON and back without losing a byte. text gives a plain JSON string for
 * valid UTF-8 and otherwise an object whose "bytes" array mixes valid runs with the numbers of
 * stray bytes; text_of reverses both forms. list and list_of do the same for whole lists, and the
 * readers return an empty optional for any other shape.
 */
#include "korvane/worker/wire_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wire = korvane::wire;
using nlohmann::json;

TEST(WireText, EveryByteComesBackAndValidTextIsAPlainString) {
    const struct {
        std::string bytes, frame;
    } cases[] = {
        // Valid UTF-8 is written as it always was.
        {"", R"("")"},
        {"ffmpeg -i \"a b\" -metadata title=\"$(x) `y`\"", R"("ffmpeg -i \"a b\" -metadata title=\"$(x) `y`\"")"},
        {"Ünïcode 转换\n\t\x7F", "\"Ünïcode 转换\\n\\t\x7F\""},
        // Anything else keeps each stray byte as its number.
        {"/v/clip \xFF\xFE.mkv", R"({"bytes":["/v/clip ",255,254,".mkv"]})"},
        {"\xFF", R"({"bytes":[255]})"},
        {"a\xE2\x82", R"({"bytes":["a",226,130]})"},           // cut short
        {"\xC0\xAF/", R"({"bytes":[192,175,"/"]})"},            // overlong
        {"\xED\xB2\x80", R"({"bytes":[237,178,128]})"},         // a surrogate
        {"é\x80ü", R"({"bytes":["é",128,"ü"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // Both directions are checked against the same frame, so writer and reader cannot drift
        // together into a different format unnoticed.
        EXPECT_EQ(wire::dump(wire::text(c.bytes)), c.frame);
        EXPECT_EQ(wire::text_of(json::parse(c.frame)), c.bytes);
    }
    const std::vector<std::string> list = {"execute", "v\xFF", "", "/w/\x80"};
    EXPECT_EQ(wire::list_of(json::parse(wire::dump(wire::list(list)))), list);
}

TEST(WireText, AnythingButATextOrAListOfTextsIsRefused) {
    for (const char* frame : {R"(7)", R"(null)", R"({"bytes":"a"})", R"({"bytes":[256]})", R"({"bytes":[-1]})",
                              R"({"bytes":[1.5]})", R"({"bytes":[["a"]]})", R"({"bytes":[255],"more":1})",
                              R"({"text":"a"})"}) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(wire::text_of(json::parse(frame)));
    }
    // One bad element refuses the whole list; the good "a" before it is not returned.
    EXPECT_FALSE(wire::list_of(json::parse(R"(["a", 3])")));
    EXPECT_FALSE(wire::list_of(json::parse(R"("a")")));
    EXPECT_EQ(wire::list_of(json::parse(R"(["a", {"bytes":["b",255]}])")), (std::vector<std::string>{"a", "b\xFF"}));
}

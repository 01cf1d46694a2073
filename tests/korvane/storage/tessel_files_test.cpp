/*
 * Writes one nested value to a YAML and a JSON file, reads both back as equal, then expects
 * TesselError for files that are malformed, absent or not a map, and for an encoding name that is
 * not accepted.
 */
#include "korvane/storage/tessel_files.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using korvane::ordered_json;
using korvane::Tessel;

namespace {

TEST(TesselFiles, LoadsAndSavesYamlAndJson) {
    kvtest::TempDir dir;
    const Tessel t(ordered_json{{"profiles", {{"Standard Profile", {{"crf", 22.0}, {"aspect", "1:1"}}}}},
                                {"size", "1024"}});
    korvane::tessel_to_yaml_file(t, dir / "a.yaml");
    EXPECT_EQ(korvane::tessel_from_yaml_file(dir / "a.yaml"), t);
    korvane::tessel_to_json_file(t, dir / "a.json");
    EXPECT_EQ(korvane::tessel_from_json_file(dir / "a.json"), t);
    // Without the quotes 1024 would read back as a number and the loaded value would differ from
    // `t`.
    EXPECT_NE(korvane::tessel_to_yaml(t).find("size: \"1024\""), std::string::npos) << korvane::tessel_to_yaml(t);

    kvtest::write_file(dir / "bad.yaml", "a: [1,");
    kvtest::write_file(dir / "list.yaml", "- 1\n- 2\n");
    EXPECT_THROW(korvane::tessel_from_yaml_file(dir / "bad.yaml"), korvane::TesselError);
    EXPECT_THROW(korvane::tessel_from_yaml_file(dir / "list.yaml"), korvane::TesselError);
    EXPECT_THROW(korvane::tessel_from_yaml_file(dir / "none.yaml"), korvane::TesselError);
    // a.yaml was read without trouble above, so it can only be the encoding that is refused here.
    EXPECT_THROW(korvane::tessel_from_yaml_file(dir / "a.yaml", "latin-1"), korvane::TesselError);
    kvtest::write_file(dir / "bad.json", "{not json");
    EXPECT_THROW(korvane::tessel_from_json_file(dir / "bad.json"), korvane::TesselError);
    EXPECT_THROW(korvane::tessel_from_json_file(dir / "none.json"), korvane::TesselError);
    EXPECT_TRUE(korvane::tessel_from_json_file(dir / "a.json", true).missing_as_empty());
}

}  // namespace

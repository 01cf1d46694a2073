#include "tarvik/shared_variables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(SharedVariables, SizeUnitsArePowersOf1024) {
    std::int64_t expected = 1;
    for (auto [name, bytes] : tarvik::sizes.items()) {
        expected *= 1024;
        EXPECT_EQ(bytes, expected) << name;
    }
    EXPECT_EQ(tarvik::sizes.pb, 1125899906842624LL);
}

TEST(SharedVariables, TablesExistAsPlainAndAttributeMaps) {
    const auto& md5 = tarvik::common_variables().at("hashes").as_map().at("empty_file").as_map().at("md5");
    EXPECT_EQ(md5.as_string(), "d41d8cd98f00b204e9800998ecf8427e");
    const auto& sha256 =
        tarvik::variables().get_attr("hashes").as_namespace().get_attr("empty_file").as_namespace().get_attr("sha256");
    EXPECT_EQ(sha256.as_string(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Reading by member name works for the protected group names, which are stored by key.
    const auto& video = tarvik::exts().get_attr("video").as_list();
    EXPECT_EQ(video.front().as_string(), ".mkv");
    EXPECT_EQ(video.size(), 19u);
    EXPECT_EQ(tarvik::common_exts().keys().size(), tarvik::extension_group_names.size());
    size_t i = 0;
    for (const auto& k : tarvik::common_exts().keys()) EXPECT_EQ(k, tarvik::extension_group_names[i++]);
    EXPECT_TRUE(tarvik::regex().get_attr("path").is_namespace());
    EXPECT_TRUE(tarvik::reg_exps().at("path").is_dict());
    EXPECT_EQ(tarvik::reg_exps().at("path").as_map().at("mac"), tarvik::reg_exps().at("path").as_map().at("linux"));
}

TEST(SharedVariables, FoldersAreAbsolute) {
    EXPECT_TRUE(tarvik::current_root().is_absolute());
    EXPECT_TRUE(tarvik::home().is_absolute());
    EXPECT_FALSE(tarvik::temp_directory().empty());
}

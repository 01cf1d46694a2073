/*
 * Covers a default-built Config, the parsing and ordering of version texts, and option lookups by
 * name. The lookup test selects a profile first and then reads encoder, profile and advanced
 * options; a change made through profile() shows up in the next advanced_opt call. Failed lookups
 * differ by error type: KeyError for an unknown encoder or profile, AttributeError for an unknown
 * option without a fallback.
 */
#include "korvane/models/config.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"
#include "tarvik/errors.h"

namespace {

using korvane::Config;
using Strings = std::vector<std::string>;

TEST(ConfigRecord, ABareRecordLooksNothingUp) {
    // Tools the surroundings would offer stay unset: finding them is the loader's job.
    kvtest::ScopedEnv ffmpeg("KV_FFMPEG", "/usr/bin/ffmpeg");
    kvtest::ScopedEnv workdir("KV_WORKDIR", "/tmp/somewhere");
    const Config c;
    EXPECT_EQ(c.ffmpeg, std::nullopt);
    EXPECT_EQ(c.ffprobe, std::nullopt);
    EXPECT_EQ(c.hdr10plus_parser, std::nullopt);
    EXPECT_EQ(c.nvencc, std::nullopt);
    EXPECT_TRUE(c.config_path.empty());
    EXPECT_TRUE(c.work_path.empty());
    EXPECT_TRUE(c.nvencc_encoders.empty());
    EXPECT_EQ(c.profiles.size(), 3u);
    EXPECT_EQ(c.selected_profile, "Standard Profile");
}

TEST(VersionNumber, OrderedAsNumbers) {
    using korvane::VersionNumber;
    auto v = [](std::string_view text) {
        auto parsed = VersionNumber::parse(text);
        EXPECT_TRUE(parsed) << text;
        // EXPECT_TRUE does not stop the test, so version 0 stands in for a text that fails to
        // parse and the remaining pairs are still compared.
        return parsed.value_or(*VersionNumber::parse("0"));
    };
    // Each is lower than the next.
    const Strings rising = {"4.99.99", "5.8",         "5.8.2.dev1", "5.8.2a1", "5.8.2b2", "5.8.2rc1",
                            "5.8.2",   "5.8.2.post1", "5.8.10",     "5.9",     "5.10.0",  "v6"};
    for (std::size_t i = 0; i + 1 < rising.size(); ++i) EXPECT_LT(v(rising[i]), v(rising[i + 1])) << rising[i];
    EXPECT_EQ(v("5.8"), v("5.8.0"));
    // Letter case and the separators around rc carry no meaning, so both texts name the first
    // release candidate of 5.8.2.
    EXPECT_EQ(v("5.8.2RC1"), v("5.8.2-rc.1"));
    for (const char* bad : {"", "banana", "5.", ".5", "5.8.x", "5..8", "5.8 beta gamma"})
        EXPECT_FALSE(VersionNumber::parse(bad)) << bad;
}

TEST(VersionNumber, NumbersTooLargeAreNoVersion) {
    const std::string huge = "99999999999999999999";  // past 64 bits
    // The oversized number is tried in each position that takes one: as a release part, after a
    // dash, and after rc, post and dev.
    for (const std::string& bad : {huge, "1." + huge, "1-" + huge, "1rc" + huge, "1.post" + huge, "1.dev" + huge,
                                   "v" + huge + ".1"})
        EXPECT_FALSE(korvane::VersionNumber::parse(bad)) << bad;
    // The largest whole number still is one.
    EXPECT_TRUE(korvane::VersionNumber::parse("1-9223372036854775807"));
}

TEST(ProfileOptions, EncoderProfileAndAdvancedOptions) {
    Config c;
    c.selected_profile = "1080p Film";

    EXPECT_EQ(c.encoder_opt("x264", "crf"), 22);
    EXPECT_EQ(c.encoder_opt("x264", "preset"), "slow");
    // No record stored for the encoder: a default record answers.
    EXPECT_EQ(c.encoder_opt("x265", "preset"), "medium");
    EXPECT_EQ(c.encoder_opt("nvencc_hevc", "name"), "HEVC (NVEncC)");
    EXPECT_THROW(c.encoder_opt("x264", "no_such_option"), tarvik::AttributeError);
    EXPECT_THROW(c.encoder_opt("no_such_encoder", "crf"), tarvik::KeyError);

    EXPECT_EQ(c.opt("encoder"), "AVC (x264)");
    EXPECT_EQ(c.opt("auto_crop"), true);
    EXPECT_TRUE(c.opt("resolution_custom", "fallback").is_null());  // present though empty
    // The fallback answers here because the field does not exist; the null field above exists, so
    // its fallback was passed over.
    EXPECT_EQ(c.opt("no_such_field", 5), 5);
    EXPECT_THROW(c.opt("no_such_field"), tarvik::AttributeError);

    // profile() hands out the stored record itself, not a copy, so advanced_opt sees this write.
    c.profile().advanced_options.deblock_size = 8;
    EXPECT_EQ(c.advanced_opt("deblock_size"), 8);
    EXPECT_EQ(c.advanced_opt("tone_map"), "hable");
    EXPECT_EQ(c.advanced_opt("no_such_option", "x"), "x");
    EXPECT_THROW(c.advanced_opt("no_such_option"), tarvik::AttributeError);

    c.selected_profile = "Gone";
    EXPECT_THROW(c.profile(), tarvik::KeyError);
}

}  // namespace

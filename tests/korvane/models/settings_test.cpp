/*
 * Checks settings records held without a fixed type in AnySettings, and those reached through a
 * Profile by key. Copies must be independent, and empty holders stay empty.
 */
#include "korvane/models/profile.h"

#include <gtest/gtest.h>

using korvane::AnySettings;

namespace {

TEST(AnySettings, CopiesAreDeepAndKeepTheType) {
    korvane::x265Settings rec;
    rec.preset = "slow";
    AnySettings a = rec;
    AnySettings b = a;
    b.as<korvane::x265Settings>()->preset = "fast";
    EXPECT_EQ(a.as<korvane::x265Settings>()->preset, "slow");
    EXPECT_EQ(b->record_name(), "x265Settings");
    AnySettings none;
    AnySettings none_copy = none;
    EXPECT_FALSE(none_copy);
}

TEST(Profile, SettingsByKey) {
    korvane::Profile p;
    EXPECT_EQ(p.settings("x265"), nullptr);
    korvane::NVEncCAV1Settings nv;
    nv.preset = "p7";
    ASSERT_TRUE(p.set_settings(nv));
    ASSERT_TRUE(p.nvencc_av1);
    EXPECT_EQ(p.nvencc_av1->preset, "p7");
    ASSERT_NE(p.settings("nvencc_av1"), nullptr);
    EXPECT_EQ(p.settings("nvencc_av1")->record_name(), "NVEncCAV1Settings");
    EXPECT_EQ(p.settings("nvencc_hevc"), nullptr);
    EXPECT_EQ(p.settings("no_such_key"), nullptr);
    // set_settings finds the member by the record's name, not by its type, so an unknown name is
    // turned down with false.
    nv.name = "Not an encoder";
    EXPECT_FALSE(p.set_settings(nv));
}

}  // namespace

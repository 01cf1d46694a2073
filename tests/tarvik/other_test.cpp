/*
 * Checks that a per-type singleton is built once and that ignored() swallows just the listed
 * exception kinds and those derived from them.
 */
#include "tarvik/other.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tarvik/errors.h"

namespace {
struct Settings {
    explicit Settings(std::string n = "default") : name(std::move(n)) {}
    std::string name;
};
struct SpecialSettings : Settings {
    using Settings::Settings;
};
}  // namespace

TEST(Singleton, FirstConstructionWinsAndSubclassesHaveTheirOwn) {
    auto& first = tarvik::Singleton::instance<Settings>("first");
    // The instance already exists, so this argument has no effect and the name stays "first".
    auto& second = tarvik::Singleton::instance<Settings>("second");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.name, "first");
    auto& sub = tarvik::Singleton::instance<SpecialSettings>("sub");
    // The instance is kept per exact type, so a derived class does not share its base's object.
    EXPECT_NE(static_cast<Settings*>(&sub), &first);
    EXPECT_EQ(sub.name, "sub");
}

TEST(Ignored, ListedKindsEndTheScopeQuietly) {
    int reached = 0;
    tarvik::ignored<tarvik::KeyError, tarvik::ValueError>([&] {
        ++reached;
        throw tarvik::KeyError("k");
        ++reached;
    });
    // The throw ends the callable at once, so the second increment never runs.
    EXPECT_EQ(reached, 1);
    // Derived kinds count as their base.
    EXPECT_NO_THROW(tarvik::ignored<tarvik::LookupError>([] { throw tarvik::IndexError("i"); }));
    EXPECT_THROW(tarvik::ignored<tarvik::KeyError>([] { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_THROW(tarvik::ignored<>([] { throw tarvik::KeyError("none listed"); }), tarvik::KeyError);
}

#pragma once
// The NVEncC, QSVEncC and VCEEncC line tests' shared steps: one built line read
// back as the runner reads it, and one record's values moved onto another.

#include <gtest/gtest.h>

#include <string>

#include "korvane/encoders/common/token_helpers.h"
#include "korvane/models/random_source.h"
#include "korvane/models/record.h"
#include "support/encc_scene.h"

namespace kvtest {

// The only command of `build`, which must be named "<tool> Encode" and run `tool`.
template <class Build>
Tokens encc_line(EnccScene& scene, Build build, const std::string& tool) {
    const auto commands = build(scene.korvane, korvane::system_random());
    if (commands.size() != 1) {
        ADD_FAILURE() << commands.size() << " commands";
        return {};
    }
    EXPECT_EQ(commands[0].name, tool + " Encode");
    EXPECT_EQ(commands[0].exe, tool);
    return tokens(commands[0].command);
}

// A record of type `S` with the stored values of `hevc` (all but its name).
template <class S, class Hevc>
S same_values(const Hevc& hevc) {
    korvane::ordered_json stored = hevc.dump();
    stored.erase("name");
    S out;
    korvane::records::load_into(out, stored);
    return out;
}

}  // namespace kvtest

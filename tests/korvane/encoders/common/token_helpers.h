#pragma once
// Built command texts are checked as the runner sees them: split into arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/base/command_line.h"

namespace kvtest {

using Tokens = std::vector<std::string>;

inline Tokens tokens(std::string_view line) { return korvane::split_command(line); }

// The parts one after the other.
inline Tokens cat(std::initializer_list<Tokens> parts) {
    Tokens out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::string show(const Tokens& t) {
    std::string out = "[";
    for (const auto& s : t) out += (out.size() > 1 ? "] [" : "") + s;
    return out + "]";
}

// Where `part` stands in `all` as one unbroken run, or npos.
inline std::size_t find_run(const Tokens& all, const Tokens& part) {
    if (part.empty() || part.size() > all.size()) return std::string::npos;
    for (std::size_t i = 0; i + part.size() <= all.size(); ++i)
        if (std::equal(part.begin(), part.end(), all.begin() + static_cast<std::ptrdiff_t>(i))) return i;
    return std::string::npos;
}

inline testing::AssertionResult has_run(const Tokens& all, const Tokens& part) {
    if (find_run(all, part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << show(part) << " not in " << show(all);
}

inline testing::AssertionResult lacks(const Tokens& all, const std::string& token) {
    for (const auto& t : all)
        if (t == token) return testing::AssertionFailure() << "[" << token << "] found in " << show(all);
    return testing::AssertionSuccess();
}

}  // namespace kvtest

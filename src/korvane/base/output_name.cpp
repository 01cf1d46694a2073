/*
 * Builds the proposed output name in two steps: one call gathers the stem, local time and random
 * digits, another puts them into a pattern. The filler scans the pattern once and gives nothing at
 * the first fault, and the generator turns that failure into a warning and the default pattern.
 */
#include "korvane/base/output_name.h"

#include <ctime>

#include "tarvik/log.h"

namespace korvane {

OutputNameValues output_name_values(std::string source_stem, RandomSource& random,
                                    std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &tm);
    // Braced initialisers run left to right, so the 4 digits are drawn before the 8; swapping them
    // changes the names a repeatable random source yields.
    return {std::move(source_stem), stamp, random_hex(random, 4), random_hex(random, 8)};
}

std::optional<std::string> fill_output_name(std::string_view pattern, const OutputNameValues& values) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only a brace outside a placeholder gets here: "a}}b" gives "a}b", while "a}b" fails.
        if (c == '}') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        const auto close = pattern.find('}', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = pattern.substr(i + 1, close - i - 1);
        if (name == "source") out += values.source;
        else if (name == "datetime") out += values.datetime;
        else if (name == "rand_4") out += values.rand_4;
        else if (name == "rand_8") out += values.rand_8;
        else if (name != "ext") return std::nullopt;
        // Jumps past the placeholder: in "{source}-x" `close` is 7, so the loop goes on at the
        // "-".
        i = close;
    }
    return out;
}

std::string generate_output_name(std::string_view pattern, const OutputNameValues& values) {
    if (!pattern.empty()) {
        if (auto name = fill_output_name(pattern, values)) return *name;
        tarvik::logging::get_logger("korvane").warning("Output name pattern \"" + std::string(pattern) +
                                                       "\" cannot be filled, using \"" +
                                                       std::string(default_output_name_format) + "\" instead");
    }
    // Dereferenced unchecked, so the default pattern must hold only known placeholders and paired
    // braces.
    return *fill_output_name(default_output_name_format, values);
}

}  // namespace korvane

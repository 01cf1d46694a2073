#pragma once
// FFmpeg's own option tables, read from its help: which video encoders this
// FFmpeg has, and which options of a split line neither the named encoder,
// the output's muxer nor FFmpeg in general knows.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/media.h"
#include "support/test_support.h"

namespace kvtest {

inline const std::set<std::string>& ffmpeg_encoders() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        std::istringstream lines(kvtest::ffmpeg_answer({"-hide_banner", "-encoders"}));
        std::string flags, name;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            if (words >> flags >> name && flags.size() == 6 && flags[0] == 'V') out.insert(name);
        }
        return out;
    }();
    return names;
}

// Option names as `ffmpeg -h ...` (`help`, without the tool) lists them: lines that begin with "-" (the
// main options) or with two blanks and "-" (AVOptions), in the sections
// `take` accepts. A section starts at a line ending in "AVOptions:".
inline std::set<std::string> listed_options(const std::vector<std::string>& help,
                                     const std::function<bool(const std::string&)>& take) {
    std::set<std::string> out;
    std::string section;  // empty before the first AVOptions section: the main options
    std::istringstream lines(kvtest::ffmpeg_answer(help));
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with("AVOptions:")) {
            section = line.substr(0, line.size() - std::string_view(" AVOptions:").size());
            continue;
        }
        const bool main_option = section.empty() && line.starts_with("-");
        const bool av_option = line.starts_with("  -");
        if (!(main_option || av_option) || !take(section)) continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        out.insert(word.substr(1));
    }
    return out;
}

// What any line may carry whatever its encoder: FFmpeg's main options (and
// "-i", which the help gives in its usage line only) and the general codec,
// format, scaler and resampler options.
inline const std::set<std::string>& general_options() {
    static const std::set<std::string> names = [] {
        auto out = listed_options({"-hide_banner", "-h", "full"}, [](const std::string& section) {
            return section.empty() || section == "AVCodecContext" || section == "AVFormatContext" ||
                   section == "SWScaler" || section == "SWResampler";
        });
        out.insert("i");
        return out;
    }();
    return names;
}

// The options of a split line that neither `encoder` nor FFmpeg in general has:
// an option meant for another encoder is among them.
// Options of the output's muxer (`muxer`, such as "matroska") belong there too.
inline std::vector<std::string> foreign_options(const std::vector<std::string>& argv, const std::string& encoder,
                                         const std::string& muxer = "matroska") {
    const auto in_a_section = [](const std::string& section) { return !section.empty(); };
    auto own = listed_options({"-hide_banner", "-h", "encoder=" + encoder}, in_a_section);
    EXPECT_FALSE(own.empty()) << "no options listed for " << encoder;
    own.merge(listed_options({"-hide_banner", "-h", "muxer=" + muxer}, in_a_section));
    std::vector<std::string> out;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        // Values never start with "-" and a letter in these lines; numbers such as "-1" do.
        if (word.size() < 2 || word[0] != '-' || !std::isalpha(static_cast<unsigned char>(word[1]))) continue;
        const std::string name = word.substr(1, word.find(':') - 1);  // without a stream specifier
        const bool negated_flag = name.starts_with("no") && general_options().contains(name.substr(2));
        if (!own.contains(name) && !general_options().contains(name) && !negated_flag) out.push_back(word);
    }
    return out;
}

}  // namespace kvtest

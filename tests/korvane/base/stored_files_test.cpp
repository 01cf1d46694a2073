#include "korvane/base/stored_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

TEST(StoredFiles, ControlBytesYamlDoesNotAllowAreFoundWithTheirPlace) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a: b\n\tc: \"d\\0e\"\r\n", std::nullopt},  // tab, line ends and an escape written out are allowed
        {"caf\xe9 \xff\xfe\x80 \xc2\x85\n", std::nullopt},    // bytes that are not UTF-8, and U+0085
        {"", std::nullopt},
        {"\0"s, "a control character (byte 0x00) at line 1, column 1"},
        {"source: /videos/sou\0rce 0.mkv\n"s, "a control character (byte 0x00) at line 1, column 20"},
        {"a: 1\nb: 2\n  c: x\x01y\n", "a control character (byte 0x01) at line 3, column 7"},
        {"a: \x0b\n", "a control character (byte 0x0B) at line 1, column 4"},
        {"a: \x0c\n", "a control character (byte 0x0C) at line 1, column 4"},
        {"a: \x1b[0m\n", "a control character (byte 0x1B) at line 1, column 4"},
        {"a: \x1f\n", "a control character (byte 0x1F) at line 1, column 4"},
        {"a: \x7f\n", "a control character (byte 0x7F) at line 1, column 4"},
        {"a: \x01\x02\n", "a control character (byte 0x01) at line 1, column 4"},  // the first one
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(korvane::forbidden_control_byte(text), expected);
    }
}

}  // namespace

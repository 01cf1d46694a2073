#include "korvane/base/stored_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "tarvik/errors.h"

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

// A file is read whole up to its limit and refused past it; a pipe, which
// has no size to check first, is refused once it gives more than the limit.
TEST(StoredFiles, FilesAreReadWholeUpToTheirLimit) {
    kvtest::TempDir dir;
    const auto file = dir / "korvane.yaml";
    kvtest::write_file(file, "theme: dark\n");  // 12 bytes
    EXPECT_EQ(korvane::read_stored_file(file, 12), "theme: dark\n");
    try {
        korvane::read_stored_file(file, 11);
        ADD_FAILURE() << "read past the limit";
    } catch (const korvane::StoredFileTooLarge& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The file holds 0.0 MiB, far more than any such file Korvane writes", 0), 0u);
    }
    kvtest::write_file(file, "");
    EXPECT_EQ(korvane::read_stored_file(file, 12), "");
    EXPECT_THROW(korvane::read_stored_file(dir / "absent.yaml", 12), tarvik::FileNotFoundError);
    EXPECT_THROW(korvane::read_stored_file(dir.path(), 12), tarvik::IsADirectoryError);

    const auto pipe = dir / "pipe.yaml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);  // the writer outlives a reader that stops early
    for (const std::size_t given : {std::size_t{5}, std::size_t{70'000}, std::size_t{200'000}}) {
        SCOPED_TRACE(given);
        std::thread writer([&] {
            const int fd = ::open(pipe.c_str(), O_WRONLY);
            const std::string text(given, 'x');
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
                if (n <= 0) break;  // the reader stopped early
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        if (given <= 100'000) {
            EXPECT_EQ(korvane::read_stored_file(pipe, 100'000), std::string(given, 'x'));
        } else {
            EXPECT_THROW(korvane::read_stored_file(pipe, 100'000), korvane::StoredFileTooLarge);
        }
        writer.join();
    }
    std::signal(SIGPIPE, old_handler);
}

}  // namespace

#include "korvane/storage/file_replacing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "korvane/base/stored_files.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"
#include "tarvik/errors.h"

using korvane::ordered_json;

namespace {

// A save of what the file holds already leaves the file as it is; anything
// else replaces it, a file of the same size included.
TEST(FileReplacing, SavingTheSameContentLeavesTheFileAsItIs) {
    kvtest::TempDir dir;
    const auto file = dir / "korvane.yaml";
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    korvane::write_file_replacing(file, "a: 1\n");
    const auto first = inode();
    kvtest::write_file(dir / ".korvane.yaml.0123456789abcdef.tmp", "left by a killed save");
    korvane::write_file_replacing(file, "a: 1\n");
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(kvtest::read_file(file), "a: 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / ".korvane.yaml.0123456789abcdef.tmp"));  // cleared as by any save
    for (const std::string content : {"a: 2\n", "a: 2\nb: 3\n", ""}) {
        const auto before = inode();
        korvane::write_file_replacing(file, content);
        EXPECT_NE(inode(), before) << content;
        EXPECT_EQ(kvtest::read_file(file), content);
    }
}

// Two windows save the same file at once: neither save fails, the file is
// always one of the two whole, and no temporary stays behind.
TEST(FileReplacing, TwoProcessesSavingAtOnceNeverFailEachOther) {
    kvtest::TempDir dir;
    const auto file = dir / "korvane.yaml";
    // Large enough that the writes overlap.
    auto document = [](int writer) {
        ordered_json list = ordered_json::array();
        for (int i = 0; i < 2000; ++i) list.push_back(fmt::format("writer {} entry {} of a longer text", writer, i));
        return ordered_json{{"writer", writer}, {"entries", list}};
    };
    korvane::save_yaml_file(file, document(0), korvane::most_config_file_bytes);
    constexpr int saves = 300;
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const ordered_json mine = document(writer);
            int failed = 0;
            for (int i = 0; i < saves; ++i) {
                try {
                    korvane::save_yaml_file(file, mine, korvane::most_config_file_bytes);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
                    ++failed;
                }
            }
            std::fflush(stderr);
            ::_exit(std::min(failed, 100));
        }
        writers.push_back(child);
    }
    // Read while they write: always a whole document.
    const std::vector<ordered_json> whole = {document(0), document(1), document(2)};
    int reads = 0, running = 2;
    while (running > 0) {
        const ordered_json now = korvane::load_yaml_file(file, korvane::most_config_file_bytes);
        ++reads;
        ASSERT_TRUE(now.is_object() && now["writer"].is_number_integer());
        ASSERT_TRUE(now == whole.at(now["writer"].get<std::size_t>())) << "a part of a document after " << reads;
        for (pid_t& child : writers) {
            int status = 0;
            if (child == 0 || ::waitpid(child, &status, WNOHANG) != child) continue;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed saves of a writer";
            child = 0;
            --running;
        }
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"korvane.yaml"});
}

// Copies kept of a file take the first free name and never replace an
// earlier one; each holds the file's bytes as they were, however long.
TEST(FileReplacing, KeptCopiesTakeNewNamesAndHoldTheBytes) {
    kvtest::TempDir dir;
    const auto file = dir / "queue.yaml";
    std::string long_text;
    for (int i = 0; long_text.size() < 3'000'000; ++i) long_text += fmt::format("line {} ", i) + std::string("\xff\0\n", 3);
    const std::string contents[] = {"first", long_text, "", "fourth"};
    const char* names[] = {"queue.yaml.bad", "queue.yaml.2.bad", "queue.yaml.4.bad", "queue.yaml.5.bad"};
    kvtest::write_file(dir / "queue.yaml.3.bad", "someone else's");  // taken already: skipped
    for (std::size_t i = 0; i < std::size(contents); ++i) {
        kvtest::write_file(file, contents[i]);
        EXPECT_EQ(korvane::keep_copy(file), dir / names[i]);
    }
    for (std::size_t i = 0; i < std::size(contents); ++i) EXPECT_EQ(kvtest::read_file(dir / names[i]), contents[i]) << i;
    EXPECT_EQ(kvtest::read_file(dir / "queue.yaml.3.bad"), "someone else's");
    EXPECT_EQ(kvtest::read_file(file), contents[3]);  // the file itself stays
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"queue.yaml", "queue.yaml.2.bad", "queue.yaml.3.bad", "queue.yaml.4.bad",
                                              "queue.yaml.5.bad", "queue.yaml.bad"}));  // no temporary
    EXPECT_THROW(korvane::keep_copy(dir / "absent.yaml"), tarvik::FileNotFoundError);
}

}  // namespace

// The clip cache that the test processes of one build share: one clip for
// one recipe and FFmpeg, never half a clip, nothing left of a failed one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/media.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A recipe of its own in every run, so the cache never holds it yet.
kvtest::ClipRecipe fresh_recipe() {
    static std::mt19937_64 random{std::random_device{}()};
    return {"dot.png",
            {{"nonce.txt", std::to_string(random())}},
            {{"-f", "lavfi", "-i", "color=c=red:size=16x16", "-frames:v", "1", "dot.png"}}};
}

// Removes what a case put into the shared cache.
struct Made {
    std::vector<fs::path> clips;
    ~Made() {
        std::error_code ignore;
        for (const auto& clip : clips) fs::remove(clip, ignore);
    }
};

ino_t inode_of(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 && bytes.size() > 40; }

}  // namespace

TEST(SharedClip, ARecipeIsMadeOnceUnderTheBuildAndAnyChangeMakesAnother) {
    Made made;
    const kvtest::ClipRecipe recipe = fresh_recipe();
    const fs::path first = made.clips.emplace_back(kvtest::shared_clip(recipe));
    EXPECT_EQ(first.parent_path(), kvtest::binary_dir() / "test-media");
    EXPECT_TRUE(is_png(kvtest::read_file(first)));
    // Asked again, the same file, not made anew.
    EXPECT_EQ(kvtest::shared_clip(recipe), first);
    EXPECT_EQ(inode_of(kvtest::shared_clip(recipe)), inode_of(first));

    struct Change {
        const char* what;
        void (*apply)(kvtest::ClipRecipe&);
    };
    const Change changes[] = {
        {"an argument", [](kvtest::ClipRecipe& r) { r.runs[0][3] = "color=c=blue:size=16x16"; }},
        {"a written file", [](kvtest::ClipRecipe& r) { r.files[0].second += "x"; }},
        {"a run more", [](kvtest::ClipRecipe& r) { r.runs.insert(r.runs.begin(), r.runs[0]); }},
        // The same characters in a name and its content parted at another place.
        {"a file named otherwise", [](kvtest::ClipRecipe& r) { r.files[0] = {"nonce.tx", "t" + r.files[0].second}; }},
    };
    for (const auto& change : changes) {
        kvtest::ClipRecipe other = recipe;
        change.apply(other);
        const fs::path clip = made.clips.emplace_back(kvtest::shared_clip(other));
        EXPECT_NE(clip, first) << change.what;
        EXPECT_TRUE(is_png(kvtest::read_file(clip))) << change.what;
    }
}

TEST(SharedClip, AnotherFFmpegMakesItsOwnClip) {
    Made made;
    const kvtest::ClipRecipe recipe = fresh_recipe();
    const fs::path plain = made.clips.emplace_back(kvtest::shared_clip(recipe));
    // The same FFmpeg behind a name that tells another version.
    kvtest::TempDir tools;
    kvtest::write_file(tools / "ffmpeg", "#!/bin/sh\n"
                                         "[ \"$2\" = -version ] && { echo 'ffmpeg version 0.0-other'; exit 0; }\n"
                                         "exec '" + kvtest::ffmpeg_tool().string() + "' \"$@\"\n");
    fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
    const kvtest::ScopedEnv path("PATH", tools.path().string() + ":" + std::getenv("PATH"));
    const fs::path other = made.clips.emplace_back(kvtest::shared_clip(recipe));
    EXPECT_NE(other, plain);
    EXPECT_TRUE(is_png(kvtest::read_file(other)));
}

// Processes that find a clip missing at once each make it; each of them, and
// every reader, sees a whole file.
TEST(SharedClip, MadeAtOnceByManyEachGetsTheWholeClip) {
    Made made;
    const kvtest::ClipRecipe recipe = fresh_recipe();
    constexpr int makers = 6;
    std::vector<std::string> seen(makers);
    std::vector<std::string> errors(makers);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < makers; ++i)
            threads.emplace_back([&, i] {
                try {
                    seen[i] = kvtest::read_file(kvtest::shared_clip(recipe));
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            });
    }
    made.clips.push_back(kvtest::shared_clip(recipe));
    for (int i = 0; i < makers; ++i) {
        EXPECT_EQ(errors[i], "") << i;
        EXPECT_TRUE(is_png(seen[i])) << i;
        EXPECT_EQ(seen[i], seen[0]) << i;
    }
}

TEST(SharedClip, AClipFFmpegCannotMakeThrowsItsWordsAndLeavesNothing) {
    kvtest::ClipRecipe recipe = fresh_recipe();
    const std::string nonce = recipe.files[0].second;
    recipe.runs[0][3] = "no_such_source";
    recipe.output = recipe.runs[0].back() = "never-" + nonce + ".png";
    try {
        kvtest::shared_clip(recipe);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_source"), std::string::npos) << e.what();
    }
    // Neither a clip nor the folder it was being made in (other processes
    // make and remove theirs meanwhile).
    std::error_code ec;
    for (fs::directory_iterator it(kvtest::binary_dir() / "test-media", ec), end; !ec && it != end; it.increment(ec)) {
        EXPECT_EQ(it->path().filename().string().find(recipe.output), std::string::npos) << it->path();
        const fs::path marker = it->path() / "nonce.txt";
        std::error_code gone;
        if (fs::exists(marker, gone)) {
            EXPECT_NE(kvtest::read_file(marker), nonce) << it->path();
        }
    }
}

/*
 * Pins down which entries of a shared work folder the cleanup may delete. One test checks the
 * three name predicates against near misses. The next fills a real folder with the application's
 * leftovers and a user's own files, runs the cleanup once and compares what is left on disk. The
 * last covers a folder that does not exist. The cleanup tests work in temporary directories, so
 * the deletions are real but stay contained.
 */
#include "korvane/base/work_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Lists one level only, and sorts because directory_iterator gives entries in no fixed order;
// unsorted, the comparison with a literal list could pass or fail depending on the file system.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(WorkFolderNames, OnlyTheNamesTheApplicationGives) {
    struct Case {
        std::string name;
        bool temp_folder;
        bool concat_list;
        // Defaults to false, so rows written with two flags also assert that the name is not a
        // large preview.
        bool large_preview = false;
    };
    // Digit counts are exact: temp_ takes 24 hex digits, concat_ takes 8 and large_preview_ takes
    // 32. The digits of temp_ and large_preview_ names may be upper case, but .TXT and .TIFF are
    // refused.
    const std::vector<Case> cases = {
        {"temp_0123456789abcdef01234567", true, false},
        {"temp_0123456789ABCDEF01234567", true, false},
        {"temp_0123456789abcdef0123456", false, false},    // 23 digits
        {"temp_0123456789abcdef012345678", false, false},  // 25 digits
        {"temp_holiday_pictures_2024", false, false},
        {"temp_0123456789abcdef0123456g", false, false},
        {"concat_0a1b2c3d.txt", false, true},
        {"concat_0a1b2c3d.TXT", false, false},
        {"concat_0a1b2c3.txt", false, false},
        {"concat_0a1b2c3d4.txt", false, false},
        {"concat_notes.txt", false, false},
        {"concat_0a1b2c3d.txt.bak", false, false},
        {"large_preview_0123456789abcdef0123456789abcdef.tiff", false, false, true},
        {"large_preview_0123456789ABCDEF0123456789ABCDEF.tiff", false, false, true},
        {"large_preview_0123456789abcdef0123456789abcde.tiff", false, false, false},    // 31 digits
        {"large_preview_0123456789abcdef0123456789abcdef0.tiff", false, false, false},  // 33 digits
        {"large_preview_0123456789abcdef0123456789abcdef.TIFF", false, false, false},
        {"large_preview_0123456789abcdef0123456789abcdef.tif", false, false, false},
        {"large_preview_of_my_holiday_photos_2024_final.tiff", false, false, false},
        {"large_preview_0123456789abcdef0123456789abcdeg.tiff", false, false, false},
    };
    // Each name goes through all three predicates, so a row also shows that no other kind claims
    // it.
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::is_temp_folder_name(c.name), c.temp_folder) << c.name;
        EXPECT_EQ(korvane::is_concat_list_name(c.name), c.concat_list) << c.name;
        EXPECT_EQ(korvane::is_large_preview_name(c.name), c.large_preview) << c.name;
    }
}

TEST(WorkFolderCleaning, RemovesOnlyTheApplicationsOwnFiles) {
    kvtest::TempDir dir{"kvwork"};
    const fs::path work = dir / "work";
    // The nested folder and log show that a matching folder goes with its whole tree, not just
    // when it is empty.
    fs::create_directories(work / "temp_0123456789abcdef01234567/inner");
    kvtest::write_file(work / "temp_0123456789abcdef01234567/inner/pass_log_file_0.log", "x");
    fs::create_directories(work / "temp_aaaaaaaaaaaaaaaaaaaaaaaa");
    fs::create_directories(work / "temp_my_renders");
    kvtest::write_file(work / "temp_my_renders/keep.txt", "mine");
    kvtest::write_file(work / "concat_0a1b2c3d.txt", "file '/a.mkv'");
    kvtest::write_file(work / "concat_notes.txt", "mine");
    kvtest::write_file(work / "thumbnail_preview.jpg", "jpeg");
    kvtest::write_file(work / "large_preview_0123456789abcdef0123456789abcdef.tiff", "tiff");
    kvtest::write_file(work / "large_preview_fedcba9876543210fedcba9876543210.tiff", "tiff");
    // Extensions and prefixes close to the application's own output; a cleanup that went by either
    // alone would delete these.
    for (const char* mine : {"holiday.JPG", "poster.png", "scan.TIFF", "out.gif", "movie.mkv",
                             "large_preview_of_the_cut.tiff"})
        kvtest::write_file(work / mine, "mine");
    fs::create_directories(work / "covers");
    kvtest::write_file(work / "covers/cover_1.jpg", "queued cover");
    fs::create_directories(work / "queue_extras");
    kvtest::write_file(work / "queue_extras/meta_1.json", "{}");
    // A file under an application's name is not taken for its folder, and the reverse.
    kvtest::write_file(work / "temp_bbbbbbbbbbbbbbbbbbbbbbbb", "a file");
    fs::create_directories(work / "concat_1a2b3c4d.txt");
    // A link under an application's name goes as a link; what it points at stays.
    fs::create_directories(dir / "elsewhere");
    kvtest::write_file(dir / "elsewhere/precious.txt", "outside");
    fs::create_directory_symlink(dir / "elsewhere", work / "temp_cccccccccccccccccccccccc");

    const auto removed = korvane::clean_work_folder(work);

    EXPECT_EQ(names_in(work), (std::vector<std::string>{"concat_1a2b3c4d.txt", "concat_notes.txt", "covers",
                                                         "holiday.JPG", "large_preview_of_the_cut.tiff", "movie.mkv",
                                                         "out.gif", "poster.png", "queue_extras", "scan.TIFF",
                                                         "temp_bbbbbbbbbbbbbbbbbbbbbbbb", "temp_my_renders"}));
    // Counts top-level entries: two real temp_ folders, the link, one concat list, the thumbnail
    // and two large previews. Content inside a removed folder adds nothing, so 19 entries less 7
    // leaves the 12 listed above.
    EXPECT_EQ(removed.size(), 7u);
    EXPECT_EQ(kvtest::read_file(work / "temp_my_renders/keep.txt"), "mine");
    EXPECT_EQ(kvtest::read_file(work / "covers/cover_1.jpg"), "queued cover");
    // Had the removal followed the link, this file would be gone while the listing of the work
    // folder still looked right.
    EXPECT_EQ(kvtest::read_file(dir / "elsewhere/precious.txt"), "outside");
}

TEST(WorkFolderCleaning, AMissingFolderRemovesNothing) {
    kvtest::TempDir dir{"kvwork"};
    EXPECT_TRUE(korvane::clean_work_folder(dir / "not-there").empty());
}

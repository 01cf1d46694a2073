/*
 * Checks the helpers that work on whole folder trees: walking, searching, hashing, finding
 * duplicates, removing what is empty, touching and syncing. Each test builds a small real tree in
 * a temporary folder, runs one helper and compares the returned paths or the state left on disk.
 * SearchTree, DupTree and SyncTree hold layouts shared by several tests and are built afresh for
 * each. Folder listings have no fixed order, so results are often sorted before the comparison;
 * where they are not, the order is part of what is tested. Sequences are read with next(), with a
 * loop or with to_vector(), and some tests depend on when the reading happens.
 */
#include "tarvik/file_operations_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <sys/stat.h>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/file_operations_digest.h"
#include "tarvik_test_helpers.h"

namespace fs = std::filesystem;
using kvtest::TempDir;
using kvtest::write_file;

namespace {

void mkdirs(const fs::path& p) { fs::create_directories(p); }

// Texts of `found` with the `root` prefix and its separator removed, sorted.
template <class Seq>
std::vector<std::string> relative(const Seq& found, const fs::path& root) {
    // The separator is part of the prefix, so a neighbour such as root2 is not mistaken for
    // something inside root. A path outside root is kept whole and shows up as a difference.
    const std::string prefix = root.string() + "/";
    std::vector<std::string> out;
    for (const auto& f : found) {
        std::string s = fs::path(f).string();
        if (s.rfind(prefix, 0) == 0) s = s.substr(prefix.size());
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Takes its argument by value, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// ---------------------------------------------------------------- the walk

TEST(Walk, TopDownAndBottomUpOrderWithTheGivenRootText) {
    TempDir t;
    mkdirs(t / "r/a/b");
    write_file(t / "r/a/b/f.txt", "x");
    const std::string root = (t / "r").string() + "/";  // trailing separator: no second one added

    std::vector<std::string> down, up;
    for (const auto& s : tarvik::_walk(root)) down.push_back(s.root);
    // The false asks for bottom-up order, in which a folder comes after everything below it.
    for (const auto& s : tarvik::_walk(root, false)) up.push_back(s.root);
    EXPECT_EQ(down, (std::vector<std::string>{root, root + "a", root + "a/b"}));
    EXPECT_EQ(up, (std::vector<std::string>{root + "a/b", root + "a", root}));
}

TEST(Walk, SubtreeBeforeNextSibling) {
    TempDir t;
    mkdirs(t / "r/x/deep");
    mkdirs(t / "r/y/deep");
    const std::string root = (t / "r").string();
    std::vector<std::string> down;
    for (const auto& s : tarvik::_walk(root)) down.push_back(s.root.substr(root.size()));
    // Must stop the test on failure, because the lines below index up to down[4].
    ASSERT_EQ(down.size(), 5u);
    EXPECT_EQ(down[0], "");
    // Whichever sibling comes first, its sub-folder follows it directly.
    EXPECT_EQ(down[2], down[1] + "/deep");
    EXPECT_EQ(down[4], down[3] + "/deep");
}

TEST(Walk, LinksAreListedButNotEnteredAndMissingRootYieldsNothing) {
    TempDir t;
    mkdirs(t / "r/real");
    mkdirs(t / "outside/inner");
    fs::create_directory_symlink(t / "outside", t / "r/dirlink");
    write_file(t / "outside/file.txt", "x");
    fs::create_symlink(t / "outside/file.txt", t / "r/filelink");
    // The target does not exist, so this link can't be resolved to a file or a folder.
    fs::create_symlink(t / "nowhere", t / "r/dangling");

    std::vector<tarvik::WalkStep> steps;
    for (const auto& s : tarvik::_walk((t / "r").string())) steps.push_back(s);
    ASSERT_EQ(steps.size(), 2u);  // r and r/real; the linked folder is not entered
    // Links are sorted by what they lead to: the one to a folder is listed with dirs, the one to a
    // file with files, and the dangling one also counts as a file.
    EXPECT_EQ(sorted(steps[0].dirs), (std::vector<std::string>{"dirlink", "real"}));
    EXPECT_EQ(sorted(steps[0].files), (std::vector<std::string>{"dangling", "filelink"}));

    // A missing root is no error. The sequence is simply empty at the first next().
    EXPECT_FALSE(tarvik::_walk((t / "missing").string()).next());
    std::vector<std::string> up;
    for (const auto& s : tarvik::_walk((t / "r").string(), false)) up.push_back(s.root);
    EXPECT_EQ(up.size(), 2u);
}

// ---------------------------------------------------------------- os_tree

TEST(OsTree, NestedMapOfFoldersOnly) {
    TempDir t;
    mkdirs(t / "proj/doc/build");
    mkdirs(t / "proj/project_notes");
    write_file(t / "proj/readme.txt", "x");
    write_file(t / "proj/doc/a.txt", "x");
    fs::create_directory_symlink(t / "proj/doc", t / "proj/doclink");

    // The linked folder appears as doclink with an empty map, although doc contains build, because
    // links are not entered. The files readme.txt and a.txt leave no trace.
    const auto tree = tarvik::os_tree((t / "proj").string());
    const auto expected = nlohmann::ordered_json::parse(
        R"({"proj": {"doc": {"build": {}}, "project_notes": {}, "doclink": {}}})");
    // Both sides are turned into the plain json type, which sorts its keys, so the comparison does
    // not depend on the order of the listing.
    EXPECT_EQ(nlohmann::json(tree), nlohmann::json(expected));  // key order follows the listing
}

TEST(OsTree, KeyIsTheLastComponentOfTheText) {
    TempDir t;
    mkdirs(t / "p/sub");
    tvtest::ChangeDir cd(t / "p");
    EXPECT_EQ(tarvik::os_tree(".").begin().key(), ".");
    const auto trailing = tarvik::os_tree((t / "p").string() + "/");
    // After a final slash the last component is empty, so the key is an empty string, while the
    // content below it is still that of p.
    EXPECT_EQ(trailing.begin().key(), "");
    EXPECT_TRUE(trailing[""].contains("sub"));
}

TEST(OsTree, MissingOrNotAFolder) {
    TempDir t;
    write_file(t / "f", "x");
    // Caught by hand and not with EXPECT_THROW, since the message text is checked too. FAIL()
    // covers the case that nothing is thrown.
    try {
        tarvik::os_tree((t / "nope").string());
        FAIL();
    } catch (const tarvik::FileNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Directory does not exist");
    }
    try {
        tarvik::os_tree((t / "f").string());
        FAIL();
    } catch (const tarvik::NotADirectoryError& e) {
        EXPECT_STREQ(e.what(), "Path is not a directory");
    }
}

// ---------------------------------------------------------------- digests

TEST(FileHash, KnownVectorsForEveryAlgorithm) {
    struct Case {
        std::string data;
        std::vector<std::string> hex;  // md5 sha1 sha224 sha256 sha384 sha512
    };
    // The lengths are chosen around the digest's blocks: no data at all, a short text, one whose
    // padding spills over, and 1000 bytes that fill several blocks.
    const std::vector<Case> cases = {
        {"",
         {"d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"}},
        {"abc",
         {"900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
          "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"}},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         {"8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
          "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
          "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
          "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"}},
        {std::string(1000, 'a'),
         {"cabe45dcc9ae5b66ba86600cca6b8ba8", "291e9a6c66994949b57ba5e650361e98fc36b1ba",
          "4e8f0ce90b64661a2b5e84be6d93a7d9b76871062f1814433d04a03d",
          "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3",
          "f54480689c6b0b11d0303285d9a81b21a93bca6ba5a1b4472765dca4da45ee328082d469c650cd3b61b16d3266ab8ced",
          "67ba5535a46e3f86dbfbed8cbbaf0125c76ed549ff8b0b9e03e0c88cf90fa634fa7b12b47d77b694de488ace8d9a65967dc96df599727d3292a8d9d447709c97"}},
    };
    const std::vector<std::string> names = {"md5", "sha1", "sha224", "sha256", "sha384", "sha512"};
    TempDir t;
    for (const auto& c : cases) {
        write_file(t / "f", c.data);
        // With a block of 7, the 56-byte text is read in 8 full pieces, and the 1000 bytes in 142
        // full pieces and a last one of 6, so both even and uneven endings are covered.
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(tarvik::file_hash(t / "f", names[i]), c.hex[i]) << names[i] << " of " << c.data.size();
            // Odd block sizes feed the digest in uneven pieces: same result.
            EXPECT_EQ(tarvik::file_hash(t / "f", names[i], 7), c.hex[i]) << names[i];
        }
    }
}

TEST(FileHash, DefaultsRawBytesAndFailures) {
    TempDir t;
    write_file(t / "f", "abc");
    EXPECT_EQ(tarvik::file_hash(t / "f"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(tarvik::file_hash(t / "f", "SHA256"), tarvik::file_hash(t / "f", "sha256"));
    // The last argument turns off the hex text. An MD5 digest is then 16 raw bytes, half the
    // length of its 32 hex digits.
    const std::string raw = tarvik::file_hash(t / "f", "md5", 65536, false);
    EXPECT_EQ(raw.size(), 16u);
    EXPECT_EQ(tarvik::to_hex(raw), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_THROW(tarvik::file_hash(t / "f", "whirlpool"), tarvik::ValueError);
    // A zero block would read nothing and report the empty digest for any file.
    EXPECT_THROW(tarvik::file_hash(t / "f", "md5", 0), tarvik::ValueError);
    EXPECT_THROW(tarvik::file_hash(t / "missing"), tarvik::FileNotFoundError);
    // A block that cannot be had fails without leaving the file open.
    const auto open_files = [] {
        // Counts the entries of /proc/self/fd, one for each open descriptor of this process, so
        // the test needs Linux. The iterator's own descriptor is counted as well, but in both
        // calls, so it cancels out.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_files();
    // No buffer of this size can be allocated. Any standard exception will do, as the point is the
    // descriptor count that follows.
    EXPECT_THROW(tarvik::file_hash(t / "f", "md5", std::numeric_limits<std::size_t>::max()), std::exception);
    EXPECT_EQ(open_files(), before);
}

// ---------------------------------------------------------------- find_files

namespace {

// root: Example.pdf my_exam.txt A.PDF a.pdf .hidden.pdf pdfs.pdf/ sub/deep.pdf sub/sub2/deeper.pdf
struct SearchTree {
    TempDir t;
    // Declared after t because its initial value is taken from t, and members are initialised in
    // the order of their declaration.
    fs::path root = t / "root";
    SearchTree() {
        mkdirs(root / "sub/sub2");
        mkdirs(root / "pdfs.pdf");
        // A.PDF and a.pdf are two files only where the file system tells upper from lower case,
        // which the expected lists rely on.
        for (auto f : {"Example.pdf", "my_exam.txt", "A.PDF", "a.pdf", ".hidden.pdf", "sub/deep.pdf",
                       "sub/sub2/deeper.pdf"})
            write_file(root / f, "x");
    }
};

}  // namespace

TEST(FindFiles, OptionTable) {
    SearchTree tree;
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        tarvik::FindFilesOptions options;
        V expected;
    };
    // In the byte order that relative() sorts by: the point comes first, then capitals, then small
    // letters. The folder pdfs.pdf is absent, because a search by extension returns files.
    const V all_pdf = {".hidden.pdf", "A.PDF", "Example.pdf", "a.pdf", "sub/deep.pdf", "sub/sub2/deeper.pdf"};
    // A name with a wild card is matched against whole names, and folders count too, so "*.pdf"
    // finds pdfs.pdf but neither .hidden.pdf nor, by POSIX case rules, A.PDF. A name without one
    // is a substring in any case, so "ex" finds my_exam.txt. Once ext is set or disable_glob is
    // on, "*" is an ordinary character, and no file name here contains it.
    const std::vector<Case> cases = {
        {"name anywhere, any case", {.name = "ex"}, {"Example.pdf", "my_exam.txt"}},
        {"name with match_case", {.name = "ex", .match_case = true}, {"my_exam.txt"}},
        {"extension with match_case", {.ext = ".PDF", .match_case = true}, {"A.PDF"}},
        {"extension any case", {.ext = ".PDF"}, all_pdf},
        {"extension list", {.ext = {".txt", ".PDF"}, .match_case = true}, {"A.PDF", "my_exam.txt"}},
        {"extension and name", {.ext = ".pdf", .name = "e"},
         {".hidden.pdf", "Example.pdf", "sub/deep.pdf", "sub/sub2/deeper.pdf"}},
        {"no filter", {}, {".hidden.pdf", "A.PDF", "Example.pdf", "a.pdf", "my_exam.txt", "sub/deep.pdf",
                           "sub/sub2/deeper.pdf"}},
        {"wild card in every folder, folders too",
         {.name = "*.pdf"},
         {"Example.pdf", "a.pdf", "pdfs.pdf", "sub/deep.pdf", "sub/sub2/deeper.pdf"}},
        {"wild card with a leading point", {.name = ".*"}, {".hidden.pdf"}},
        {"wild card character class", {.name = "[aA].*"}, {"A.PDF", "a.pdf"}},
        {"plain name without a wild card", {.name = "a.pdf"}, {"A.PDF", "a.pdf"}},
        {"Windows case rule", {.name = "a.*", .platform = tarvik::Platform::Windows}, {"A.PDF", "a.pdf"}},
        {"wild card disabled: plain substring", {.name = "*.pdf", .disable_glob = true}, {}},
        {"extension turns wild card off", {.ext = ".pdf", .name = "*"}, {}},
        {"depth 1: the folder alone", {.ext = ".pdf", .depth = 1}, {".hidden.pdf", "A.PDF", "Example.pdf", "a.pdf"}},
        {"depth 2", {.ext = ".pdf", .depth = 2}, {".hidden.pdf", "A.PDF", "Example.pdf", "a.pdf", "sub/deep.pdf"}},
        {"depth 0: no limit", {.ext = ".pdf", .depth = 0}, all_pdf},
        {"negative depth: nothing", {.ext = ".pdf", .depth = -1}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relative(tarvik::find_files_list(tree.root.string(), c.options), tree.root), c.expected) << c.what;
}

TEST(FindFiles, TrailingSeparatorReachesOneLevelDeeper) {
    SearchTree tree;
    // With depth 1 and a slash at the end of the root, sub/deep.pdf is included, which without the
    // slash takes depth 2 as in OptionTable. Callers that limit the depth should therefore mind
    // how they write the root.
    const auto found = tarvik::find_files_list<std::string>(tree.root.string() + "/", {.ext = ".pdf", .depth = 1});
    std::vector<std::string> names;
    // Skips the root text and one separator, so a doubled slash in the results would show up as a
    // leading slash here.
    for (const auto& f : found) names.push_back(f.substr(tree.root.string().size() + 1));
    EXPECT_EQ(sorted(names), (std::vector<std::string>{".hidden.pdf", "A.PDF", "Example.pdf", "a.pdf", "sub/deep.pdf"}));
}

TEST(FindFiles, WildCardMatchesNamesNotTheFolderText) {
    // Folders whose own names hold wild-card characters must not turn into
    // part of the pattern.
    TempDir t;
    const fs::path root = t / "r[1]*?";
    mkdirs(root / "[ab]");
    write_file(root / "top.txt", "x");
    write_file(root / "[ab]/x.txt", "x");
    write_file(root / "[ab]/a", "x");
    EXPECT_EQ(relative(tarvik::find_files_list(root.string(), {.name = "*.txt"}), root),
              (std::vector<std::string>{"[ab]/x.txt", "top.txt"}));
    // "[[]" is a class that holds just the opening bracket, so the pattern means the literal name
    // [ab]. The file a inside that folder must not match.
    EXPECT_EQ(relative(tarvik::find_files_list(root.string(), {.name = "[[]ab]"}), root),
              (std::vector<std::string>{"[ab]"}));
}

TEST(FindFiles, WildCardWithFolderComponent) {
    SearchTree tree;
    // Each component of the pattern covers one level, so sub/deep.pdf matches and
    // sub/sub2/deeper.pdf does not. The match lies one level down although depth is 1.
    EXPECT_EQ(relative(tarvik::find_files_list(tree.root.string(), {.name = "sub*/*.pdf", .depth = 1}), tree.root),
              (std::vector<std::string>{"sub/deep.pdf"}));
}

TEST(FindFiles, GlobWithMatchCaseFailsBeforeAnyResult) {
    SearchTree tree;
    try {
        // The sequence is not even read here: the options are checked in the call itself and not
        // at the first next().
        tarvik::find_files(tree.root.string(), {.name = "*.pdf", .match_case = true});
        FAIL();
    } catch (const tarvik::ValueError& e) {
        EXPECT_STREQ(e.what(), "Cannot use glob and match case, please either disable glob or not set match_case");
    }
}

TEST(FindFiles, ResultKindsAbspathAndCount) {
    SearchTree tree;
    // Makes "root" a valid relative path, so the test can tell results in the given form from
    // absolute ones.
    tvtest::ChangeDir cd(tree.t.path());
    const auto as_paths = tarvik::find_files_list("root", {.name = "deeper"});
    ASSERT_EQ(as_paths.size(), 1u);
    // Without a template argument the results are fs::path. The std::string form has to be asked
    // for, as below.
    static_assert(std::is_same_v<decltype(as_paths)::value_type, fs::path>);
    EXPECT_EQ(as_paths[0], fs::path("root/sub/sub2/deeper.pdf"));

    const auto as_text = tarvik::find_files_list<std::string>("root", {.name = "deeper", .abspath = true});
    ASSERT_EQ(as_text.size(), 1u);
    EXPECT_EQ(as_text[0], (tree.root / "sub/sub2/deeper.pdf").string());

    // The six are the files of all_pdf in OptionTable. A missing folder counts as empty and raises
    // nothing.
    EXPECT_EQ(tarvik::count_files("root", {.ext = ".pdf"}), 6u);
    EXPECT_EQ(tarvik::count_files("missing"), 0u);
}

TEST(FindFiles, ProducesLazilySoLaterChangesAreSeen) {
    TempDir t;
    mkdirs(t / "r/sub");
    write_file(t / "r/first.txt", "x");
    auto seq = tarvik::find_files<std::string>((t / "r").string());
    // Reads no further than the top folder, whose single file is the first result. The file added
    // next can only be found if sub is listed after this point.
    auto first = seq.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (t / "r/first.txt").string());
    write_file(t / "r/sub/later.txt", "x");  // the sub-folder has not been read yet
    auto second = seq.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (t / "r/sub/later.txt").string());
    EXPECT_FALSE(seq.next());
}

TEST(Fnmatch, Dialect) {
    struct Case {
        const char* name;
        const char* pattern;
        bool case_sensitive;
        bool expected;
    };
    // A "-" at the end of a class and a "]" at its start stand for themselves, and a "[" that is
    // not closed is an ordinary character. "?" takes one character and not one byte, so it matches
    // é, and ignoring case works beyond ASCII, as ÉTÉ shows.
    const std::vector<Case> cases = {
        {"abc", "a?c", true, true},     {"ac", "a?c", true, false},      {"abc", "*", true, true},
        {"abc", "a*b*c", true, true},   {"abc", "[!a]bc", true, false},  {"xbc", "[!a]bc", true, true},
        {"b", "[a-c]", true, true},     {"-", "[a-]", true, true},       {"]", "[]]", true, true},
        {"[x", "[x", true, true},       {"ABC", "abc", true, false},     {"ABC", "abc", false, true},
        {"é.txt", "?.txt", true, true}, {"ÉTÉ", "été", false, true},     {"a.tar.gz", "*.gz", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarvik::fnmatch(c.name, c.pattern, c.case_sensitive), c.expected) << c.name << " ~ " << c.pattern;
}

// ---------------------------------------------------------------- empty folders and files

TEST(RemoveEmptyDirectories, ChainBelowTheRootGoesInOneCall) {
    TempDir t;
    mkdirs(t / "tree/a/b/c");
    mkdirs(t / "tree/d");
    write_file(t / "tree/d/x.txt", "x");
    tvtest::ChangeDir cd(t.path());
    // The helper reports some folders in the form it was given and others as absolute paths, so
    // both forms are needed below.
    const std::string abs = (t / "tree").string();

    const auto dry = tarvik::remove_empty_directories("tree", true);
    // c twice: in the walk's form by step 1, absolute by its parent b.
    EXPECT_EQ(dry, (std::vector<std::string>{"tree/a/b/c", abs + "/a/b/c"}));
    EXPECT_TRUE(fs::exists(t / "tree/a/b/c"));

    // Now c is really deleted, which leaves b empty, and then a in turn, so the chain goes in one
    // call. In the dry run c stays on disk, so b and a are not empty and are not reported. Folder
    // d is kept because of x.txt.
    const auto removed = tarvik::remove_empty_directories("tree");
    EXPECT_EQ(removed, (std::vector<std::string>{"tree/a/b/c", abs + "/a/b", abs + "/a"}));
    EXPECT_FALSE(fs::exists(t / "tree/a"));
    EXPECT_TRUE(fs::exists(t / "tree/d/x.txt"));
    EXPECT_TRUE(fs::exists(t / "tree"));
}

TEST(RemoveEmptyDirectories, ChainNextToAFileNeedsASecondCall) {
    TempDir t;
    mkdirs(t / "r/e1/e2");
    mkdirs(t / "r/single");
    write_file(t / "r/f.txt", "x");
    const std::string r = (t / "r").string();
    // Unlike tree above, r has a file directly inside it. Here e1 becomes empty when e2 goes, but
    // it is left for the next call, so a caller who wants a clean tree must repeat until the
    // result is empty.
    EXPECT_EQ(sorted(tarvik::remove_empty_directories(r)), (std::vector<std::string>{r + "/e1/e2", r + "/single"}));
    EXPECT_TRUE(fs::exists(t / "r/e1"));
    EXPECT_EQ(tarvik::remove_empty_directories(r), (std::vector<std::string>{r + "/e1"}));
    EXPECT_TRUE(tarvik::remove_empty_directories(r).empty());
    EXPECT_TRUE(fs::exists(t / "r"));
}

TEST(RemoveEmptyDirectories, NeverReachesThroughALink) {
    TempDir t;
    mkdirs(t / "outside/empty");
    mkdirs(t / "r");
    fs::create_directory_symlink(t / "outside/empty", t / "r/link");
    // The link leads to an empty folder, yet neither the link nor its target is reported or
    // removed.
    EXPECT_TRUE(tarvik::remove_empty_directories((t / "r").string()).empty());
    EXPECT_TRUE(fs::exists(t / "outside/empty"));
    EXPECT_TRUE(fs::is_symlink(t / "r/link"));
}

TEST(RemoveEmptyFiles, FindsSortsAndRemoves) {
    TempDir t;
    mkdirs(t / "r/sub");
    // The blanks at both ends belong to the name. If the path were trimmed anywhere, this file
    // would be missed or a wrong path removed.
    write_file(t / "r/ spaced name ", "");
    write_file(t / "r/sub/empty.txt", "");
    write_file(t / "r/full.txt", "data");
    const std::string r = (t / "r").string();
    // Compared without sorting, so the order is tested too: the blank sorts before the s of sub.
    const std::vector<std::string> expected = {r + "/ spaced name ", r + "/sub/empty.txt"};

    EXPECT_EQ(tarvik::remove_empty_files(r, true), expected);
    EXPECT_TRUE(fs::exists(t / "r/ spaced name "));
    EXPECT_EQ(tarvik::remove_empty_files(r), expected);
    EXPECT_FALSE(fs::exists(t / "r/ spaced name "));
    EXPECT_FALSE(fs::exists(t / "r/sub/empty.txt"));
    EXPECT_TRUE(fs::exists(t / "r/full.txt"));
}

TEST(RemoveEmptyFiles, ALinkIsRemovedAsALinkAndItsTargetStays) {
    TempDir t;
    mkdirs(t / "r");
    write_file(t / "outside.txt", "");
    fs::create_symlink(t / "outside.txt", t / "r/link");
    fs::create_symlink(t / "nowhere", t / "r/dangling");
    const std::string r = (t / "r").string();
    // The size is taken through the link, so a link to an empty file counts as empty, but the
    // removal acts on the link itself. The dangling link has no size to read and is left alone.
    EXPECT_EQ(tarvik::remove_empty_files(r), (std::vector<std::string>{r + "/link"}));
    EXPECT_FALSE(fs::is_symlink(t / "r/link"));
    EXPECT_TRUE(fs::exists(t / "outside.txt"));
    EXPECT_TRUE(fs::is_symlink(t / "r/dangling"));
}

// ---------------------------------------------------------------- duplicates

namespace {

struct DupTree {
    TempDir t;
    // Depends on t and so has to be declared after it.
    fs::path r = t / "r";
    DupTree() {
        mkdirs(r / "sub");
        // The texts in a.txt, b.txt and c.txt are all 11 bytes long, so size alone does not
        // separate them; c.txt differs at the sixth byte. The two .bin files have 31 bytes each
        // and differ in the last one.
        write_file(r / "a.txt", "hello world");
        write_file(r / "sub/b.txt", "hello world");
        write_file(r / "c.txt", "hello_world");  // same size, other start
        write_file(r / "d.txt", "hello");
        const std::string base(30, 'x');
        write_file(r / "e1.bin", base + "a");  // same size and first 20 bytes, other digest
        write_file(r / "e2.bin", base + "b");
        write_file(r / "empty1", "");
        write_file(r / "sub/empty2", "");
    }
};

}  // namespace

TEST(DupFinder, SameContentOnly) {
    DupTree d;
    const auto found = tarvik::dup_finder((d.r / "a.txt").string(), d.r.string()).to_vector();
    // The file that is asked about is part of the result when it lies in the searched folder. A
    // file without a twin, such as e1.bin, therefore gives a list of one and not an empty list.
    EXPECT_EQ(sorted(found), (std::vector<std::string>{(d.r / "a.txt").string(), (d.r / "sub/b.txt").string()}));
    EXPECT_EQ(tarvik::dup_finder((d.r / "e1.bin").string(), d.r.string()).to_vector(),
              (std::vector<std::string>{(d.r / "e1.bin").string()}));
}

TEST(DupFinder, EmptyFileListsEveryEmptyFile) {
    DupTree d;
    // All empty files have the same content, so they are duplicates of each other. The result is
    // not sorted here, which fixes the order as well: the top folder first, then sub.
    EXPECT_EQ(tarvik::dup_finder((d.r / "empty1").string(), d.r.string()).to_vector(),
              (std::vector<std::string>{(d.r / "empty1").string(), (d.r / "sub/empty2").string()}));
}

TEST(DupFinder, RelativeDirectoryGivesAbsolutePaths) {
    DupTree d;
    tvtest::ChangeDir cd(d.r);
    // Without a second argument the current folder is searched, and the results are absolute
    // although the name passed in is relative.
    EXPECT_EQ(sorted(tarvik::dup_finder("a.txt").to_vector()),
              (std::vector<std::string>{(d.r / "a.txt").string(), (d.r / "sub/b.txt").string()}));
}

TEST(DupFinder, UnreadableSizeEndsTheSequence) {
    DupTree d;
    fs::create_symlink(d.r / "nowhere", d.r / "dangling");
    // Creating the sequence must succeed even with the dangling link in place. The error belongs
    // to the reading that follows, when the size of the link's target is needed, whereas a missing
    // source file fails in the call itself.
    auto seq = tarvik::dup_finder((d.r / "a.txt").string(), d.r.string());
    EXPECT_THROW(seq.to_vector(), tarvik::FileNotFoundError);
    EXPECT_THROW(tarvik::dup_finder((d.r / "missing").string(), d.r.string()), tarvik::FileNotFoundError);
}

TEST(DirectoryDuplicates, GroupsOfEqualContent) {
    DupTree d;
    auto groups = tarvik::directory_duplicates(d.r.string());
    // First the paths inside each group and then the groups are sorted, since neither order is
    // fixed. The outer sort compares groups by their first path, so it has to come second.
    for (auto& g : groups) std::sort(g.begin(), g.end());
    std::sort(groups.begin(), groups.end());
    const std::string r = d.r.string();
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{r + "/a.txt", r + "/sub/b.txt"},
                                                             {r + "/empty1", r + "/sub/empty2"}}));
    // Further search options pass through.
    EXPECT_EQ(tarvik::directory_duplicates(r, "sha1", {.ext = ".txt"}),
              (std::vector<std::vector<std::string>>{{r + "/a.txt", r + "/sub/b.txt"}}));
}

TEST(DirectoryDuplicates, HashesOnlySharedSizes) {
    TempDir t;
    write_file(t / "one", "1");
    write_file(t / "two", "22");
    // An unknown digest fails only once something has to be hashed.
    EXPECT_TRUE(tarvik::directory_duplicates(t.path().string(), "nope").empty());
    // This file has one byte, like "one", so now two files share a size, their contents must be
    // hashed, and the unknown name is noticed.
    write_file(t / "three", "3");
    EXPECT_THROW(tarvik::directory_duplicates(t.path().string(), "nope"), tarvik::ValueError);
}

// ---------------------------------------------------------------- touch and sync

TEST(Touch, CreatesOrUpdatesWithoutTruncating) {
    TempDir t;
    tarvik::touch(t / "new");
    EXPECT_TRUE(fs::exists(t / "new"));
    EXPECT_EQ(fs::file_size(t / "new"), 0u);

    write_file(t / "old", "keep");
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(t / "old", past);
    tarvik::touch(t / "old");
    EXPECT_EQ(kvtest::read_file(t / "old"), "keep");
    // The new time should be about 48 hours after past. Asking for more than 47 leaves an hour of
    // slack for clock and file system rounding.
    EXPECT_GT(fs::last_write_time(t / "old"), past + std::chrono::hours(47));

    // Missing parent folders are not created.
    EXPECT_THROW(tarvik::touch(t / "no/such/file"), tarvik::FileNotFoundError);
}

namespace {

struct SyncTree {
    TempDir t;
    // Plain text forms of both roots, used in the calls and in the expected log lines. They are
    // built from t and so come after it.
    std::string a = (t / "a").string(), b = (t / "b").string();
    SyncTree() {
        mkdirs(t / "a/sub");
        mkdirs(t / "a/emptydir");
        mkdirs(t / "b");
        write_file(t / "a/same.txt", "AAAA");
        write_file(t / "b/same.txt", "BBBB");  // equal size, other content
        write_file(t / "a/sub/new.txt", "new");
        write_file(t / "b/extra.txt", "only here");
    }
};

}  // namespace

TEST(SyncDirs, EqualSizeOtherContentIsReportedNotCopied) {
    SyncTree s;
    kvtest::LogCapture log{"tarvik"};
    // By default checksums are compared, nothing is overwritten, and failures are logged instead
    // of thrown. The later tests change these three flags in that order.
    tarvik::sync_dirs(s.a, s.b);
    // Both versions of same.txt have four bytes, so the difference can only be found by comparing
    // content.
    EXPECT_TRUE(log.has("WARNING:Files do not match: " + s.a + "/same.txt - " + s.b + "/same.txt")) << log.text();
    EXPECT_TRUE(log.has("INFO:Copying " + s.a + "/sub/new.txt to " + s.b + "/sub/new.txt")) << log.text();
    EXPECT_EQ(kvtest::read_file(s.t / "b/same.txt"), "BBBB");
    EXPECT_EQ(kvtest::read_file(s.t / "b/sub/new.txt"), "new");
    // The sync goes one way and does not delete: a file that exists only in the target stays. An
    // empty source folder is not created there.
    EXPECT_TRUE(fs::exists(s.t / "b/extra.txt"));
    EXPECT_FALSE(fs::exists(s.t / "b/emptydir"));
}

TEST(SyncDirs, WithoutChecksumsNothingIsSaid) {
    SyncTree s;
    // With new.txt in both trees there is nothing left to copy. The two versions of same.txt still
    // differ, but with checksums off their equal size passes as a match.
    write_file(s.t / "b/sub/new.txt", "new");
    kvtest::LogCapture log{"tarvik"};
    tarvik::sync_dirs(s.a, s.b, false);
    EXPECT_EQ(log.text(), "");
}

TEST(SyncDirs, OverwriteCopiesContentAndMode) {
    SyncTree s;
    write_file(s.t / "a/size.txt", "longer text");
    // The sizes, 5 bytes against 11, already differ, so this pair takes the size path, while
    // same.txt takes the checksum path.
    write_file(s.t / "b/size.txt", "short");
    fs::permissions(s.t / "a/same.txt", fs::perms(0750));
    kvtest::LogCapture log{"tarvik"};
    tarvik::sync_dirs(s.a, s.b, true, true);
    EXPECT_TRUE(log.has("INFO:File sizes do not match: " + s.a + "/size.txt - " + s.b + "/size.txt")) << log.text();
    EXPECT_TRUE(log.has("INFO:Overwriting " + s.b + "/size.txt"));
    EXPECT_TRUE(log.has("INFO:Overwriting " + s.b + "/same.txt"));
    EXPECT_EQ(kvtest::read_file(s.t / "b/same.txt"), "AAAA");
    EXPECT_EQ(kvtest::read_file(s.t / "b/size.txt"), "longer text");
    // The target got its mode from the source, not just its bytes; 0750 is set above so that it
    // stands out from a usual default.
    EXPECT_EQ(fs::status(s.t / "b/same.txt").permissions(), fs::perms(0750));
}

TEST(SyncDirs, FailedCopyIsLoggedOrRaised) {
    SyncTree s;
    // A plain file occupies the name of the folder that new.txt needs, so the folder can't be
    // created and the copy must fail.
    write_file(s.t / "b/sub", "a file where the folder should be");
    {
        kvtest::LogCapture log{"tarvik"};
        // With default flags the failure ends up in the log and the call returns normally. The
        // block around it ends the capture before the throwing call below.
        tarvik::sync_dirs(s.a, s.b);
        EXPECT_TRUE(log.has("ERROR:Could not copy " + s.a + "/sub/new.txt to " + s.b + "/sub/new.txt")) << log.text();
    }
    // The last flag set to false lets the error through to the caller as an OSError.
    EXPECT_THROW(tarvik::sync_dirs(s.a, s.b, true, false, false), tarvik::OSError);
}

/*
 * Creates zip and tar archives in a temporary folder, reads them back with libarchive, and
 * extracts them to compare the resulting files. The fixture makes that folder the working
 * directory, so relative names in the calls resolve inside it. Ordinary archives come from
 * tarvik::archive, while members with climbing names, links or device types are built by hand with
 * build_raw. Reading through the library keeps the check independent: a naming mistake shared by
 * archive and extract would still show in names_of. Many cases also list the whole folder to see
 * what a failure left behind.
 */
#include "tarvik/file_operations_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/cli_dirstack.h"
#include "tarvik/errors.h"
#include "tarvik/file_operations.h"
#include "tarvik_test_helpers.h"

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_file;
using V = std::vector<std::string>;

namespace {

struct Entry {
    std::string name;
    std::string data;
};

// Every entry of an archive, read back with the archive library itself.
std::vector<Entry> entries_of(const fs::path& p) {
    // The library converts names by the thread's character set.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    locale_t old = uselocale(utf8);
    std::vector<Entry> out;
    struct archive* a = archive_read_new();
    // With all formats and filters enabled, the same reader opens zip, plain tar and compressed
    // tar without being told the kind.
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a vector. If opening fails, the header loop below ends at once and the result
    // is empty.
    EXPECT_EQ(archive_read_open_filename(a, p.c_str(), 16384), ARCHIVE_OK) << archive_error_string(a);
    archive_entry* e;
    // A warning still delivers a usable entry, so the loop goes on. The end of the archive and a
    // real error both stop it, which means damage shows up as missing entries.
    for (int rc; (rc = archive_read_next_header(a, &e)) == ARCHIVE_OK || rc == ARCHIVE_WARN;) {
        Entry x;
        // The UTF-8 form is null when the stored name cannot be converted; the name as stored is
        // used then.
        const char* n = archive_entry_pathname_utf8(e);
        x.name = n ? n : archive_entry_pathname(e);
        char buf[8192];
        // The read returns 0 at the end of an entry and a negative number on failure, so the
        // signed type is needed for the loop test.
        la_ssize_t k;
        while ((k = archive_read_data(a, buf, sizeof buf)) > 0) x.data.append(buf, static_cast<size_t>(k));
        out.push_back(x);
    }
    archive_read_free(a);
    // The thread's former locale goes back first, because freeing a locale that is still in use is
    // undefined.
    uselocale(old);
    freelocale(utf8);
    return out;
}

// Sorted, so that comparisons do not depend on the order in which the entries were written.
V names_of(const fs::path& p) {
    V out;
    for (const auto& e : entries_of(p)) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

// Lists everything below root, with a slash after folders so that a folder and a file of the same
// name differ. is_directory follows links, so is_symlink is asked as well and a link to a folder
// is listed without the slash. The iterator does not enter such links by default, so a link back
// to the root cannot make it run forever.
V tree(const fs::path& root) {
    V out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), root).string() + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// A raw member for a hand-built archive: names and links exactly as given.
struct Member {
    std::string name;
    mode_t type = AE_IFREG;
    std::string data;
    std::string link;  // symlink target, or hard-link target when `hard`
    // A hard link keeps the type AE_IFREG, so only this flag tells it from a file with content;
    // its data is not written.
    bool hard = false;
    mode_t perm = 0644;
};

// Writes the members in the order given. Some cases rely on that, for instance a link that has to
// come before the file whose path leads through it.
void build_raw(const fs::path& p, bool zip, const std::vector<Member>& members) {
    struct archive* a = archive_write_new();
    if (zip) archive_write_set_format_zip(a);
    else archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, p.c_str()), ARCHIVE_OK);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, m.type);
        archive_entry_set_perm(e, m.perm);
        // Seconds since 1970. The value lies well after 1980, where zip times begin, so the same
        // members fit both formats.
        archive_entry_set_mtime(e, 1700000000, 0);
        // The flag is tested before the type, since a hard link looks like a regular file by its
        // type.
        if (m.hard) archive_entry_set_hardlink(e, m.link.c_str());
        else if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
        // The size goes into the header ahead of the data. Links and devices must say 0, or the
        // header would announce bytes that are never written.
        archive_entry_set_size(e, m.type == AE_IFREG && !m.hard ? static_cast<la_int64_t>(m.data.size()) : 0);
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << m.name << ": " << archive_error_string(a);
        if (m.type == AE_IFREG && !m.hard) archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Gives each test a fresh temporary folder and makes it the working directory for the length of
// the test.
class Archives : public testing::Test {
protected:
    void SetUp() override { cwd_ = std::make_unique<tvtest::ChangeDir>(t_.path()); }
    // The directory change is dropped here, before t_ is destroyed, so the folder is no longer the
    // current one when it goes away.
    void TearDown() override { cwd_.reset(); }
    TempDir t_;
    std::unique_ptr<tvtest::ChangeDir> cwd_;
};

}  // namespace

TEST_F(Archives, RoundTripForEveryKindWithAwkwardNames) {
    // Covers blanks inside and in front of a name, characters outside ASCII in files and folders,
    // nested folders and a hidden file.
    const V names = {"plain.txt",  "with blank.txt", " leading blank", "ünïcödé ✓.txt",
                     "nested/deeper/file.bin", "日本語/ファイル.txt", "nested/.hidden"};
    for (const auto& n : names) write_file(t_ / "src" / n, "content of " + n);
    struct Kind {
        std::string file;
        std::string magic;  // what the written file starts with
        bool store;
    };
    // The spelling .ZIP checks that the ending is matched regardless of case. The plain tar has no
    // magic here because a tar file begins with the first member's name, not with a signature.
    const Kind kinds[] = {
        {"a.zip", "PK\x03\x04", false}, {"stored.ZIP", "PK\x03\x04", true}, {"a.tar", "", false},
        {"a.tar.gz", "\x1f\x8b", false}, {"a.tgz", "\x1f\x8b", false},     {"a.tar.bz2", "BZh9", false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        const fs::path result = tarvik::archive(fs::path("src"), {.name = k.file, .store = k.store});
        // The archive name went in relative and comes back as a full path.
        EXPECT_EQ(result, t_ / k.file);
        const std::string bytes = read_file(result);
        if (!k.magic.empty()) {
            EXPECT_EQ(bytes.substr(0, k.magic.size()), k.magic);
        } else {
            // The tar header carries its format mark at byte 257, after the name, mode, owner,
            // size, time, checksum, type and link fields.
            EXPECT_EQ(bytes.substr(257, 5), "ustar");
        }
        // Stored members are not compressed, so their text can be found as plain bytes in the
        // archive.
        if (k.store) {
            EXPECT_NE(bytes.find("content of plain.txt"), std::string::npos);
        }

        V expected;
        for (const auto& n : names) expected.push_back("src/" + n);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_of(result), expected);

        // Each kind gets its own target, so files left by an earlier round cannot make a later one
        // pass.
        const fs::path out = t_ / ("out_" + k.file);
        EXPECT_EQ(tarvik::extract(result, {.path = out}), out);
        for (const auto& n : names) EXPECT_EQ(read_file(out / "src" / n), "content of " + n) << n;
    }
}

TEST_F(Archives, BareNamesGiveBareEntries) {
    write_file(t_ / "logs/one.log", "1");
    write_file(t_ / "logs/two.log", "2");
    tarvik::pushd("logs");
    // The bare names resolve because the folder was entered; the full archive name puts the result
    // outside it.
    const auto zip = tarvik::archive(std::vector<fs::path>{"one.log", "two.log"}, {.name = t_ / "old.zip"});
    tarvik::popd();
    EXPECT_EQ(zip, t_ / "old.zip");
    EXPECT_EQ(names_of(zip), (V{"one.log", "two.log"}));
    // Created like any other file, not with the private mode of a temporary file.
    EXPECT_EQ(fs::status(zip).permissions(), fs::status(t_ / "logs/one.log").permissions());
}

TEST_F(Archives, ABaseFolderGivesBareEntriesWithoutEnteringIt) {
    write_file(t_ / "logs/one.log", "1");
    write_file(t_ / "logs/sub/two.log", "2");
    // Same name, different content: if the base were ignored, the extracted one.log would hold
    // this text instead of 1.
    write_file(t_ / "one.log", "not this one");
    const fs::path logs = t_ / "logs";
    const auto zip = tarvik::archive(std::vector<fs::path>{"one.log", "sub"}, {.name = t_ / "b.zip", .base = logs});
    EXPECT_EQ(fs::current_path(), t_.path());
    EXPECT_EQ(names_of(zip), (V{"one.log", "sub/two.log"}));
    const fs::path out = t_ / "out";
    tarvik::extract(zip, {.path = out});
    EXPECT_EQ(read_file(out / "one.log"), "1");
    EXPECT_EQ(read_file(out / "sub/two.log"), "2");

    // A relative archive name and absolute paths are not moved by the base.
    tarvik::archive(std::vector<fs::path>{t_ / "one.log"}, {.name = "abs.tar", .base = logs});
    // Absolute paths are stored without their leading slash, hence substr(1).
    EXPECT_EQ(names_of(t_ / "abs.tar"), (V{(t_ / "one.log").string().substr(1)}));
    // The archive written inside the base is not added to itself.
    tarvik::archive(fs::path("."), {.name = logs / "self.zip", .base = logs});
    EXPECT_EQ(names_of(logs / "self.zip"), (V{"one.log", "sub/two.log"}));
    // A relative path is looked up in the base, and a file missing there fails just as it does
    // without one.
    EXPECT_THROW(tarvik::archive(std::vector<fs::path>{"missing.log"}, {.name = "m.zip", .base = logs}),
                 tarvik::FileNotFoundError);
}

TEST_F(Archives, KindFromTheNameOrRefused) {
    write_file(t_ / "f.txt", "x");
    kvtest::LogCapture logs{"tarvik"};
    try {
        tarvik::archive(fs::path("f.txt"), {.name = "f.tar.xz"});
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::ValueError& e) {
        EXPECT_STREQ(e.what(), "Could not determine archive type based off f.tar.xz");
    }
    EXPECT_TRUE(logs.has("ERROR:Could not determine archive type based off f.tar.xz"));
    // An unknown explicit kind is refused even though the name alone would have given zip.
    EXPECT_THROW(tarvik::archive(fs::path("f.txt"), {.name = "f.zip", .archive_type = "rar"}), tarvik::ValueError);
    // Neither refusal may leave an output file behind.
    EXPECT_FALSE(fs::exists(t_ / "f.tar.xz"));
    EXPECT_FALSE(fs::exists(t_ / "f.zip"));

    // An explicit kind wins over the name.
    tarvik::archive(fs::path("f.txt"), {.name = "f.bin", .archive_type = "gz"});
    // The gzip signature proves the kind, since the ending .bin says nothing.
    EXPECT_EQ(read_file(t_ / "f.bin").substr(0, 2), "\x1f\x8b");
    tarvik::archive(fs::path("f.txt"), {.name = "g.tar"});
    EXPECT_TRUE(logs.has("DEBUG:tar file detected for g.tar"));
}

TEST_F(Archives, OverwriteReplacesOnlyOnceTheNewArchiveIsComplete) {
    write_file(t_ / "a.txt", "a");
    write_file(t_ / "b.txt", "b");
    // Plain text stands in for the old archive, so that a single changed byte would show when it
    // is read back.
    write_file(t_ / "out.zip", "old archive");
    kvtest::LogCapture logs{"tarvik"};
    EXPECT_THROW(tarvik::archive(fs::path("a.txt"), {.name = "out.zip"}), tarvik::FileExistsError);
    EXPECT_TRUE(logs.has("ERROR:File out.zip exists and overwrite not specified"));
    EXPECT_EQ(read_file(t_ / "out.zip"), "old archive");

    // The new archive fails half way: the old one stays, and nothing else is left behind.
    EXPECT_THROW(tarvik::archive(std::vector<fs::path>{"a.txt", "missing.txt"}, {.name = "out.zip", .overwrite = true}),
                 tarvik::FileNotFoundError);
    EXPECT_EQ(read_file(t_ / "out.zip"), "old archive");
    // a.txt is there and missing.txt comes second, so the failure arrives with work already begun.
    // The full listing would reveal a half-written or temporary file.
    EXPECT_EQ(tree(t_.path()), (V{"a.txt", "b.txt", "out.zip"}));

    tarvik::archive(std::vector<fs::path>{"a.txt", "b.txt"}, {.name = "out.zip", .overwrite = true});
    EXPECT_EQ(names_of(t_ / "out.zip"), (V{"a.txt", "b.txt"}));
}

TEST_F(Archives, MissingPathsFailOrArePassedOver) {
    write_file(t_ / "a.txt", "a");
    kvtest::LogCapture logs{"tarvik"};
    try {
        tarvik::archive(std::vector<fs::path>{"a.txt", "missing.txt"}, {.name = "x.zip"});
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::FileNotFoundError& e) {
        EXPECT_STREQ(e.what(), "File missing.txt does not exist");
    }
    // The newline in the searched text ends the message right after the list, so the trace has to
    // start on a line of its own.
    EXPECT_NE(logs.text().find("ERROR:Could not archive ['a.txt', 'missing.txt']\n"), std::string::npos)
        << logs.text();
    EXPECT_NE(logs.text().find("File missing.txt does not exist"), std::string::npos);  // the trace follows
    EXPECT_FALSE(fs::exists(t_ / "x.zip"));
    EXPECT_EQ(tree(t_.path()), (V{"a.txt"}));

    // With err_non_exist off, the missing path is skipped and the archive is made from the rest.
    tarvik::archive(std::vector<fs::path>{"a.txt", "missing.txt"}, {.name = "x.zip", .err_non_exist = false});
    EXPECT_EQ(names_of(t_ / "x.zip"), (V{"a.txt"}));
}

TEST_F(Archives, FoldersByTheirFilesWithDepth) {
    // An empty folder has no files and therefore gets no entry in any of the archives below.
    fs::create_directories(t_ / "d/empty");
    write_file(t_ / "d/top.txt", "t");
    write_file(t_ / "d/sub/inner.txt", "i");
    write_file(t_ / "d/sub/deeper/deep.txt", "d");
    write_file(t_ / "outside.txt", "o");
    fs::create_directory_symlink(t_.path(), t_ / "d/loop");  // a link to a folder is not entered
    fs::create_symlink(t_ / "outside.txt", t_ / "d/filelink.txt");  // a link to a file is stored by content
    fs::create_symlink(t_ / "nowhere", t_ / "d/dangling");           // passed over

    tarvik::archive(fs::path("d"), {.name = "all.tar"});
    EXPECT_EQ(names_of(t_ / "all.tar"), (V{"d/filelink.txt", "d/sub/deeper/deep.txt", "d/sub/inner.txt", "d/top.txt"}));
    // Depth counts folder levels from the given folder: 1 takes the files directly in d, and 2
    // adds d/sub but not d/sub/deeper.
    tarvik::archive(fs::path("d"), {.name = "one.zip", .depth = 1});
    EXPECT_EQ(names_of(t_ / "one.zip"), (V{"d/filelink.txt", "d/top.txt"}));
    tarvik::archive(fs::path("d"), {.name = "two.zip", .depth = 2});
    EXPECT_EQ(names_of(t_ / "two.zip"), (V{"d/filelink.txt", "d/sub/inner.txt", "d/top.txt"}));
    tarvik::archive(t_ / "d" / "sub", {.name = "abs.zip"});
    // The entries of an absolute folder keep its whole path apart from the leading slash.
    const auto rel = (t_ / "d/sub").string().substr(1);
    EXPECT_EQ(names_of(t_ / "abs.zip"), (V{rel + "/deeper/deep.txt", rel + "/inner.txt"}));
}

TEST_F(Archives, EntryNamesNeverClimbAndTheArchiveIsNotAddedToItself) {
    write_file(t_ / "in/a.txt", "a");
    write_file(t_ / "in/x/b.txt", "b");
    write_file(t_ / "up.txt", "u");
    tarvik::pushd("in");
    // Three ways to write a path that must not reach the entry name: the leading .. is dropped,
    // x/../a.txt collapses to a.txt, and ./x/b.txt loses its dot.
    tarvik::archive(std::vector<fs::path>{"../up.txt", "x/../a.txt", "./x/b.txt"}, {.name = "n.zip"});
    EXPECT_EQ(names_of("n.zip"), (V{"a.txt", "up.txt", "x/b.txt"}));
    tarvik::archive(std::vector<fs::path>{"../up.txt"}, {.name = "n.tar"});
    EXPECT_EQ(names_of("n.tar"), (V{"up.txt"}));
    // The folder holds the archive itself (and, with overwrite, the one it replaces).
    tarvik::archive(fs::path("."), {.name = "self.zip"});
    // n.zip and n.tar were left by the calls above and are ordinary content here; only self.zip is
    // passed over.
    EXPECT_EQ(names_of("self.zip"), (V{"a.txt", "n.tar", "n.zip", "x/b.txt"}));
    tarvik::archive(fs::path("."), {.name = "self.zip", .overwrite = true});
    EXPECT_EQ(names_of("self.zip"), (V{"a.txt", "n.tar", "n.zip", "x/b.txt"}));
    tarvik::popd();
}

TEST_F(Archives, ZipCannotHoldFilesBefore1980) {
    write_file(t_ / "old.txt", "o");
    // The first value sets the access time and the second the modification time. Both fall in
    // 1975.
    const timespec t1975[2] = {{160000000, 0}, {160000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (t_ / "old.txt").c_str(), t1975, 0), 0);
    EXPECT_THROW(tarvik::archive(fs::path("old.txt"), {.name = "o.zip"}), tarvik::ValueError);
    EXPECT_FALSE(fs::exists(t_ / "o.zip"));
    // Tar stores seconds since 1970, so the same file fits there, while the date field of zip
    // counts its years from 1980.
    EXPECT_NO_THROW(tarvik::archive(fs::path("old.txt"), {.name = "o.tar"}));
}

TEST_F(Archives, ExtractRefusesWhatIsNoArchive) {
    // With no bytes to examine, the file is refused for its size and not as an unknown kind.
    write_file(t_ / "empty.zip", "");
    write_file(t_ / "text.txt", "just some text that is no archive at all\n");
    kvtest::LogCapture logs{"tarvik"};
    try {
        tarvik::extract("empty.zip");
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::OSError& e) {
        EXPECT_STREQ(e.what(), "File does not exist or has zero size");
    }
    EXPECT_TRUE(logs.has("ERROR:File empty.zip unextractable"));
    // The message for an empty file speaks of both cases, yet a missing file has its own error
    // type.
    EXPECT_THROW(tarvik::extract("missing.zip"), tarvik::FileNotFoundError);
    try {
        tarvik::extract("text.txt");
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::TypeError& e) {
        EXPECT_STREQ(e.what(), "File is not a known archive");
    }
    // The option changes the failure for the same unrecognised file: it is now reported as not
    // implemented instead of not an archive.
    EXPECT_THROW(tarvik::extract("text.txt", {.enable_rar = true}), tarvik::NotImplementedError);
    // None of the refusals may create a target folder or leave anything else behind.
    EXPECT_EQ(tree(t_.path()), (V{"empty.zip", "text.txt"}));
}

TEST_F(Archives, ExtractDetectsAndLogs) {
    write_file(t_ / "f.txt", "f");
    tarvik::archive(fs::path("f.txt"), {.name = "f.zip"});
    tarvik::archive(fs::path("f.txt"), {.name = "f.tar.bz2"});
    kvtest::LogCapture logs{"tarvik"};
    // A relative target is resolved against the working directory and returned in full.
    EXPECT_EQ(tarvik::extract("f.zip", {.path = "z"}), t_ / "z");
    EXPECT_TRUE(logs.has("DEBUG:File f.zip detected as a zip file"));
    EXPECT_TRUE(logs.has("DEBUG:Extracting files to " + (t_ / "z").string()));
    tarvik::extract("f.tar.bz2", {.path = "b"});
    // A compressed tar is reported simply as tar; the compression does not appear in the message.
    EXPECT_TRUE(logs.has("DEBUG:File f.tar.bz2 detected as a tar file"));
    EXPECT_EQ(read_file(t_ / "b/f.txt"), "f");
    // Existing files of the same names are replaced.
    write_file(t_ / "b/f.txt", "changed");
    tarvik::extract("f.tar.bz2", {.path = "b"});
    EXPECT_EQ(read_file(t_ / "b/f.txt"), "f");
}

TEST_F(Archives, ExtractRefusesMembersThatLeaveTheTarget) {
    // The absolute name points into the temporary folder, so a file written there by mistake would
    // show in the listing below.
    const std::string abs_target = (t_ / "abs_evil.txt").string();
    struct Case {
        std::string label;
        std::vector<Member> members;
        std::string refused;  // the member named by the failure
    };
    // The deep case goes down two folders and up three, so it ends one level above the target even
    // though it starts inside. In the symlink case the link itself is the refused member, before
    // the file that would pass through it is reached. The hard link has an empty data field and
    // the flag set, so its fourth value is the link target.
    const std::vector<Case> cases = {
        {"dot-dot", {{"ok.txt", AE_IFREG, "ok"}, {"../evil.txt", AE_IFREG, "evil"}}, "../evil.txt"},
        {"deep dot-dot", {{"a/b/../../../evil.txt", AE_IFREG, "evil"}}, "a/b/../../../evil.txt"},
        {"absolute", {{abs_target, AE_IFREG, "evil"}}, abs_target},
        {"symlink out", {{"link", AE_IFLNK, "", "../.."}, {"link/evil.txt", AE_IFREG, "evil"}}, "link"},
        {"absolute symlink", {{"etc", AE_IFLNK, "", "/etc"}}, "etc"},
        {"hard link out", {{"hard", AE_IFREG, "", "../secret.txt", true}}, "hard"},
        {"device", {{"dev", AE_IFCHR, ""}}, "dev"},
    };
    write_file(t_ / "secret.txt", "secret");
    for (bool zip : {true, false}) {
        for (const auto& c : cases) {
            // Looking at the first member is enough, because the hard link and the device each
            // stand alone in their case.
            if (zip && (c.members[0].hard || c.members[0].type == AE_IFCHR)) continue;  // zip has no such members
            SCOPED_TRACE((zip ? "zip " : "tar ") + c.label);
            const fs::path file = t_ / (zip ? "evil.zip" : "evil.tar");
            build_raw(file, zip, c.members);
            // Taken after the archive is built, so the archive is in both lists and does not count
            // as a change.
            const V before = tree(t_.path());
            try {
                tarvik::extract(file, {.path = t_ / "out"});
                ADD_FAILURE() << "not refused";
            } catch (const tarvik::RefusedMemberError& e) {
                EXPECT_EQ(e.member, c.refused);
                EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos);
            }
            // Nothing was written outside the target; a member before the refused one stays.
            V after = tree(t_.path());
            // The target folder itself is listed as out/, so the prefix removes it along with its
            // content.
            after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& s) { return s.starts_with("out/"); }),
                        after.end());
            EXPECT_EQ(after, before);
            EXPECT_EQ(read_file(t_ / "secret.txt"), "secret");
            EXPECT_TRUE(fs::exists(file));  // the archive is kept
            if (c.label == "dot-dot") {
                EXPECT_EQ(read_file(t_ / "out/ok.txt"), "ok");
            }
            // Clearing the target keeps ok.txt and other leftovers from reaching the next case,
            // where they could hide a mistake.
            fs::remove_all(t_ / "out");
            fs::remove(file);
        }
    }
}

TEST_F(Archives, ExtractNeverFollowsALinkAlreadyInTheTarget) {
    fs::create_directories(t_ / "elsewhere");
    fs::create_directories(t_ / "out");
    fs::create_directory_symlink(t_ / "elsewhere", t_ / "out/d");
    write_file(t_ / "elsewhere/victim.txt", "victim");
    fs::create_symlink(t_ / "elsewhere/victim.txt", t_ / "out/f.txt");
    // The order matters: f.txt is extracted in full before d/x.txt is refused, so one run shows
    // both outcomes. Writing d/x.txt would pass through the link out/d and land in elsewhere.
    build_raw(t_ / "a.tar", false, {{"f.txt", AE_IFREG, "new"}, {"d/x.txt", AE_IFREG, "x"}});
    EXPECT_THROW(tarvik::extract(t_ / "a.tar", {.path = t_ / "out"}), tarvik::RefusedMemberError);
    // The file link was replaced by a plain file, not written through.
    EXPECT_EQ(read_file(t_ / "elsewhere/victim.txt"), "victim");
    EXPECT_FALSE(fs::is_symlink(t_ / "out/f.txt"));
    EXPECT_EQ(read_file(t_ / "out/f.txt"), "new");
    EXPECT_FALSE(fs::exists(t_ / "elsewhere/x.txt"));
}

TEST_F(Archives, ExtractWritesNoLinksButKeepsWhatStaysInside) {
    for (bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "tar");
        const fs::path file = t_ / (zip ? "ok.zip" : "ok.tar");
        // The link target a.txt is read from the link's own folder and stays inside the target, so
        // the member is passed over without a failure. The name x/../b.txt comes down to b.txt.
        std::vector<Member> members = {{"dir/a.txt", AE_IFREG, "a"},
                                       {"dir/inner_link", AE_IFLNK, "", "a.txt"},
                                       {"x/../b.txt", AE_IFREG, "b"},
                                       {"./c.txt", AE_IFREG, "c"}};
        // The target of a hard link is a path from the root of the archive, hence dir/a.txt and
        // not a.txt. Zip has no such member.
        if (!zip) members.push_back({"dir/hard.txt", AE_IFREG, "", "dir/a.txt", true});
        build_raw(file, zip, members);
        const fs::path out = t_ / (zip ? "zo" : "to");
        tarvik::extract(file, {.path = out});
        // inner_link is absent because no link is written, and there is no x/ because the name is
        // reduced before folders are made.
        V expected = {"b.txt", "c.txt", "dir/", "dir/a.txt"};
        if (!zip) expected = {"b.txt", "c.txt", "dir/", "dir/a.txt", "dir/hard.txt"};
        EXPECT_EQ(tree(out), expected);
        if (!zip) {
            // The hard link arrives as a file with the content of its target.
            EXPECT_EQ(read_file(out / "dir/hard.txt"), "a");
        }
        EXPECT_EQ(read_file(out / "b.txt"), "b");
    }
}

TEST_F(Archives, TarPermissionsAreLimited) {
    // Special bits and write permission for group and others are removed, and the owner gains read
    // and write: 0500 becomes 0700. Execute for group and others stays only if the owner has it,
    // so 0677 loses the write bits to give 0655 and then ends as 0644, and 0070 ends as 0640.
    const std::pair<mode_t, mode_t> cases[] = {
        {06777, 0755}, {0777, 0755}, {0666, 0644}, {0400, 0600}, {0500, 0700}, {01744, 0744}, {0070, 0640}, {0677, 0644},
    };
    std::vector<Member> members;
    // Each file is named after its mode in octal, such as m6777, so the loop below can find it
    // again.
    for (const auto& [in, _] : cases) members.push_back({fmt::format("m{:o}", in), AE_IFREG, "x", "", false, in});
    build_raw(t_ / "p.tar", false, members);
    tarvik::extract(t_ / "p.tar", {.path = t_ / "out"});
    for (const auto& [in, want] : cases) {
        struct stat st {};
        ASSERT_EQ(::stat((t_ / "out" / fmt::format("m{:o}", in)).c_str(), &st), 0);
        // The mask drops the file type but keeps the special bits, so a surviving set-user-ID bit
        // would fail the comparison.
        EXPECT_EQ(st.st_mode & 07777, want) << std::oct << in;
    }
}

TEST_F(Archives, ZipNamesForWindows) {
    // Characters that Windows does not allow become underscores, and dots and blanks at the end of
    // each path part are cut, so "dir. " becomes dir. Passing the platform applies these rules
    // whatever system the test runs on.
    build_raw(t_ / "w.zip", true, {{"a<b?.txt", AE_IFREG, "1"}, {"dir. /trail. ", AE_IFREG, "2"}});
    tarvik::extract(t_ / "w.zip", {.path = t_ / "out", .platform = tarvik::Platform::Windows});
    EXPECT_EQ(tree(t_ / "out"), (V{"a_b_.txt", "dir/", "dir/trail"}));
}

TEST_F(Archives, DeleteOnSuccessOnlyAfterACompleteExtraction) {
    write_file(t_ / "f.txt", "f");
    tarvik::archive(fs::path("f.txt"), {.name = "f.zip"});
    kvtest::LogCapture logs{"tarvik"};
    tarvik::extract("f.zip", {.path = "out", .delete_on_success = true});
    EXPECT_FALSE(fs::exists(t_ / "f.zip"));
    EXPECT_TRUE(logs.has("DEBUG:Archive f.zip will now be deleted"));

    // ok.txt is extracted before the second member is refused, so the run is half done when it
    // fails. Deleting the archive at that point would lose the rest.
    build_raw(t_ / "bad.tar", false, {{"ok.txt", AE_IFREG, "ok"}, {"../evil.txt", AE_IFREG, "e"}});
    EXPECT_THROW(tarvik::extract("bad.tar", {.path = "out", .delete_on_success = true}), tarvik::RefusedMemberError);
    EXPECT_TRUE(fs::exists(t_ / "bad.tar"));
}

TEST_F(Archives, DamagedArchiveFailsAndIsKept) {
    // Tar stores the data uncompressed, so half of the file is still about 100000 bytes and the
    // cut falls inside the content. The kind is recognised from the intact header, and the failure
    // comes while reading, as ArchiveError and not TypeError.
    write_file(t_ / "big.bin", std::string(200000, 'z') + "end");
    tarvik::archive(fs::path("big.bin"), {.name = "big.tar"});
    std::string bytes = read_file(t_ / "big.tar");
    write_file(t_ / "cut.tar", bytes.substr(0, bytes.size() / 2));  // the header stays, the data is cut
    EXPECT_THROW(tarvik::extract("cut.tar", {.path = "out"}), tarvik::ArchiveError);
    EXPECT_TRUE(fs::exists(t_ / "cut.tar"));
}

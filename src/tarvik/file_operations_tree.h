#pragma once
// Routines over folder trees: the folder walk, tree maps, file digests, file
// search, removal of empty folders and files, duplicates, touch and one-way sync.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/file_operations_lazy.h"
#include "tarvik/shared_variables.h"

namespace tarvik {

// One folder reached by the walk: its path text, its sub-folder names and the
// names of its other entries (files, links to files, dangling links, ...).
struct WalkStep {
    std::string root;
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    bool operator==(const WalkStep&) const = default;
};

// Depth-first walk from `top` (the text as given; deeper folders are the
// parent's text, a separator and the name). Top-down yields a folder before its
// sub-folders, bottom-up after them. Unreadable folders are skipped silently;
// links to folders are listed among `dirs` but never entered.
LazySequence<WalkStep> _walk(std::string top, bool topdown = true);

// {last component of `directory`: {sub-folder: {...}, ...}}; files are not listed.
// Fails with FileNotFoundError "Directory does not exist" or NotADirectoryError
// "Path is not a directory".
nlohmann::ordered_json os_tree(const std::string& directory);

// Lower-case hexadecimal digest of the file, or the raw digest bytes when
// `hex_digest` is false. Read in blocks, so memory use does not grow with size.
std::string file_hash(const std::filesystem::path& path, std::string_view hash_type = "md5",
                      std::size_t block_size = 65536, bool hex_digest = true);

// One extension or a list of them.
class Extensions {
public:
    Extensions() = default;
    Extensions(const char* one) : list_{std::string(one)} {}
    Extensions(std::string one) : list_{std::move(one)} {}
    Extensions(std::string_view one) : list_{std::string(one)} {}
    Extensions(std::vector<std::string> many) : list_(std::move(many)) {}
    Extensions(std::initializer_list<std::string> many) : list_(many) {}
    const std::vector<std::string>& list() const { return list_; }
    bool empty() const { return list_.empty(); }

private:
    std::vector<std::string> list_;
};

struct FindFilesOptions {
    Extensions ext;                   // file-name endings to keep
    std::optional<std::string> name;  // a part of the file name, or a wild-card pattern
    bool match_case = false;
    bool disable_glob = false;
    std::optional<int> depth;  // none or 0: no limit; 1: the directory alone
    bool abspath = false;
    Platform platform = current_platform;  // decides the case rule of wild-card matching
};

// Files (and, with a wild-card name, matching folders) below `directory`, found
// as the caller asks for them. The result is a path value; ask for std::string
// to get plain texts (find_files<std::string>(...)).
// Wild-card mode with match_case fails with ValueError before any result.
template <class T = std::filesystem::path>
LazySequence<T> find_files(std::string directory = ".", FindFilesOptions options = {});

template <class T = std::filesystem::path>
std::vector<T> find_files_list(std::string directory = ".", FindFilesOptions options = {}) {
    return find_files<T>(std::move(directory), std::move(options)).to_vector();
}

std::size_t count_files(std::string directory = ".", FindFilesOptions options = {});

// Shell-style wild-card match of one name: *, ? and [...] ([!...] negates).
bool fnmatch(std::string_view name, std::string_view pattern, bool case_sensitive = true);

// Removes empty folders below the root (never the root, never through a link);
// returns the folders removed, or found in a dry run.
std::vector<std::string> remove_empty_directories(const std::string& root_directory, bool dry_run = false,
                                                  bool ignore_errors = true);

// Removes zero-length files below the root; returns them sorted, absolute.
// A link to an empty file is removed as a link; its target is never touched.
std::vector<std::string> remove_empty_files(const std::string& root_directory, bool dry_run = false,
                                            bool ignore_errors = true);

// Absolute paths of files below `directory` whose content equals that of `file_path`.
LazySequence<std::string> dup_finder(const std::string& file_path, const std::string& directory = ".");

// Groups of two or more files with equal content, in the order found.
std::vector<std::vector<std::string>> directory_duplicates(const std::string& directory,
                                                           std::string_view hash_type = "md5",
                                                           FindFilesOptions options = {});

// Creates the file when missing (never truncates) and sets its times to now.
void touch(const std::filesystem::path& path);

// Copies files of dir1 that are missing or differ in dir2; never removes anything.
void sync_dirs(const std::string& dir1, const std::string& dir2, bool checksums = true, bool overwrite = false,
               bool only_log_errors = true);

extern template LazySequence<std::filesystem::path> find_files<std::filesystem::path>(std::string,
                                                                                    FindFilesOptions);
extern template LazySequence<std::string> find_files<std::string>(std::string, FindFilesOptions);

}  // namespace tarvik

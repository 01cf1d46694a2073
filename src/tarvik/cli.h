#pragma once
// Short forms of everyday shell commands for interactive use. Their messages go
// to the log "tarvik.cli", which has a console handler (standard error, INFO,
// the easy_read template) from the moment this unit is loaded.
//
// The current folder belongs to the whole process: `cd`, the directory stack and
// everything that takes relative paths are called from one thread at a time.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarvik/cli_dirstack.h"
#include "tarvik/file_operations_tree.h"
#include "tarvik/shared_variables.h"

namespace tarvik {

// The current folder.
std::filesystem::path pwd();

// Changes the current folder ("~" expanded).
void cd(const std::filesystem::path& directory);

struct CmdOptions {
    bool ignore_stderr = false;
    bool raise_on_return = false;  // a non-zero code fails (CalledProcessError) before printing
    std::optional<double> timeout;  // seconds
    std::string encoding = "utf-8";
};

// Runs `command` through the system shell (the caller's own command line) and
// prints its standard output, then its error output when there is any.
void cmd(const std::string& command, const CmdOptions& options = {});

// The argument list that lists `directory`: "ls" (on Windows "cmd /c dir") with
// `params` split at blanks and the folder as one more argument, so neither is
// ever interpreted. On Windows texts holding characters that the command
// interpreter would act on are refused with ValueError.
std::vector<std::string> ls_command(const std::string& params, const std::filesystem::path& directory,
                                    Platform p = current_platform);

// Lists `directory` with `params`; a non-zero code fails with CalledProcessError.
// Prints the listing (UTF-8), or returns its raw bytes when `printed` is false.
std::optional<std::string> ls(const std::string& params = "", const std::filesystem::path& directory = ".",
                              bool printed = true);

struct FindOptions {
    std::optional<std::string> name;
    Extensions ext;
    std::string directory = ".";
    bool match_case = false;
    bool disable_glob = false;
    std::optional<int> depth;
};

// Matching file paths as texts (the file search of the file-system helpers).
std::vector<std::string> find(const FindOptions& options = {});

// How bytes are decoded: "strict" (an undecodable byte fails with DecodeError),
// "ignore" (dropped) or "replace" (U+FFFD). Encodings are the system's names
// ("utf-8", "latin-1", "cp1252", ...); an unknown one fails with LookupError.
struct ReadOptions {
    int lines = 10;
    std::string encoding = "utf-8";
    bool printed = true;
    std::string errors = "strict";
};

// The first `lines` lines (each with its own line end); printed joined, or returned.
std::optional<std::vector<std::string>> head(const std::filesystem::path& file_path, const ReadOptions& options = {});

// The last `lines` lines, oldest first; printed joined, or returned.
std::optional<std::vector<std::string>> tail(const std::filesystem::path& file_path, const ReadOptions& options = {});

// Prints the whole file.
void cat(const std::filesystem::path& file_path, const std::string& encoding = "utf-8",
         const std::string& errors = "strict");

// Copies the sources' content and permission bits. With several sources `dst`
// must be an existing folder (else OSError "Cannot copy multiple item to same
// file", nothing copied). An existing destination without `overwrite` is passed
// over with a warning on "tarvik.cli".
void cp(const std::vector<std::filesystem::path>& src, const std::filesystem::path& dst, bool overwrite = false);
void cp(const std::filesystem::path& src, const std::filesystem::path& dst, bool overwrite = false);

namespace detail {
// Bytes in `encoding` to UTF-8 under the `errors` rule above.
std::string decode(std::string_view bytes, const std::string& encoding, const std::string& errors);
}  // namespace detail

}  // namespace tarvik

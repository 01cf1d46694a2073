#pragma once
// Writing zip, tar, tar.gz and tar.bz2 archives, and extracting zip and tar
// archives (plain, gzip, bzip2 or xz). Messages go to the log "tarvik".
//
// Relative paths (the files, the archive's name, the extraction folder) are
// taken from the current folder at the moment of the call; a caller that wants
// bare entry names enters their folder first with `pushd`.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/shared_variables.h"

namespace tarvik {

// A damaged archive or one the archive library cannot read or write.
struct ArchiveError : TarvikError {
    using TarvikError::TarvikError;
};

// A member that would land outside the extraction folder (an absolute name,
// ".." parts that climb out, a link on the way or a link pointing out), or a
// device, pipe or other special member.
struct RefusedMemberError : ArchiveError {
    RefusedMemberError(std::string member, const std::string& why);
    std::string member;
};

struct ArchiveOptions {
    std::filesystem::path name = "archive.zip";
    // The folder relative paths are read from (the current one when empty);
    // entry names stay the paths as given, so the process never changes folder.
    std::filesystem::path base;
    // "zip", "gz", "bz2" or "tar"; absent: from the end of `name`.
    std::optional<std::string> archive_type;
    bool overwrite = false;
    bool store = false;                 // zip: store instead of deflate
    std::optional<int> depth;           // none or 0: no limit; 1: only what lies directly in a given folder
    bool err_non_exist = true;          // a missing path fails (else it is passed over)
    bool allow_zip_64 = true;           // zip: ZIP64 extensions where the classic limits are passed
    std::string tar_format = "pax";     // tar kinds: "pax", "gnu" or "ustar"
};

// Packs files and folders (a folder by its files, walked top-down) into a new
// archive and returns its absolute path. Entry names are the paths as given
// (a relative one read from `base`),
// with "/" between names, no leading separators, no "." parts and no ".." that
// climbs out; the archive being written is never added to itself. The archive is
// written under a temporary name and replaces an existing one (with `overwrite`)
// only once complete; on any failure nothing is left behind and the failure
// passes on.
std::filesystem::path archive(const std::vector<std::filesystem::path>& files_to_archive,
                              const ArchiveOptions& options = {});
std::filesystem::path archive(const std::filesystem::path& file_to_archive, const ArchiveOptions& options = {});

struct ExtractOptions {
    std::filesystem::path path = ".";
    bool delete_on_success = false;
    bool enable_rar = false;  // no RAR reader is built in: asking for one fails with NotImplementedError
    Platform platform = current_platform;  // Windows: the characters it refuses in names become "_"
};

// Unpacks every member into `path` (created as needed) and returns its absolute
// path. Members that would land outside it are refused with RefusedMemberError,
// which stops the extraction (members written before stay); links are never
// written (a link inside is passed over, a hard link's content is copied).
// A missing or empty file fails with OSError "File does not exist or has zero
// size", a file that is neither zip nor tar with TypeError "File is not a known
// archive".
std::filesystem::path extract(const std::filesystem::path& archive_file, const ExtractOptions& options = {});

}  // namespace tarvik

/*
 * Records an output file's size and modification time under its identity key, then compares them
 * with the disk to tell whether the file is unchanged.
 */
#include "korvane/widgets/main/known_outputs.h"

#include <system_error>

#include "korvane/base/path_texts.h"

namespace korvane {

namespace fs = std::filesystem;

std::string KnownOutputs::key(const fs::path& file) { return file_identity(file); }

bool KnownOutputs::stamp(const fs::path& file, Stamp& out) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    out.size = fs::file_size(file, ec);
    if (ec) return false;
    // On failure here the size is already written, so callers use the stamp only on true.
    out.modified = fs::last_write_time(file, ec);
    return !ec;
}

void KnownOutputs::note(const fs::path& file) {
    Stamp now;
    if (stamp(file, now)) files_[key(file)] = now;
    else files_.erase(key(file));
}

bool KnownOutputs::known(const fs::path& file) const {
    const auto it = files_.find(key(file));
    Stamp now;
    // The end test comes first, since without an entry there is nothing to dereference.
    return it != files_.end() && stamp(file, now) && now.size == it->second.size &&
           now.modified == it->second.modified;
}

}  // namespace korvane

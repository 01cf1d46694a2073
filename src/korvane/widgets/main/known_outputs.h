#pragma once
// Output files as this window last saw them: the ones its runs wrote and the
// ones the user agreed to overwrite. A file changed since (by another program,
// or by a worker that went on after an earlier window had died) is no longer
// known, so it is not overwritten without a question. Two names of one file
// (base/path_texts.h) are one file here.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace korvane {

class KnownOutputs {
public:
    // Remembers the file as it stands now; forgets it when it is not there.
    void note(const std::filesystem::path& file);
    // The file is there and unchanged since it was noted.
    bool known(const std::filesystem::path& file) const;

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
    };
    static std::string key(const std::filesystem::path& file);
    static bool stamp(const std::filesystem::path& file, Stamp& out);
    std::map<std::string, Stamp> files_;
};

}  // namespace korvane

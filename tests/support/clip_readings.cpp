#include "support/clip_readings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "support/fingerprint.h"
#include "tarvik/subprocess.h"

namespace kvtest {

namespace fs = std::filesystem;

namespace {

// Stands for the clip's path in the kept arguments and outputs.
constexpr std::string_view clip_mark = "\x01kvtest-clip\x01";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The tool's file by its place, device, inode, size and times: a new build of
// the tool is a new file. Empty when it cannot be found.
std::string tool_identity(const std::string& name) {
    const fs::path found = name.find('/') == std::string::npos ? tarvik::subprocess::which(name) : fs::path(name);
    struct stat st {};
    if (found.empty() || ::stat(found.c_str(), &st) != 0) return {};
    std::error_code ignore;
    return fs::canonical(found, ignore).string() + "\n" + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
           " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

// ffprobe writes a path into JSON escaped when it holds these; such a path
// would not be found in the output to be marked.
bool plain_path(const std::string& path) {
    for (unsigned char c : path)
        if (c < 0x20 || c == '"' || c == '\\') return false;
    return true;
}

}  // namespace

RunResult run_reading(const std::vector<std::string>& argv, const fs::path& clip) {
    const std::string path = clip.string();
    const std::string identity = argv.empty() ? std::string() : tool_identity(argv[0]);
    const std::string content = read_file(clip);
    if (identity.empty() || content.empty() || !plain_path(path)) return run(argv);

    Fingerprint key;
    key.add(identity);
    for (const auto& arg : argv) key.add(replaced(arg, path, clip_mark));
    // Its name's extension too, which a tool may go by.
    key.add(clip.extension().string());
    key.add(content);
    const fs::path cache = binary_dir() / "test-media";
    const fs::path kept = cache / (key.hex() + ".reading");
    std::error_code missing;
    if (fs::exists(kept, missing)) return {0, replaced(read_file(kept), clip_mark, path), {}};

    RunResult r = run(argv);
    if (r.exit_code != 0 || r.out.find(clip_mark) != std::string::npos) return r;
    // Written under a name of this process's own and renamed into place, so a
    // reader never sees half of it.
    std::error_code ignore;
    fs::create_directories(cache, ignore);
    std::string pattern = (cache / (key.hex() + ".reading.XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return r;
    ::close(fd);
    write_file(pattern, replaced(r.out, path, clip_mark));
    std::error_code renamed;
    fs::rename(pattern, kept, renamed);
    if (renamed) fs::remove(pattern, ignore);
    return r;
}

}  // namespace kvtest

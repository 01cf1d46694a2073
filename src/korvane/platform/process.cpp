/*
 * Starts the runner's child processes and keeps the process-wide list of descriptors that bound
 * children inherit. A guard object lists its descriptor for as long as it lives, and a bound start
 * copies the list, so the guard has to exist before the start.
 */
#include "korvane/platform/process.h"

#include <algorithm>
#include <mutex>

namespace korvane::platform {

namespace {

struct Shared {
    std::mutex mutex;
    std::vector<int> fds;
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

SharedWithBoundChildren::SharedWithBoundChildren(int fd) : fd_(fd) {
    std::lock_guard lock(shared().mutex);
    shared().fds.push_back(fd);
}

SharedWithBoundChildren::~SharedWithBoundChildren() {
    std::lock_guard lock(shared().mutex);
    auto& fds = shared().fds;
    // Removes a single entry, so two guards on the same descriptor each take out one.
    if (auto it = std::find(fds.begin(), fds.end(), fd_); it != fds.end()) fds.erase(it);
}

Process Process::start(const ProcessOptions& options) {
    namespace sp = tarvik::subprocess;
    sp::SpawnOptions spawn;
    spawn.argv = options.argv;
    spawn.cwd = options.cwd;
    spawn.in = sp::Redirect::pipe();
    spawn.out = sp::Redirect::file(options.stdout_file);
    spawn.err = sp::Redirect::file(options.stderr_file);
    // Its own process group, so a cancel reaches every process of the command.
    spawn.new_process_group = true;
    if (options.bound) {
        spawn.end_with_parent = true;
        std::lock_guard lock(shared().mutex);
        spawn.inherit_fds = shared().fds;
    }
    return Process(sp::Child::spawn(spawn));
}

}  // namespace korvane::platform

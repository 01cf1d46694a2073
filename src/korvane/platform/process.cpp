#include "korvane/platform/process.h"

namespace korvane::platform {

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
    return Process(sp::Child::spawn(spawn));
}

}  // namespace korvane::platform

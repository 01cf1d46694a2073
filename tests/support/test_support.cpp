/*
 * Builds the surroundings a test runs in and takes them down again: folders that vanish with their
 * object, environment variables put back on destruction, and a home folder made of both. Beside
 * them stand a runner that starts a program and gathers its two outputs, whole-file reading and
 * writing, and a timer. The environment belongs to the whole process, so scopes that touch the
 * same variable must end in the reverse order of their making.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kvtest {

TempDir::TempDir(const std::string& prefix) {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (int i = 0; i < 100; ++i) {
        // create_directory is true only when it made the folder itself, so a name already taken
        // leads to another number, for at most 100 tries.
        auto candidate = fs::temp_directory_path() / (prefix + "-" + std::to_string(gen() % 100000000000ULL));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            // Resolves symbolic links in the temporary path, so path() equals what the system
            // reports as the current folder once a test has moved there.
            path_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("could not create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made read-only by a test must still go.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignore;
        // Links are left out because permissions() follows them and would change a folder outside
        // this one. The rights are added before the increment that descends into the folder.
        if (it->is_directory(ignore) && !it->is_symlink(ignore))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignore);
    }
    // The iterator yields only what lies below path_, so the folder itself gets its rights here.
    // Errors go into codes, as a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied before the change, since setenv may invalidate the pointer. A variable that was not
    // set leaves old_ empty, which the destructor turns back into unset; one set to "" stays set.
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

IsolatedHome::IsolatedHome() : dir_("kvhome") {
    fs::create_directories(home());
    fs::create_directories(data_home());
    fs::create_directories(dir_.path() / "home/.config");
    fs::create_directories(config_file().parent_path());
    fs::create_directories(workdir());
    // env_ is declared after dir_, so the variables are put back before the folder is removed.
    env_.push_back(std::make_unique<ScopedEnv>("HOME", home().string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() / "home/.config").string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_home().string()));
    env_.push_back(std::make_unique<ScopedEnv>("KV_CONFIG", config_file().string()));
    env_.push_back(std::make_unique<ScopedEnv>("KV_WORKDIR", workdir().string()));
}

fs::path fixtures_dir() { return KV_TEST_FIXTURES_DIR; }
fs::path fixture_tool(const std::string& name) { return fixtures_dir() / "tools" / name; }
fs::path source_dir() { return KV_TEST_SOURCE_DIR; }
fs::path binary_dir() { return KV_TEST_BINARY_DIR; }

RunResult run(const std::vector<std::string>& argv, const fs::path& cwd) {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec drops the child's spare pipe ends at exec; the copies dup2 makes on 1 and 2
    // lack the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // _exit leaves without running the parent's exit handlers or flushing its copied buffers.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never reach the end of the output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // Both pipes are served in one loop, so a program that fills one is not stuck while
            // the other is read. A hang-up needs a read too: it returns 0, and the -1 set below
            // makes poll ignore that entry.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? r.out : r.err).append(buf, n);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives 3; an end by SIGKILL gives -9.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return r;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& content) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

double best_seconds(const std::function<void()>& work, int runs) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first run sets `best`, so the starting 0 cannot win; with no runs the result is 0.
        best = i == 0 ? took : std::min(best, took);
    }
    return best;
}

}  // namespace kvtest

/*
 * Remembers folders on one process-wide stack and moves the current folder along with it. pushd
 * and popd hold the same mutex while they read the folder, change it and update the stack, so
 * their steps do not interleave. The functions in detail take no lock.
 */
#include "tarvik/cli_dirstack.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "tarvik/errors.h"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

std::mutex& stack_mutex() {
    static std::mutex m;
    return m;
}

// The front is the folder left most recently; callers hold stack_mutex.
std::deque<fs::path>& stack() {
    static std::deque<fs::path> s;
    return s;
}

std::vector<fs::path> snapshot(const fs::path& head) {
    std::vector<fs::path> out{head};
    out.insert(out.end(), stack().begin(), stack().end());
    return out;
}

}  // namespace

namespace detail {

// For "~user/x" the slash is at index 5, so the name is the 4 characters after "~". An unknown
// user or a missing home gives the path back unchanged.
fs::path expand_user(const fs::path& path) {
    const std::string text = path.string();
    if (text.empty() || text[0] != '~') return path;
    const auto slash = text.find('/');
    const std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        if (const char* h = std::getenv("HOME"); h && *h) {
            home = h;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        }
    } else if (const passwd* pw = ::getpwnam(user.c_str()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty()) return path;
    if (slash == std::string::npos) return home;
    // "~/x" keeps everything after the name, so a home of "/" gives "/x", not "//x".
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home == "/" ? fs::path(text.substr(slash)) : fs::path(home + text.substr(slash));
}

void change_directory(const fs::path& path) {
    if (::chdir(path.c_str()) != 0) {
        // Saved first, since building the message can overwrite errno.
        const int err = errno;
        raise_os_error(err, fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), path.string()));
    }
}

fs::path current_directory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    if (ec) raise_os_error(ec.value(), fmt::format("[Errno {}] {}", ec.value(), ec.message()));
    return p;
}

}  // namespace detail

// Starting in /a with an empty stack, pushd("/b") returns {"/b", "/a"}, and popd then returns
// {"/a"}.
std::vector<fs::path> pushd(const fs::path& directory) {
    const fs::path target = detail::expand_user(directory);
    std::lock_guard lock(stack_mutex());
    const fs::path here = detail::current_directory();
    // Enter first, remember afterwards: a folder that cannot be entered leaves no entry behind.
    detail::change_directory(target);
    stack().push_front(here);
    return snapshot(target);
}

std::vector<fs::path> popd() {
    std::lock_guard lock(stack_mutex());
    // With nothing to go back to, the folder stays as it is and is the sole entry returned.
    if (stack().empty()) return {detail::current_directory()};
    // Copied, because pop_front destroys the entry.
    const fs::path back = stack().front();
    stack().pop_front();
    detail::change_directory(back);
    return snapshot(back);
}

}  // namespace tarvik

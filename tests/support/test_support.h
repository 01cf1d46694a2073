#pragma once
// Shared test helpers: temporary folders, isolated environments, tool paths.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kvtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
    fs::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the object's life.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, KV_CONFIG and KV_WORKDIR into a
// temporary folder, so nothing reaches the real home folder.
class IsolatedHome {
public:
    IsolatedHome();
    const fs::path& root() const { return dir_.path(); }
    fs::path home() const { return dir_.path() / "home"; }
    fs::path data_home() const { return dir_.path() / "home/.local/share"; }
    fs::path config_file() const { return dir_.path() / "config/korvane.yaml"; }
    fs::path workdir() const { return dir_.path() / "work"; }

private:
    TempDir dir_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Paths of the build and the sources.
fs::path fixtures_dir();          // tests/fixtures
fs::path fixture_tool(const std::string& name);  // tests/fixtures/tools/<name>
fs::path source_dir();
fs::path binary_dir();

// True in a build under a sanitizer, whose shadow memory and checks make
// bounds on memory and time meaningless (the behaviour is still checked).
constexpr bool instrumented_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};
// Runs an argument list (no shell) and collects its outputs.
RunResult run(const std::vector<std::string>& argv, const fs::path& cwd = {});

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& content);

// The shortest of `runs` timings of `work`, in seconds: the one the rest of a
// loaded machine disturbed least, for checks of how a time grows.
double best_seconds(const std::function<void()>& work, int runs = 3);

}  // namespace kvtest

#pragma once
// Helpers shared by the library's tests: working-folder changes.

#include <filesystem>

namespace tvtest {

// Changes the working folder for the object's life.
class ChangeDir {
public:
    explicit ChangeDir(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~ChangeDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace tvtest

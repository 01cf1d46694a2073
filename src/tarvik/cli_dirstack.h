#pragma once
// The process-wide directory stack: enter a folder and come back from it.
//
// The stack and the current folder belong to the whole process; callers that
// combine them with relative paths keep the whole sequence on one thread.

#include <filesystem>
#include <string>
#include <vector>

namespace tarvik {

// Changes into `directory` ("~" expanded) and remembers the folder left.
// Returns the directory as given (expanded, not made absolute) followed by the
// whole stack. When the folder cannot be entered the file-system failure passes
// on and both the current folder and the stack stay as they were.
std::vector<std::filesystem::path> pushd(const std::filesystem::path& directory);

// Returns to the most recently left folder. Returns that folder followed by the
// rest of the stack; with an empty stack, a list holding only the current folder
// (nothing changes). When the folder cannot be entered the file-system failure
// passes on; the entry is already off the stack.
std::vector<std::filesystem::path> popd();

namespace detail {
// A leading "~" or "~user" replaced by that user's home folder; anything else unchanged.
std::filesystem::path expand_user(const std::filesystem::path& path);
// Changes the current folder, raising the library's file-system failure kinds.
void change_directory(const std::filesystem::path& path);
// The current folder, raising the library's file-system failure kinds.
std::filesystem::path current_directory();
}  // namespace detail

}  // namespace tarvik

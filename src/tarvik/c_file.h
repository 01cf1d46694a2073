#pragma once
// A C stream closed when its owner goes.

#include <cstdio>
#include <memory>

namespace tarvik::detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace tarvik::detail

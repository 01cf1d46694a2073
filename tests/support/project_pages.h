#pragma once
// The project's pages set for one test, and the build's back afterwards.

#include "korvane/widgets/link_addresses.h"

namespace kvtest {

class ScopedPages {
public:
    explicit ScopedPages(korvane::addresses::ProjectPages pages) { korvane::addresses::project_pages() = std::move(pages); }
    ~ScopedPages() { korvane::addresses::project_pages() = saved_; }
    ScopedPages(const ScopedPages&) = delete;
    ScopedPages& operator=(const ScopedPages&) = delete;

private:
    korvane::addresses::ProjectPages saved_ = korvane::addresses::project_pages();
};

}  // namespace kvtest

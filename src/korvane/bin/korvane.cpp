#include <chrono>
#include <cstdio>
#define TT(x) std::fprintf(stderr, "TT %lld %s\n", (long long)(std::chrono::steady_clock::now().time_since_epoch().count() / 1000), x)
// The first process: options, queues, the GUI process and the worker loop.
#include "korvane/app/entry.h"

int main(int argc, char** argv) { TT("core main"); return korvane::start_korvane(argc, argv); }

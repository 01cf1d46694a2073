// The first process: options, queues, the GUI process and the worker loop.
#include <cstdio>

int main() {
    std::puts("korvane");
    return 0;
}

// The first process: options, queues, the GUI process and the worker loop.
#include "korvane/entry.h"

int main(int argc, char** argv) { return korvane::start_korvane(argc, argv); }

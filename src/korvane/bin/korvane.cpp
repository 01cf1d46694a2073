// The first process: options, queues, the GUI process and the worker loop.
#include "korvane/app/entry.h"

int main(int argc, char** argv) { return korvane::start_korvane(argc, argv); }

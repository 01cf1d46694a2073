// The --version bench's anchor: a C++ hello world, linked with the same
// shared libraries as korvane (the bench checks that), so the ratio shows
// korvane's own start-up cost.
#include <iostream>

int main() {
    std::cout << "Hello, world" << std::endl;
    return 0;
}

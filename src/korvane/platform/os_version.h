#pragma once
// The operating system's version description for the start-up release check.

#include <string>

namespace korvane::platform {

// On Windows "Windows-" + the release name + "-" + major.minor.build, the
// release name being such as "10", "11", "8.1" or "2016Server"; empty on other
// systems.
std::string windows_version_description();

}  // namespace korvane::platform

#pragma once
// A zip archive built in memory, for the tests that serve or unpack one.

#include <string>
#include <utility>
#include <vector>

namespace kvtest {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;  // name, content

// The members written in order as regular files with `permissions`, names as
// given (".." and absolute names included).
std::string zip_of(const ZipMembers& members, int permissions = 0644);

}  // namespace kvtest

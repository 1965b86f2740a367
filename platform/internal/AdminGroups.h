#pragma once

// The groups whose members count as administrators of this computer.

#include <string>
#include <vector>

namespace win::internal {

// The names of OSTREL_ADMIN_GROUP, a comma-separated list ("sudo" when unset
// or empty), trimmed, empty names dropped.
std::vector<std::string> AdminGroupNames();

} // namespace win::internal

#pragma once
// Moves this process into a network namespace of its own with only loopback up (root only): every
// port and every 127.0.0.x address is then the process's alone, and nothing it sends can leave.
// Call it before any thread starts; threads started later share the namespace.
#include <string>

namespace lumivo::test {

// False with the reason in `error` when the namespace cannot be made.
bool enterPrivateNetwork(std::string& error);

} // namespace lumivo::test

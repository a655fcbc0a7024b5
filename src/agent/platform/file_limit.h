#pragma once

namespace lumivo {

// Raises this process's soft limit of open files to its hard limit. The usual soft limit (1024)
// is reached by a crowd of LAN clients long before the machine's own limit, and some libraries end
// the process when they cannot open a descriptor.
void raiseOpenFileLimit();

} // namespace lumivo

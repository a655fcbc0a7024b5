// The update end-to-end tests run in a network namespace of their own, entered before anything
// else starts: the agent's lock port and its LAN API port are then private to this run, and every
// child (reference server, agents, installer) inherits the namespace.
#include "test_support.h"

#include <cstdlib>
#include <sched.h>

bool g_privateNetwork = false;

int main(int argc, char** argv)
{
    g_privateNetwork = unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
    return lumivo::test::runAllTests(argc, argv);
}

// The network tools' tests run in a network namespace of their own: the wake ports 7 and 9, the
// PJLink port and every 127.0.0.x address are theirs alone, and no packet can leave the machine.
#include "private_network.h"
#include "test_support.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::string error;
    if (!lumivo::test::enterPrivateNetwork(error)) {
        std::fprintf(stderr, "network_tests: %s\n", error.c_str());
        return 1;
    }
    return lumivo::test::runAllTests(argc, argv);
}

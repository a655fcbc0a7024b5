// One application for every test: the agent's code needs a running Qt application and event loop.
#include "test_support.h"

int main(int argc, char** argv)
{
    return lumivo::test::runAllTests(argc, argv);
}

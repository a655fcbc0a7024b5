#pragma once
// The X server every user-interface test draws on, for tests that change its monitors.
#include "xvfb.h"

namespace lumivo::test {

Xvfb& uiXServer();

} // namespace lumivo::test

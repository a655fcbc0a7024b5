#pragma once
// The agent's process-wide state: the clock (delay scale, offset, frozen "now"), the message
// language, the router diagnosis and its cache, the link-fact caches, the interface list and the
// platform implementation. A test that changes one of them would otherwise hand the change to
// every test after it in the same binary.
#include "l10n/app_lang.h"

namespace lumivo::test {

// Puts all of it back to the process's start state when the scope ends (the language to the one
// in force when the scope began).
class ScopedProcessState {
public:
    ScopedProcessState();
    ~ScopedProcessState();
    ScopedProcessState(const ScopedProcessState&) = delete;
    ScopedProcessState& operator=(const ScopedProcessState&) = delete;

private:
    AppLang m_lang;
};

// Runs every test of this binary inside a ScopedProcessState of its own. Call after
// InitGoogleTest.
void scopeProcessStatePerTest();

} // namespace lumivo::test

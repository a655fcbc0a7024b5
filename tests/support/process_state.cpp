/*
 * Puts the agent's process-wide singletons back in order when a ScopedProcessState ends, and
 * registers a gtest listener that wraps each test in one.
 */
#include "process_state.h"

#include "base/clock.h"
#include "l10n/i18n.h"
#include "network/network_identity.h"
#include "network/router_info_cache.h"
#include "platform/platform_override.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumivo::test {

// Only the language is captured here; everything else goes back to its start state, not to its
// value at construction.
ScopedProcessState::ScopedProcessState() : m_lang(I18n::instance().lang()) {}

ScopedProcessState::~ScopedProcessState()
{
    AgentClock::instance().reset();
    I18n::instance().setLang(m_lang);
    RouterInfoCache::instance().resetForTests();
    refuseRouterDiagnoses();
    setInterfaceListForTests(std::nullopt);
    NetworkIdentity::instance().resetCaches();
    overridePlatform(nullptr);
}

namespace {

class ProcessStatePerTest : public ::testing::EmptyTestEventListener {
    // Each test start gets a new scope, which is destroyed at test end, so every test undoes what
    // it changed.
    void OnTestStart(const ::testing::TestInfo&) override { m_scope = std::make_unique<ScopedProcessState>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_scope.reset(); }

    std::unique_ptr<ScopedProcessState> m_scope;
};

} // namespace

// gtest's listener list takes ownership of the listener.
void scopeProcessStatePerTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStatePerTest);
}

} // namespace lumivo::test

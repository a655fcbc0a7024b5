#pragma once
// Pairing without anybody at the console: an unpaired agent whose configuration holds an install
// code pairs itself at start-up, retrying while the server cannot be reached or fails, and giving
// up for good when the server refuses the code.
#include "base/agent_context.h"

#include <chrono>
#include <functional>
#include <qcorotask.h>

namespace lumivo {

class ZeroTouchPairing {
public:
    // One pairing attempt with the code and the configured device name (the console's flow).
    using Attempt = std::function<QCoro::Task<>(const QString& code, const QString& name)>;
    // A line for whoever watches the process (stderr of the host).
    using Say = std::function<void(const QString& line)>;

    ZeroTouchPairing(AgentContext& agent, Attempt attempt) : m_agent(agent), m_attempt(std::move(attempt)) {}

    void setSay(Say say) { m_say = std::move(say); }

    // Whether start-up should run the loop now: unpaired, a code configured, no loop running and
    // the code not refused before.
    bool wanted() const;
    // Pairs or gives up; the waits between attempts run on the agent clock.
    QCoro::Task<> run();

    bool running() const { return m_running; }
    int attempts() const { return m_attempts; }
    // The waits taken so far, in product time.
    const std::vector<std::chrono::seconds>& waits() const { return m_waits; }

private:
    AgentContext& m_agent;
    Attempt m_attempt;
    Say m_say;
    bool m_running = false;
    int m_attempts = 0;
    QString m_refusedCode;
    std::vector<std::chrono::seconds> m_waits;
};

// Whether a failed pairing may succeed later without anybody changing anything: no connection,
// a transport failure or a server error (5xx).
bool isPassingPairingFailure(const std::exception& error);

} // namespace lumivo

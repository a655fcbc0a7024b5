#include "server/zero_touch_pairing.h"

#include "base/clock.h"
#include "base/delays.h"
#include "l10n/tr.h"
#include "server/api_client.h"
#include "server/pairing.h"

#include <algorithm>

namespace lumivo {

bool isPassingPairingFailure(const std::exception& error)
{
    if (const auto* pairing = dynamic_cast<const PairingError*>(&error))
        return pairing->statusCode() == 0 || pairing->statusCode() >= 500;
    if (const auto* api = dynamic_cast<const AgentApiException*>(&error))
        return api->statusCode() == 0 || api->statusCode() >= 500;
    return dynamic_cast<const TransportError*>(&error) != nullptr;
}

bool ZeroTouchPairing::wanted() const
{
    const AgentConfig* config = m_agent.config();
    return !m_running && config && !config->paired() && !config->installCode.trimmed().isEmpty() &&
           config->installCode.trimmed().toUpper() != m_refusedCode;
}

QCoro::Task<> ZeroTouchPairing::run()
{
    if (!wanted())
        co_return;
    m_running = true;
    std::chrono::seconds wait = delays::zeroTouchFirstRetry;
    for (;;) {
        const AgentConfig* config = m_agent.config();
        // Paired meanwhile (the console, the LAN API) or the code was removed: nothing left to do.
        if (!config || config->paired() || config->installCode.trimmed().isEmpty())
            break;
        const QString code = config->installCode;
        const QString name = config->deviceName;
        ++m_attempts;
        std::optional<QString> passing;
        try {
            co_await m_attempt(code, name);
            break;
        } catch (const std::exception& error) {
            if (!isPassingPairingFailure(error)) {
                const QString line = tr("페어링 실패: {0}", friendlyError(error));
                m_refusedCode = code.trimmed().toUpper();
                m_agent.addHistory(line, level::error);
                m_agent.notify();
                if (m_say)
                    m_say(line);
                break;
            }
            passing = friendlyError(error);
        }
        m_agent.addHistory(
            tr("설치코드 자동 페어링: {0}초 후 다시 시도합니다. ({1})", static_cast<qint64>(wait.count()), *passing),
            level::warn);
        m_agent.notify();
        m_waits.push_back(wait);
        co_await sleepFor(wait);
        wait = std::min<std::chrono::seconds>(wait * 2, delays::zeroTouchLongestRetry);
    }
    m_running = false;
}

} // namespace lumivo

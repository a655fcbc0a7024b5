/*
 * Gates remote control on the person at the site. It holds a timed consent prompt that concurrent
 * requests share, and, while the agent is online, a six-digit site code that the controller must
 * send back. Each request goes through checkControl: it refuses once control has ended, then asks
 * for consent, then records activity. Recent activity or a live WebRTC connection makes control
 * count as active. Three QTimers ticking at tickPeriod drive the consent countdown, the code's
 * expiry and a control ticker that notifies listeners, so the banner, notices and the ended state
 * lapse on their own. State changes call the agent's notify() so the overlays redraw.
 */
#include "remote/control_gate.h"

#include "base/agent_context.h"
#include "base/clock.h"
#include "base/errors.h"
#include "l10n/tr.h"

#include <QRandomGenerator>
#include <algorithm>

namespace lumivo {

namespace {

QDateTime now()
{
    return AgentClock::instance().nowLocal();
}

// Whole seconds from `from` to `to`, truncated toward zero.
qint64 wholeSeconds(const QDateTime& from, const QDateTime& to)
{
    // For example, 4,999 ms gives 4 seconds.
    return from.msecsTo(to) / 1000;
}

int secondsLeftUntil(const std::optional<QDateTime>& end)
{
    if (!end)
        return 0;
    // A deadline that has passed gives 0 rather than a negative count, and no deadline also gives
    // 0.
    return static_cast<int>(std::max<qint64>(0, wholeSeconds(now(), *end)));
}

} // namespace

QString requesterName(const Json& payload)
{
    return memberText(payload, "requesterName").trimmed();
}

QString controlRefusedText()
{
    return tr("대상 PC에서 원격제어를 거부했습니다.");
}

QString generateSiteCode()
{
    QString code;
    for (int i = 0; i < gatetimes::siteCodeDigits; ++i)
        code += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return code;
}

ControlGate::ControlGate(AgentContext& agent, OnlineProbe internetOnline)
    : m_agent(agent), m_internetOnline(std::move(internetOnline))
{
    // The timers are only connected here. Each one starts through startTicking when its state
    // begins.
    QObject::connect(&m_consentTimer, &QTimer::timeout, [this] { onConsentTick(); });
    QObject::connect(&m_siteCodeTimer, &QTimer::timeout, [this] { onSiteCodeTick(); });
    QObject::connect(&m_controlTicker, &QTimer::timeout, [this] { onControlTick(); });
}

void ControlGate::startTicking(QTimer& timer)
{
    // After close(), no timer starts again, even when a late request arrives.
    if (m_closed)
        return;
    timer.start(AgentClock::instance().scaled(gatetimes::tickPeriod));
}

// --- derived state

bool ControlGate::controlActive() const
{
    // Ended control counts as inactive even with WebRTC connected. Otherwise, activity 4.9 s ago
    // gives 4 whole seconds and counts as active, while 5.2 s ago gives 5, which is not below
    // activeWindowSeconds, so control is inactive.
    if (m_controlEnded)
        return false;
    if (m_rtcConnected)
        return true;
    if (!m_lastControlActivity)
        return false;
    return wholeSeconds(*m_lastControlActivity, now()) < gatetimes::activeWindowSeconds;
}

bool ControlGate::codePending()
{
    // This getter is non-const because activeSiteCode drops an expired code and notifies.
    return activeSiteCode().has_value();
}

QString ControlGate::codePromptCode()
{
    return activeSiteCode().value_or(QString());
}

int ControlGate::codeRemainingSeconds()
{
    if (!activeSiteCode())
        return 0;
    return secondsLeftUntil(m_siteCodeExpiry);
}

QString ControlGate::consentRequester() const
{
    return m_consentRequester.value_or(tr("원격 사용자"));
}

int ControlGate::consentRemainingSeconds() const
{
    return secondsLeftUntil(m_consentDeadline);
}

bool ControlGate::bannerNoticeActive() const
{
    if (!m_bannerNotice || !m_bannerNoticeAt)
        return false;
    return wholeSeconds(*m_bannerNoticeAt, now()) < gatetimes::noticeVisibleSeconds;
}

// --- consent

QCoro::Task<bool> ControlGate::ensureControlAllowed(QString requester)
{
    const AgentConfig* config = m_agent.config();
    // With no config, or when consent is not required, every request passes without a prompt.
    if (!config || !config->consentRequired)
        co_return true;
    // An earlier grant holds only while control stays active. Once the activity window lapses, the
    // site is asked again.
    if (m_consentGranted && controlActive())
        co_return true;
    // When a prompt is already open, this request waits on the same shared answer instead of
    // opening a second prompt.
    if (m_pendingConsent) {
        const bool shared = co_await SharedAnswer::wait(m_pendingConsent);
        co_return shared;
    }

    auto pending = std::make_shared<SharedAnswer>();
    m_pendingConsent = pending;
    bool allowed = false;
    // If the prompt throws, the pending slot is cleared only when it still holds this request's
    // answer. The exception is then handed to the shared answer before it is rethrown.
    try {
        allowed = co_await requestRemoteConsent(requester);
    } catch (...) {
        if (m_pendingConsent == pending)
            m_pendingConsent.reset();
        pending->fail(std::current_exception());
        throw;
    }

    m_consentGranted = allowed;
    if (allowed) {
        m_agent.addHistory(requester.isEmpty() ? tr("원격제어 허용됨") : tr("원격제어 허용됨 (요청자: {0})", requester),
                           level::ok);
    } else {
        // A refusal puts control into the ended state, and the ticker is started so onControlTick
        // can release that state later.
        m_controlEnded = true;
        ensureControlTicker();
        m_agent.addHistory(requester.isEmpty() ? tr("원격제어 거부됨") : tr("원격제어 거부됨 (요청자: {0})", requester),
                           level::warn);
    }
    if (m_pendingConsent == pending)
        m_pendingConsent.reset();
    // The other requests resume after this one has recorded the answer.
    pending->complete(allowed);
    co_return allowed;
}

QCoro::Task<bool> ControlGate::requestRemoteConsent(QString requester)
{
    const QString trimmed = requester.trimmed();
    const QString name = trimmed.isEmpty() ? tr("원격 사용자") : trimmed;
    showBannerNotice(tr("원격제어 요청: {0}", name));

    // Stops the countdown of any earlier prompt before its completer, requester and deadline are
    // replaced.
    m_consentTimer.stop();
    auto completer = std::make_shared<SharedAnswer>();
    m_consentCompleter = completer;
    m_consentRequester = name;
    // The deadline is consentLifetime (60 s) from now.
    m_consentDeadline = now().addSecs(std::chrono::seconds(gatetimes::consentLifetime).count());
    m_agent.notify();
    startTicking(m_consentTimer);

    const bool answer = co_await SharedAnswer::wait(completer);
    // A newer prompt may have replaced this one meanwhile; leave that one alone.
    if (m_consentCompleter == completer) {
        m_consentTimer.stop();
        m_consentCompleter.reset();
        m_consentRequester.reset();
        m_consentDeadline.reset();
        m_agent.notify();
    }
    co_return answer;
}

void ControlGate::onConsentTick()
{
    // The countdown continues while now is at or before the deadline. A missing deadline refuses
    // at once, which respondConsent ignores when no prompt is open.
    if (m_consentDeadline && now() <= *m_consentDeadline) {
        m_agent.notify(); // the overlay redraws its countdown
        return;
    }
    m_consentTimer.stop();
    respondConsent(false);
}

void ControlGate::respondConsent(bool answer)
{
    if (!m_consentCompleter)
        return;
    m_consentTimer.stop();
    // The prompt's state is cleared before completing. When requestRemoteConsent resumes, it finds
    // its completer no longer stored and skips its own cleanup.
    const auto completer = std::move(m_consentCompleter);
    m_consentCompleter.reset();
    m_consentRequester.reset();
    m_consentDeadline.reset();
    // The overlay's button and the timeout may both answer; only the first counts.
    completer->complete(answer);
    m_agent.notify();
}

// --- site code

QCoro::Task<> ControlGate::ensureSiteCodeAllowed(Json payload)
{
    const AgentConfig* config = m_agent.config();
    // A missing probe counts as offline, and no code is asked for while offline.
    const bool online = m_internetOnline && m_internetOnline();
    if (!config || !config->codeRequired || !online)
        co_return;

    const QString given = memberText(payload, "siteCode").trimmed();
    // A matching code clears the prompt and lets the request through. A missing or wrong code
    // leaves the shown code in place and fails.
    if (const auto active = activeSiteCode()) {
        if (given == *active) {
            clearSiteCodePrompt();
            m_agent.addHistory(tr("현장 코드 확인됨 — 원격 허용"), level::ok);
            co_return;
        }
        // The code on display stays, so the site can read it out again.
        throw TextError(given.isEmpty() ? QStringLiteral("code_required") : QStringLiteral("code_invalid"));
    }
    // The controller sends the offer again with the code once the site has read it out.
    showSiteCode();
    throw TextError(QStringLiteral("code_required"));
}

void ControlGate::showSiteCode()
{
    // A new code replaces any earlier one and lasts siteCodeLifetime (180 s).
    m_siteCodeTimer.stop();
    const QString code = generateSiteCode();
    m_siteCodeShown = code;
    m_siteCodeExpiry = now().addSecs(std::chrono::seconds(gatetimes::siteCodeLifetime).count());
    m_agent.addHistory(tr("현장 코드 표시: {0} — 원격 운영자에게 알려주세요", code), level::info);
    startTicking(m_siteCodeTimer);
    m_agent.notify();
}

void ControlGate::onSiteCodeTick()
{
    if (m_siteCodeExpiry && now() <= *m_siteCodeExpiry) {
        m_agent.notify();
        return;
    }
    m_siteCodeTimer.stop();
    clearSiteCodePrompt();
}

std::optional<QString> ControlGate::activeSiteCode()
{
    if (!m_siteCodeShown || !m_siteCodeExpiry)
        return std::nullopt;
    // Expiry is checked here as well as by the timer, so a code is never accepted after its
    // deadline, even between ticks.
    if (now() > *m_siteCodeExpiry) {
        clearSiteCodePrompt();
        return std::nullopt;
    }
    return m_siteCodeShown;
}

void ControlGate::clearSiteCodePrompt()
{
    m_siteCodeTimer.stop();
    m_siteCodeShown.reset();
    m_siteCodeExpiry.reset();
    m_agent.notify();
}

// --- the roads' sequence

QCoro::Task<ControlVerdict> ControlGate::checkControl(QString requester, QString activityLabel)
{
    // Ended control refuses before any prompt, so the site is not asked again until onControlTick
    // releases the state.
    if (m_controlEnded)
        co_return ControlVerdict::Ended;
    // co_await stays out of conditions: GCC 12 miscompiles it there.
    const bool allowed = co_await ensureControlAllowed(requester);
    if (!allowed)
        co_return ControlVerdict::Refused;
    // Only allowed requests are recorded as activity.
    markControlActivity(activityLabel);
    co_return ControlVerdict::Allowed;
}

QCoro::Task<> ControlGate::gateControl(QString requester, QString activityLabel)
{
    const ControlVerdict verdict = co_await checkControl(std::move(requester), std::move(activityLabel));
    switch (verdict) {
    case ControlVerdict::Ended:
        throw TextError(QStringLiteral("control_ended"));
    case ControlVerdict::Refused:
        throw TextError(controlRefusedText());
    case ControlVerdict::Allowed:
        break;
    }
}

// --- activity, ticker and banner

void ControlGate::markControlActivity(const QString& source)
{
    // Activity is ignored while control is ended, so it cannot push back the release in
    // onControlTick.
    if (m_controlEnded)
        return;
    const bool wasActive = controlActive();
    m_lastControlActivity = now();
    ensureControlTicker();
    // While control stays active nothing on screen changes with each call (the ticker refreshes
    // the banner every second); telling every listener about each screenshot or key press would
    // cost the caller a redraw's worth of bindings.
    if (wasActive)
        return;
    // History and notify happen only when control goes from inactive to active.
    m_agent.addHistory(tr("원격 활동 감지: {0}", source.isEmpty() ? tr("알수없음") : source), level::info);
    m_agent.notify();
}

void ControlGate::ensureControlTicker()
{
    // The ticker is started once, and only close() stops it.
    if (!m_controlTicker.isActive())
        startTicking(m_controlTicker);
}

void ControlGate::onControlTick()
{
    // Release needs more than endReleaseAfterSeconds whole seconds since the last activity. At 8.5
    // s, wholeSeconds gives 8 and the state stays; at 9.0 s it is released. With no recorded
    // activity, it is released on the next tick.
    if (m_controlEnded &&
        (!m_lastControlActivity || wholeSeconds(*m_lastControlActivity, now()) > gatetimes::endReleaseAfterSeconds))
        m_controlEnded = false;
    // Lets controlActive, the notice and the banner fall back without any other event.
    m_agent.notify();
}

void ControlGate::showBannerNotice(const QString& text)
{
    m_bannerNotice = text;
    m_bannerNoticeAt = now();
    // The ticker lets the notice disappear after noticeVisibleSeconds without any other event.
    ensureControlTicker();
    m_agent.notify();
}

void ControlGate::setRtcConnected(bool connected)
{
    m_rtcConnected = connected;
    // A disconnect records no activity. Control then counts as active only until the window from
    // the last recorded activity lapses.
    if (connected)
        markControlActivity(tr("WebRTC 세션"));
    ensureControlTicker();
    m_agent.notify();
}

// --- ending control from the site

void ControlGate::requestEndRemoteSession()
{
    // Only raises a flag for the overlay to show; endRemoteSession carries out the ending.
    m_endRequested = true;
    m_agent.notify();
}

void ControlGate::cancelEndRemoteSession()
{
    m_endRequested = false;
    m_agent.notify();
}

void ControlGate::endRemoteSession()
{
    m_endRequested = false;
    m_controlEnded = true;
    // Clearing the grant makes the next request after release prompt the site again.
    m_consentGranted = false;
    m_bannerMinimized = false;
    // The connected flag is cleared only when the closer reports that a session existed.
    if (m_closeRtcSession && m_closeRtcSession()) {
        m_rtcConnected = false;
        m_agent.addHistory(tr("WebRTC: 접속 종료 — 영상 세션을 닫아 컨트롤러 연결을 끊음"), level::info);
    }
    ensureControlTicker();
    m_agent.notify();
}

void ControlGate::toggleBannerMinimized()
{
    m_bannerMinimized = !m_bannerMinimized;
    m_agent.notify();
}

void ControlGate::close()
{
    // The flag is set first, so that nothing later starts a timer again. Refusing an open prompt
    // also stops its countdown.
    m_closed = true;
    m_controlTicker.stop();
    m_siteCodeTimer.stop();
    respondConsent(false);
}

} // namespace lumivo

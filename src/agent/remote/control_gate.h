#pragma once
// What the person at the site must grant before a controller may see or drive the screen: a
// consent answer on a prompt with a countdown, and a six-digit site code read out to the remote
// operator. It also decides whether control counts as active (which drives the banner), keeps the
// banner's short notices, and carries out the on-site actions that end remote control.
#include "base/json.h"
#include "base/shared_answer.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

class AgentContext;

namespace gatetimes {
using namespace std::chrono_literals;
// An unanswered prompt refuses by itself after this long.
inline constexpr auto consentLifetime = 60s;
inline constexpr auto siteCodeLifetime = 180s;
// Every timer of the gate ticks at this period.
inline constexpr auto tickPeriod = 1s;
// Ages below are whole seconds (truncated toward zero).
// Control is active while the last activity is younger than this.
inline constexpr qint64 activeWindowSeconds = 5;
// The ended state is released once the last activity is older than this.
inline constexpr qint64 endReleaseAfterSeconds = 8;
inline constexpr qint64 noticeVisibleSeconds = 4;
inline constexpr int siteCodeDigits = 6;
} // namespace gatetimes

// The outcome of gating one control request.
enum class ControlVerdict { Allowed, Ended, Refused };

// The payload's "requesterName" as text, trimmed; the empty text when missing.
QString requesterName(const Json& payload);
// The failure text of a request the site refused (translated).
QString controlRefusedText();
// Six decimal digits from a cryptographically secure source; leading zeros allowed.
QString generateSiteCode();

class ControlGate {
public:
    // Whether the agent currently counts as online; the site code is only asked for then.
    using OnlineProbe = std::function<bool()>;
    // Forgets and closes the WebRTC session if one exists (without waiting); returns whether one
    // existed.
    using RtcSessionCloser = std::function<bool()>;

    ControlGate(AgentContext& agent, OnlineProbe internetOnline);
    ControlGate(const ControlGate&) = delete;
    ControlGate& operator=(const ControlGate&) = delete;

    void setRtcSessionCloser(RtcSessionCloser closer) { m_closeRtcSession = std::move(closer); }

    // --- derived state, read by the banner and the overlays
    bool controlActive() const;
    // The code getters look at the code's expiry and drop a lapsed code (which notifies).
    bool codePending();
    QString codePromptCode();
    int codeRemainingSeconds();
    // The name shown in the prompt, or the translated default name.
    QString consentRequester() const;
    int consentRemainingSeconds() const;
    bool bannerNoticeActive() const;

    // --- plain state
    bool consentPromptOpen() const { return m_consentCompleter != nullptr; }
    bool consentPending() const { return m_pendingConsent != nullptr; }
    bool controlEnded() const { return m_controlEnded; }
    bool consentGranted() const { return m_consentGranted; }
    bool endRequested() const { return m_endRequested; }
    bool bannerMinimized() const { return m_bannerMinimized; }
    bool rtcConnected() const { return m_rtcConnected; }
    const std::optional<QDateTime>& lastControlActivity() const { return m_lastControlActivity; }
    const std::optional<QString>& bannerNotice() const { return m_bannerNotice; }
    const std::optional<QDateTime>& bannerNoticeAt() const { return m_bannerNoticeAt; }
    const std::optional<QString>& siteCodeShown() const { return m_siteCodeShown; }
    const std::optional<QDateTime>& siteCodeExpiry() const { return m_siteCodeExpiry; }
    const std::optional<QDateTime>& consentDeadline() const { return m_consentDeadline; }
    bool controlTickerRunning() const { return m_controlTicker.isActive(); }

    // --- the gate
    // May control proceed? Prompts the site when consent is required; concurrent requests share
    // one prompt and its answer.
    QCoro::Task<bool> ensureControlAllowed(QString requester = {});
    // Completes when the payload's "siteCode" passes; fails with TextError "code_required" or
    // "code_invalid" otherwise.
    QCoro::Task<> ensureSiteCodeAllowed(Json payload);
    // The sequence every control road runs: ended, then consent, then activity with `label`.
    QCoro::Task<ControlVerdict> checkControl(QString requester, QString activityLabel);
    // checkControl as failures: TextError "control_ended", or TextError with controlRefusedText().
    QCoro::Task<> gateControl(QString requester, QString activityLabel);

    // --- operations
    void respondConsent(bool answer);
    void markControlActivity(const QString& source);
    void showBannerNotice(const QString& text);
    void requestEndRemoteSession();
    void cancelEndRemoteSession();
    void endRemoteSession();
    void toggleBannerMinimized();
    void clearSiteCodePrompt();
    void ensureControlTicker();
    // The WebRTC connection callback: records the state, counts a connection as activity.
    void setRtcConnected(bool connected);

    // Before the agent goes away: stops the timers and refuses an open prompt so that the requests
    // waiting on it can finish.
    void close();

private:
    QCoro::Task<bool> requestRemoteConsent(QString requester);
    void showSiteCode();
    std::optional<QString> activeSiteCode();
    void onConsentTick();
    void onSiteCodeTick();
    void onControlTick();
    void startTicking(QTimer& timer);

    AgentContext& m_agent;
    OnlineProbe m_internetOnline;
    RtcSessionCloser m_closeRtcSession;
    bool m_closed = false;

    std::optional<QDateTime> m_lastControlActivity;
    bool m_controlEnded = false;
    bool m_consentGranted = false;
    std::shared_ptr<SharedAnswer> m_pendingConsent;
    std::shared_ptr<SharedAnswer> m_consentCompleter;
    std::optional<QString> m_consentRequester;
    std::optional<QDateTime> m_consentDeadline;
    QTimer m_consentTimer;
    std::optional<QString> m_siteCodeShown;
    std::optional<QDateTime> m_siteCodeExpiry;
    QTimer m_siteCodeTimer;
    std::optional<QString> m_bannerNotice;
    std::optional<QDateTime> m_bannerNoticeAt;
    bool m_endRequested = false;
    bool m_bannerMinimized = false;
    QTimer m_controlTicker;
    bool m_rtcConnected = false;
};

} // namespace lumivo

/*
 * Presents the agent to QML. refresh reads a UiState snapshot and lets an optional override edit
 * it. It then rebuilds the history and schedule lists and emits stateChanged each time, but emits
 * historyChanged and schedulesChanged only when their lists differ. Most getters derive display
 * text from m_state on demand, so they are only as current as the last refresh. Button operations
 * forward to the agent or its gate without touching m_state; the screens see the outcome on a
 * later refresh, which the constructor connects to the agent's changed signal.
 */
#include "ui/view/agent_view_model.h"
#include "base/background_tasks.h"
#include "network/link_status.h"
#include "remote/control_gate.h"

#include "app/remote_agent.h"
#include "base/agent_version.h"
#include "base/errors.h"
#include "channel/channel_methods.h"
#include "channel/system_channel.h"
#include "device/permission_wording.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "ui/rules/log_time.h"
#include "ui/rules/settings_rules.h"
#include "ui/rules/uppercase_alnum.h"
#include "ui/view/console_texts.h"
#include "update/updater.h"

#include <QClipboard>
#include <QGuiApplication>
#include <array>

namespace lumivo::ui {

AgentViewModel::AgentViewModel(RemoteAgent& agent, SystemChannel& channel, QObject* parent)
    : QObject(parent), m_agent(agent), m_channel(channel), m_langCode(I18n::instance().code())
{
    connect(&agent, &RemoteAgent::changed, this, &AgentViewModel::refresh);
    // onLanguage filters out repeats of the current language code, so only a real switch reaches
    // the screens.
    connect(&I18n::instance(), &I18n::changed, this, &AgentViewModel::onLanguage);
    refresh();
}

void AgentViewModel::setStateOverride(StateOverride change)
{
    m_override = std::move(change);
    refresh();
}

void AgentViewModel::refresh()
{
    // Reading the gate may drop a lapsed code, which notifies again from inside this call.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    // For example, the first read drops a lapsed code and notifies, which sets the flag; the
    // second read sees the code gone and the loop ends.
    do {
        m_refreshAgain = false;
        m_state = readUiState(m_agent);
        // The override runs after every read, so scripted values survive the re-reads.
        if (m_override)
            m_override(m_state);
    } while (m_refreshAgain);
    m_refreshing = false;

    QVariantList history;
    QStringList lines;
    history.reserve(m_state.history.size());
    for (const AgentHistoryEntry& entry : m_state.history) {
        const QString line = historyLine(entry);
        history.append(QVariantMap{{QStringLiteral("time"), formatLogTime(entry.time)},
                                   {QStringLiteral("level"), entry.level},
                                   {QStringLiteral("message"), entry.message},
                                   {QStringLiteral("line"), line}});
        lines << line;
    }
    QVariantList schedules;
    for (const Json& schedule : m_state.schedules)
        schedules.append(QVariantMap{{QStringLiteral("enabled"), scheduleEnabled(schedule)},
                                     {QStringLiteral("time"), scheduleTime(schedule)},
                                     {QStringLiteral("name"), scheduleName(schedule)},
                                     {QStringLiteral("subtitle"), scheduleSubtitle(schedule)}});

    // Lists only go out when they changed, so long lists are not rebuilt every second while a
    // prompt counts down.
    const bool historyDiffers = history != m_history;
    // Both comparisons happen before the members are replaced. A countdown tick that changes only
    // other state leaves these two signals quiet.
    const bool schedulesDiffer = schedules != m_schedules;
    m_history = std::move(history);
    m_historyText = lines.join(QLatin1Char('\n'));
    m_schedules = std::move(schedules);
    // Sent even when nothing changed.
    emit stateChanged();
    if (historyDiffers)
        emit historyChanged();
    if (schedulesDiffer)
        emit schedulesChanged();
}

void AgentViewModel::onLanguage()
{
    // Start-up and every restart set the language again; only a real change rebuilds the screens.
    const QString code = I18n::instance().code();
    if (code == m_langCode)
        return;
    m_langCode = code;
    // Refresh runs before languageChanged, so screens reacting to the new revision read a state
    // rebuilt after the switch.
    ++m_langRevision;
    refresh();
    emit languageChanged();
}

QString AgentViewModel::screen() const
{
    return shellScreenName(selectScreen(m_state.shell));
}

QString AgentViewModel::bannerText() const
{
    return ui::bannerText(m_state.bannerNotice, m_state.bannerNoticeActive).text;
}

bool AgentViewModel::bannerNoticeShown() const
{
    return ui::bannerText(m_state.bannerNotice, m_state.bannerNoticeActive).notice;
}

QString AgentViewModel::deviceIdText() const
{
    return ui::deviceIdText(m_state.config);
}

QString AgentViewModel::versionText() const
{
    return QStringLiteral("v") + agentVersionWithBuild();
}

QString AgentViewModel::versionPlain() const
{
    return QStringLiteral("v") + agentVersion();
}

bool AgentViewModel::showSchedules() const
{
    return pairedConfig(m_state.config) && !m_state.schedules.isEmpty();
}

QString AgentViewModel::scheduleLabel() const
{
    return scheduleSectionLabel(m_state.scheduleVenueName);
}

QString AgentViewModel::ipText() const
{
    return valueOrDash(m_state.currentIp);
}

QString AgentViewModel::macText() const
{
    return valueOrDash(m_state.currentMac);
}

QString AgentViewModel::portText() const
{
    return ui::portText(m_state.httpPort, m_state.config);
}

QString AgentViewModel::networkText() const
{
    return ui::networkText(m_state.linkType);
}

double AgentViewModel::updateProgress() const
{
    // No known progress gives -1; otherwise the value is clamped into 0..1, so 1.2 reads as 1.0.
    if (!m_state.updateProgress)
        return -1;
    return std::clamp(*m_state.updateProgress, 0.0, 1.0);
}

QString AgentViewModel::wolArmedText() const
{
    return wolArmedPill(m_state.wolArmed).text;
}

QString AgentViewModel::wolArmedColour() const
{
    return wolArmedPill(m_state.wolArmed).colour;
}

QString AgentViewModel::accessibilityTitle() const
{
    return lumivo::tr(QString::fromUtf8(permissionWording().accessibilityTitle));
}

QString AgentViewModel::screenRecordingTitle() const
{
    return lumivo::tr(QString::fromUtf8(permissionWording().screenRecordingTitle));
}

QString AgentViewModel::sleepExplanation() const
{
    // With no layer listed, a fixed text is returned. Otherwise each layer name is translated
    // separately, joined with ", " and passed as the {0} argument.
    if (m_state.sleepStillPossible.isEmpty())
        return lumivo::tr("상시 가동을 위해 해제합니다.");
    QStringList layers;
    for (const QString& layer : m_state.sleepStillPossible)
        layers << lumivo::tr(layer);
    return lumivo::tr("아직 잠들 수 있음: {0}", layers.join(QStringLiteral(", ")));
}

QString AgentViewModel::tr(const QString& text, const QVariantList& args) const
{
    // Each QML argument is turned into a string by trArg before it fills the text's {n}
    // placeholders.
    QStringList texts;
    for (const QVariant& arg : args)
        texts << trArg(arg);
    return lumivo::tr(text, texts);
}

void AgentViewModel::respondConsent(bool allow)
{
    m_agent.gate().respondConsent(allow);
}

void AgentViewModel::toggleBannerMinimized()
{
    m_agent.gate().toggleBannerMinimized();
}

void AgentViewModel::requestEndRemoteSession()
{
    m_agent.gate().requestEndRemoteSession();
}

void AgentViewModel::cancelEndRemoteSession()
{
    m_agent.gate().cancelEndRemoteSession();
}

void AgentViewModel::endRemoteSession()
{
    m_agent.gate().endRemoteSession();
}

void AgentViewModel::openSettings()
{
    m_agent.openSettings();
}

void AgentViewModel::closeSettings()
{
    m_agent.closeSettings();
}

void AgentViewModel::clearHistory()
{
    m_agent.clearHistory();
}

namespace {

// The console's refresh: a restart, then an update check whose outcome shows in the history.
QCoro::Task<> restartAndCheckForUpdate(RemoteAgent& agent)
{
    // The update check starts only after the restart has finished; an exception from the restart
    // skips the check.
    co_await agent.restart();
    co_await agent.updater().checkForUpdate(false);
}

} // namespace

void AgentViewModel::restart()
{
    // The task is handed to background() and not awaited, so this returns at once; the coroutine
    // holds a reference to m_agent.
    m_agent.background().spawn(restartAndCheckForUpdate(m_agent));
}

void AgentViewModel::refreshLinkStatus()
{
    m_agent.background().spawn(m_agent.link().refreshLinkStatus());
}

QString AgentViewModel::setConsentRequired(bool on)
{
    // A failure comes back as text for the screen instead of escaping into QML.
    try {
        m_agent.setConsentRequired(on);
        return {};
    } catch (const std::exception& error) {
        return errorText(error);
    }
}

QString AgentViewModel::setCodeRequired(bool on)
{
    try {
        m_agent.setCodeRequired(on);
        return {};
    } catch (const std::exception& error) {
        return errorText(error);
    }
}

void AgentViewModel::copyText(const QString& text)
{
    // With no clipboard the text is dropped.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void AgentViewModel::sendTrayEvent(TrayEvent event)
{
    // Indexed by TrayEvent's values, so this order must match the enum's; at() throws
    // std::out_of_range for a value past the end.
    static constexpr std::array names{agent_event::trayOpenWindow, agent_event::trayOpenSettings,
                                      agent_event::trayMenuOpened, agent_event::trayInstallUpdate};
    m_channel.callAgent(names.at(event));
}

QVariantMap AgentViewModel::uppercaseAlnum(const QString& text, int selectionBase, int selectionExtent) const
{
    // The filtered text and selection go back as a map under the same keys the caller passes in.
    const TextEdit edited = ui::uppercaseAlnum(TextEdit{text, selectionBase, selectionExtent});
    return {{QStringLiteral("text"), edited.text},
            {QStringLiteral("selectionBase"), edited.selectionBase},
            {QStringLiteral("selectionExtent"), edited.selectionExtent}};
}

} // namespace lumivo::ui

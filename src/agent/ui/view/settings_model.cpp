/*
 * Backs the settings page. It mirrors the agent's watched programs and remote-mode status line
 * into QML values, and runs add, remove and auto-start changes as background coroutines that
 * report through a QPointer. setAgent seeds the mode form from the configuration and subscribes
 * onState to the agent's state and language signals. onState emits only when the list or the line
 * really differs. Language and remote settings are applied synchronously, and the save's busy flag
 * is cleared through a queued call.
 */
#include "ui/view/settings_model.h"

#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "base/errors.h"
#include "device/watchdog.h"
#include "l10n/app_lang.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "server/api_client.h"
#include "ui/rules/settings_rules.h"
#include "ui/view/agent_view_model.h"

#include <QFileInfo>

namespace lumivo::ui {

namespace {

// The file dialog answers a URL; its local form keeps spaces and non-Latin letters as they are.
QString localPath(const QUrl& file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.toString(QUrl::PreferLocalFile);
}

// A folder (other than an application bundle) or a path with nothing behind it would be watched
// for ever without ever starting: refuse it before it reaches the list.
void checkProgramPath(const QString& path)
{
    // A folder ending in ".app" passes; any other folder, or a path that does not exist, throws.
    const QFileInfo info(path);
    if (!info.exists())
        throw StateError(lumivo::tr("파일을 찾을 수 없습니다: {0}", path));
    if (info.isDir() && !path.endsWith(QStringLiteral(".app")))
        throw StateError(lumivo::tr("폴더는 감시할 수 없습니다 — 실행파일을 선택하세요: {0}", path));
}

QCoro::Task<> runAdd(QPointer<SettingsModel> page, RemoteAgent& agent, QString path)
{
    QString shown;
    try {
        // The check throws inside the try, so a refused path ends with the same failure message
        // and history entry as a failed registration.
        checkProgramPath(path);
        const QString name = co_await agent.watchdog().addWatchedFromPath(path);
        shown = lumivo::tr("감시 등록: {0}", name);
    } catch (const std::exception& error) {
        shown = lumivo::tr("감시 등록 실패: {0}", friendlyError(error));
        agent.addHistory(shown, level::error);
    }
    if (page)
        emit page->message(shown);
}

QCoro::Task<> runRemove(QPointer<SettingsModel> page, RemoteAgent& agent, QString name, bool stop)
{
    QString shown;
    try {
        co_await agent.watchdog().removeWatched(name, stop);
        shown = lumivo::tr("감시 해제: {0}", name);
    } catch (const std::exception& error) {
        // Removal failures use errorText rather than friendlyError and are not written to history.
        shown = lumivo::tr("감시 해제 실패: {0}", errorText(error));
    }
    if (page)
        emit page->message(shown);
}

QCoro::Task<> runAutoStart(QPointer<SettingsModel> page, RemoteAgent& agent, QString name, bool on)
{
    try {
        co_await agent.watchdog().setWatchedAutoStart(name, on);
    } catch (const std::exception& error) {
        // The switch goes back to the stored value with the next change notification.
        if (page)
            emit page->message(errorText(error));
        // Runs even when the page has gone. It forces the state to be sent again, so the switch
        // snaps back at once.
        agent.notify();
    }
}

} // namespace

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {}

void SettingsModel::setAgent(AgentViewModel* agent)
{
    if (m_agent == agent)
        return;
    // Drops every connection from the old agent to this page before switching.
    if (m_agent)
        disconnect(m_agent, nullptr, this, nullptr);
    m_agent = agent;
    if (m_agent) {
        // initialRemoteMode and initialInternalUrl receive null when there is no configuration
        // yet.
        const AgentConfig* config = m_agent->state().config ? &*m_agent->state().config : nullptr;
        m_selectedMode = initialRemoteMode(config);
        m_internalUrl = initialInternalUrl(config);
        connect(m_agent, &AgentViewModel::stateChanged, this, &SettingsModel::onState);
        connect(m_agent, &AgentViewModel::languageChanged, this, &SettingsModel::onState);
        onState();
    }
    // Both signals go out even when the agent is set to null, so the form rebinds either way.
    emit agentChanged();
    emit formChanged();
}

void SettingsModel::onState()
{
    // Reached only through connections made while m_agent was set, and setAgent disconnects the
    // old agent first.
    const UiState& state = m_agent->state();
    QVariantList watched;
    for (const Json& program : state.watched) {
        const QString name = memberText(program, "name");
        // running needs an explicit true, while autoStart is off only for an explicit false. {}
        // gives a stopped program with auto start on.
        const Tone pill =
            watchedPill(program.value("running", false) == true, program.value("autoStart", true) != false);
        watched.append(QVariantMap{{QStringLiteral("name"), name},
                                   {QStringLiteral("path"), memberText(program, "path")},
                                   {QStringLiteral("autoStart"), program.value("autoStart", true) != false},
                                   {QStringLiteral("pillText"), pill.text},
                                   {QStringLiteral("pillColour"), pill.colour}});
    }
    // Only a real change goes out, so rows are not rebuilt on every notification.
    if (watched != m_watched) {
        m_watched = std::move(watched);
        emit watchedChanged();
    }
    const QString line = remoteModeStatusLine(state.internetOnline, state.effectiveRemoteMode);
    if (line != m_statusLine) {
        m_statusLine = line;
        emit statusChanged();
    }
}

QVariantList SettingsModel::languages() const
{
    QVariantList list;
    for (const AppLang lang : kAllLangs)
        list.append(QVariantMap{{QStringLiteral("code"), langCode(lang)}, {QStringLiteral("label"), langLabel(lang)}});
    return list;
}

void SettingsModel::setSelectedMode(const QString& mode)
{
    // Any text other than "internal", including an empty one, becomes "external".
    const QString chosen = mode == u"internal" ? QStringLiteral("internal") : QStringLiteral("external");
    if (chosen == m_selectedMode)
        return;
    m_selectedMode = chosen;
    emit formChanged();
}

void SettingsModel::setInternalUrl(const QString& url)
{
    if (url == m_internalUrl)
        return;
    m_internalUrl = url;
    emit formChanged();
}

void SettingsModel::addProgram(const QUrl& file)
{
    const QString path = localPath(file);
    // A cancelled dialog gives an empty URL and so an empty path, which returns here.
    if (!m_agent || path.trimmed().isEmpty())
        return;
    RemoteAgent& agent = m_agent->agent();
    agent.background().spawn(runAdd(this, agent, path));
}

void SettingsModel::removeProgram(const QString& name, const QString& answer)
{
    // Any other answer, such as an empty one from a dismissed dialog, does nothing. "stop" maps to
    // true.
    if (!m_agent || (answer != u"keep" && answer != u"stop"))
        return;
    RemoteAgent& agent = m_agent->agent();
    agent.background().spawn(runRemove(this, agent, name, answer == u"stop"));
}

void SettingsModel::setAutoStart(const QString& name, bool on)
{
    if (!m_agent)
        return;
    RemoteAgent& agent = m_agent->agent();
    agent.background().spawn(runAutoStart(this, agent, name, on));
}

void SettingsModel::chooseLanguage(const QString& code)
{
    const std::optional<AppLang> lang = applang::fromCode(code);
    // An unknown code or the language already active does nothing.
    if (!m_agent || !lang || *lang == I18n::instance().lang())
        return;
    try {
        m_agent->agent().setLanguage(*lang);
    } catch (const std::exception& error) {
        emit message(errorText(error));
    }
}

void SettingsModel::saveRemoteSettings()
{
    // m_saving stays true until the queued call runs, so a second press before then is refused.
    if (!m_agent || m_saving)
        return;
    m_saving = true;
    emit formChanged();
    // Set only if setRemoteSettings returns without throwing, and read by the queued call to
    // decide on the message.
    bool saved = false;
    try {
        m_agent->agent().setRemoteSettings(m_internalUrl, m_selectedMode);
        saved = true;
    } catch (const std::exception&) {
        // A failed save is silent here; the button simply returns.
    }
    // The save itself is synchronous; the busy state is cleared after the page had a chance to
    // show it, the way an awaited call would.
    QMetaObject::invokeMethod(
        this,
        [this, saved] {
            // Runs on a later turn of the event loop, after the page has seen saving become true.
            m_saving = false;
            emit formChanged();
            if (saved)
                emit message(lumivo::tr("원격 설정을 저장했습니다."));
        },
        Qt::QueuedConnection);
}

} // namespace lumivo::ui

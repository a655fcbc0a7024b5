/*
 * Runs the home console's pairing, permission and update actions as background coroutines that
 * report back through a QPointer to the ConsoleModel. Each public action returns at once without
 * an agent, and otherwise spawns a flow on the agent's background tasks. The flow awaits the agent
 * call, picks a text from the result or the exception, and touches the console only if it still
 * exists. Pairing keeps m_pairing true from the spawn until finishPairing clears it. syncFields
 * passes the configuration's install code and device name through two FieldSync objects.
 */
#include "ui/view/console_model.h"
#include "base/background_tasks.h"
#include "device/permissions.h"

#include "base/errors.h"
#include "app/remote_agent.h"
#include "device/permission_wording.h"
#include "l10n/tr.h"
#include "server/api_client.h"
#include "update/updater.h"
#include "ui/view/agent_view_model.h"

namespace lumivo::ui {

namespace {

// Chooses both the operation permissionOperation awaits and the texts permissionTexts builds, so
// the two switches cover the same three values.
enum class PermissionKind { accessibility, screenRecording, sleep };

// The texts of one permission flow: the result key, the two outcome messages and the two
// failure forms.
struct PermissionTexts {
    const char* resultKey;
    QString whenTrue;
    QString otherwise;
    QString historyFailure;
    QString shownFailure;
};

// Builds all four texts from one error string. runPermissionFlow passes an empty error on success,
// where the failure texts go unused, and friendlyError's text in its catch. For screen recording
// and sleep, the history and shown failures are the same string. Only accessibility writes a
// permission-specific form to history and a shorter one on screen.
PermissionTexts permissionTexts(PermissionKind kind, const QString& error)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return {"trusted", lumivo::tr("손쉬운 사용 권한이 이미 허용되어 있습니다."),
                lumivo::tr(QString::fromUtf8(permissionWording().accessibilitySettingsOpened)),
                lumivo::tr("손쉬운 사용 권한 요청 실패: {0}", error), lumivo::tr("권한 요청 실패: {0}", error)};
    case PermissionKind::screenRecording: {
        const QString failure = lumivo::tr("화면 기록 권한 요청 실패: {0}", error);
        return {"granted", lumivo::tr("화면 기록 권한이 이미 허용되어 있습니다."),
                lumivo::tr(QString::fromUtf8(permissionWording().screenRecordingSettingsOpened)), failure, failure};
    }
    case PermissionKind::sleep: {
        const QString failure = lumivo::tr("잠자기 해제 실패: {0}", error);
        return {"sleepDisabled", lumivo::tr("잠자기를 해제했습니다."),
                lumivo::tr("명령은 실행했으나 잠자기 상태를 확인하지 못했습니다."), failure, failure};
    }
    }
    // Reached only for a value outside the three cases.
    return {};
}

// Returns the agent's task unawaited, so the caller's co_await drives it. Sleep, and any value not
// matched above, ends at disableSleep after the switch.
QCoro::Task<Json> permissionOperation(RemoteAgent& agent, PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return agent.permissions().openAccessibilitySettings();
    case PermissionKind::screenRecording:
        return agent.permissions().openScreenRecordingSettings();
    case PermissionKind::sleep:
        break;
    }
    return agent.permissions().disableSleep();
}

QCoro::Task<> runPermissionFlow(QPointer<ConsoleModel> console, RemoteAgent& agent, PermissionKind kind)
{
    QString shown;
    try {
        const Json result = co_await permissionOperation(agent, kind);
        const PermissionTexts texts = permissionTexts(kind, {});
        // find is only called on an object. The answer counts as yes only when the key, such as
        // "trusted" for accessibility, holds a JSON true. A missing key, a non-boolean or a
        // non-object answer all choose the otherwise text; {"trusted": "yes"} shows the
        // settings-opened text.
        const auto it = result.is_object() ? result.find(texts.resultKey) : result.end();
        const bool yes = result.is_object() && it != result.end() && it->is_boolean() && it->get<bool>();
        shown = yes ? texts.whenTrue : texts.otherwise;
    } catch (const std::exception& error) {
        // The reason as a person reads it, without the error's kind ("Bad state: ").
        const PermissionTexts texts = permissionTexts(kind, friendlyError(error));
        // The history entry goes to the agent, so it is written even when the console has gone.
        agent.addHistory(texts.historyFailure, level::error);
        shown = texts.shownFailure;
    }
    // The QPointer becomes null once the console is destroyed during the await, so a late result
    // shows nothing.
    if (console)
        emit console->message(shown);
}

// code and name are taken by value, so the coroutine frame holds its own copies across the
// suspension.
QCoro::Task<> runPairing(QPointer<ConsoleModel> console, RemoteAgent& agent, QString code, QString name)
{
    QString shown;
    try {
        co_await agent.pairWithInstallCode(code, name);
        shown = lumivo::tr("페어링되었습니다.");
    } catch (const std::exception& error) {
        shown = lumivo::tr("페어링 실패: {0}", friendlyError(error));
        // Only a failure is written to history; success is only shown.
        agent.addHistory(shown, level::error);
    }
    // finishPairing both clears the busy flag and emits the message. If the console has gone, the
    // flag goes with it.
    if (console)
        console->finishPairing(shown);
}

// The progress dialog stays open while the installer takes over; it closes with a message when
// there was nothing to install or the installation failed.
QCoro::Task<> runUpdateInstall(QPointer<ConsoleModel> console, RemoteAgent& agent)
{
    std::optional<QString> shown;
    try {
        const Json result = co_await agent.updater().installAvailableUpdate();
        // Two answers count as an install in progress: {"updating": true} or {"action": "update"}.
        // Anything else, such as {} or {"updating": false}, gives the nothing-to-install message.
        const bool running = result.value("updating", false) == true || result.value("action", "") == "update";
        if (!running)
            shown = lumivo::tr("설치할 업데이트가 없습니다.");
    } catch (const std::exception& error) {
        shown = lumivo::tr("업데이트 설치 실패: {0}", friendlyError(error));
    }
    // Without a message the dialog stays open for the installer. When a message exists, the close
    // signal goes out before it.
    if (console && shown) {
        emit console->updateDialogClosed();
        emit console->message(*shown);
    }
}

} // namespace

ConsoleModel::ConsoleModel(QObject* parent) : QObject(parent) {}

void ConsoleModel::setAgent(AgentViewModel* agent)
{
    // Setting the same agent again emits nothing.
    if (m_agent == agent)
        return;
    m_agent = agent;
    emit agentChanged();
}

QVariantMap ConsoleModel::syncFields(const QString& codeText, const QString& nameText)
{
    QVariantMap out;
    // With no agent or no configuration yet, the map is empty and both fields keep what they show.
    if (!m_agent || !m_agent->state().config)
        return out;
    const AgentConfig& config = *m_agent->state().config;
    // A key goes into the map only when its FieldSync returns a value for the field's current text
    // and the configured one.
    if (const std::optional<QString> code = m_codeSync.sync(codeText, installCodeFromConfig(config)))
        out.insert(QStringLiteral("code"), *code);
    if (const std::optional<QString> name = m_nameSync.sync(nameText, deviceNameFromConfig(config)))
        out.insert(QStringLiteral("name"), *name);
    return out;
}

void ConsoleModel::pair(const QString& installCode, const QString& deviceName)
{
    // The flag is raised and announced before the spawn, so a second call is refused until
    // finishPairing runs.
    if (m_pairing || !m_agent)
        return;
    m_pairing = true;
    emit pairingChanged();
    RemoteAgent& agent = m_agent->agent();
    // this converts to the QPointer that the flow checks after its await.
    agent.background().spawn(runPairing(this, agent, installCode, deviceName));
}

void ConsoleModel::finishPairing(const QString& text)
{
    m_pairing = false;
    emit pairingChanged();
    emit message(text);
}

void ConsoleModel::requestAccessibility()
{
    // The permission actions have no busy guard, so repeated presses start parallel flows, each
    // with its own message.
    if (m_agent)
        m_agent->agent().background().spawn(runPermissionFlow(this, m_agent->agent(), PermissionKind::accessibility));
}

void ConsoleModel::requestScreenRecording()
{
    if (m_agent)
        m_agent->agent().background().spawn(runPermissionFlow(this, m_agent->agent(), PermissionKind::screenRecording));
}

void ConsoleModel::disableSleep()
{
    if (m_agent)
        m_agent->agent().background().spawn(runPermissionFlow(this, m_agent->agent(), PermissionKind::sleep));
}

void ConsoleModel::installUpdate()
{
    // Closing the progress dialog is left to runUpdateInstall, which does it only when there is a
    // message.
    if (m_agent)
        m_agent->agent().background().spawn(runUpdateInstall(this, m_agent->agent()));
}

} // namespace lumivo::ui

#pragma once
// The agent as the screens see it: every value a screen shows, already decided, and the
// operations its buttons call. One per window; it refreshes after each change notification of
// the agent and tells the screens once.
#include "ui/view/ui_state.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumivo {
class RemoteAgent;
class SystemChannel;
} // namespace lumivo

namespace lumivo::ui {

class AgentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the agent")

    // --- language: the revision changes only when the language really changes
    Q_PROPERTY(QString langCode READ langCode NOTIFY languageChanged)
    Q_PROPERTY(int langRevision READ langRevision NOTIFY languageChanged)

    // Whether the desktop shows a tray icon; set once before the screens load.
    Q_PROPERTY(bool trayAvailable READ trayAvailable CONSTANT)

    // --- shell and the remote-control screens
    Q_PROPERTY(QString screen READ screen NOTIFY stateChanged)
    Q_PROPERTY(QString codePromptCode READ codePromptCode NOTIFY stateChanged)
    Q_PROPERTY(int codeRemainingSeconds READ codeRemainingSeconds NOTIFY stateChanged)
    Q_PROPERTY(QString consentRequester READ consentRequester NOTIFY stateChanged)
    Q_PROPERTY(int consentRemainingSeconds READ consentRemainingSeconds NOTIFY stateChanged)
    Q_PROPERTY(bool bannerMinimized READ bannerMinimized NOTIFY stateChanged)
    Q_PROPERTY(bool endRequested READ endRequested NOTIFY stateChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY stateChanged)
    Q_PROPERTY(bool bannerNoticeShown READ bannerNoticeShown NOTIFY stateChanged)

    // --- console
    Q_PROPERTY(QString deviceIdText READ deviceIdText NOTIFY stateChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString versionPlain READ versionPlain CONSTANT)
    Q_PROPERTY(bool online READ online NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(bool consentRequired READ consentRequired NOTIFY stateChanged)
    Q_PROPERTY(bool codeRequired READ codeRequired NOTIFY stateChanged)
    Q_PROPERTY(bool internetOnline READ internetOnline NOTIFY stateChanged)
    Q_PROPERTY(bool showAccessibilityRow READ showAccessibilityRow NOTIFY stateChanged)
    Q_PROPERTY(bool showScreenRecordingRow READ showScreenRecordingRow NOTIFY stateChanged)
    Q_PROPERTY(bool showSleepRow READ showSleepRow NOTIFY stateChanged)
    Q_PROPERTY(QString accessibilityTitle READ accessibilityTitle NOTIFY languageChanged)
    Q_PROPERTY(QString screenRecordingTitle READ screenRecordingTitle NOTIFY languageChanged)
    Q_PROPERTY(QString sleepExplanation READ sleepExplanation NOTIFY stateChanged)
    Q_PROPERTY(bool showSchedules READ showSchedules NOTIFY stateChanged)
    Q_PROPERTY(QString scheduleLabel READ scheduleLabel NOTIFY stateChanged)
    Q_PROPERTY(QVariantList schedules READ schedules NOTIFY schedulesChanged)
    Q_PROPERTY(QVariantList history READ history NOTIFY historyChanged)
    Q_PROPERTY(QString historyText READ historyText NOTIFY historyChanged)
    Q_PROPERTY(QString ipText READ ipText NOTIFY stateChanged)
    Q_PROPERTY(QString macText READ macText NOTIFY stateChanged)
    Q_PROPERTY(QString portText READ portText NOTIFY stateChanged)
    Q_PROPERTY(QString networkText READ networkText NOTIFY stateChanged)
    Q_PROPERTY(bool commandEnabled READ commandEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool relayEnabled READ relayEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool wolAvailable READ wolAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY stateChanged)
    Q_PROPERTY(double updateProgress READ updateProgress NOTIFY stateChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY stateChanged)
    // --- Wake-on-LAN tools: whether a magic packet wakes this PC, as a pill
    Q_PROPERTY(QString wolArmedText READ wolArmedText NOTIFY stateChanged)
    Q_PROPERTY(QString wolArmedColour READ wolArmedColour NOTIFY stateChanged)

public:
    // Changes the state just read; the screen tool and tests script what the agent cannot reach
    // by itself here (schedules from a server, a wireless link, ...).
    using StateOverride = std::function<void(UiState&)>;

    AgentViewModel(RemoteAgent& agent, SystemChannel& channel, QObject* parent = nullptr);

    RemoteAgent& agent() { return m_agent; }
    const UiState& state() const { return m_state; }
    void setStateOverride(StateOverride change);
    // Reads the agent again and tells the screens.
    void refresh();

    bool trayAvailable() const { return m_trayAvailable; }
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    QString langCode() const { return m_langCode; }
    int langRevision() const { return m_langRevision; }

    QString screen() const;
    QString codePromptCode() const { return m_state.codePromptCode; }
    int codeRemainingSeconds() const { return m_state.codeRemainingSeconds; }
    QString consentRequester() const { return m_state.consentRequester; }
    int consentRemainingSeconds() const { return m_state.consentRemainingSeconds; }
    bool bannerMinimized() const { return m_state.bannerMinimized; }
    bool endRequested() const { return m_state.endRequested; }
    QString bannerText() const;
    bool bannerNoticeShown() const;

    QString deviceIdText() const;
    QString versionText() const;
    QString versionPlain() const;
    bool online() const { return m_state.status == u"online"; }
    QString lastError() const { return m_state.lastError.value_or(QString()); }
    QString notice() const { return m_state.notice.value_or(QString()); }
    bool consentRequired() const { return m_state.config && m_state.config->consentRequired; }
    bool codeRequired() const { return m_state.config && m_state.config->codeRequired; }
    bool internetOnline() const { return m_state.internetOnline; }
    // A row only for a permission known to be missing; sleep unless known to be off.
    bool showAccessibilityRow() const { return m_state.accessibilityTrusted == false; }
    bool showScreenRecordingRow() const { return m_state.screenRecordingGranted == false; }
    bool showSleepRow() const { return m_state.sleepDisabled != true; }
    // The permission rows' titles in this OS's words.
    QString accessibilityTitle() const;
    QString screenRecordingTitle() const;
    // Why the sleep row is shown: what can still sleep, when known.
    QString sleepExplanation() const;
    bool showSchedules() const;
    QString scheduleLabel() const;
    QVariantList schedules() const { return m_schedules; }
    QVariantList history() const { return m_history; }
    QString historyText() const { return m_historyText; }
    QString ipText() const;
    QString macText() const;
    QString portText() const;
    QString networkText() const;
    bool commandEnabled() const { return m_state.config && m_state.config->commandEnabled; }
    bool relayEnabled() const { return m_state.config && m_state.config->relayEnabled; }
    bool wolAvailable() const { return m_state.linkType != u"wireless"; }
    QString availableVersion() const { return m_state.availableVersion.value_or(QString()); }
    // -1 while unknown.
    double updateProgress() const;
    QString updateStatus() const { return m_state.updateStatus.value_or(QString()); }
    QString wolArmedText() const;
    QString wolArmedColour() const;

    // --- operations
    Q_INVOKABLE QString tr(const QString& text, const QVariantList& args = {}) const;
    Q_INVOKABLE void respondConsent(bool allow);
    Q_INVOKABLE void toggleBannerMinimized();
    Q_INVOKABLE void requestEndRemoteSession();
    Q_INVOKABLE void cancelEndRemoteSession();
    Q_INVOKABLE void endRemoteSession();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void closeSettings();
    Q_INVOKABLE void clearHistory();
    // Restarts the agent without waiting; its own history entries tell how it went.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void refreshLinkStatus();
    // Each returns the failure text, or "" when the setting was saved.
    Q_INVOKABLE QString setConsentRequired(bool on);
    Q_INVOKABLE QString setCodeRequired(bool on);
    Q_INVOKABLE void copyText(const QString& text);
    // A short message for the snack bar of the screen that is shown.
    Q_INVOKABLE void showMessage(const QString& text) { emit message(text); }
    // What the tray icon and its menu report, each a host->logic event through the system channel.
    enum TrayEvent { TrayOpenWindow, TrayOpenSettings, TrayMenuOpened, TrayInstallUpdate };
    Q_ENUM(TrayEvent)
    Q_INVOKABLE void sendTrayEvent(TrayEvent event);
    // The install-code filter: {"text", "selectionBase", "selectionExtent"}.
    Q_INVOKABLE QVariantMap uppercaseAlnum(const QString& text, int selectionBase, int selectionExtent) const;

signals:
    void stateChanged();
    void historyChanged();
    void schedulesChanged();
    void languageChanged();
    void message(const QString& text);

private:
    void onLanguage();

    RemoteAgent& m_agent;
    SystemChannel& m_channel;
    StateOverride m_override;
    UiState m_state;
    QVariantList m_history;
    QString m_historyText;
    QVariantList m_schedules;
    QString m_langCode;
    int m_langRevision = 0;
    bool m_trayAvailable = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace lumivo::ui

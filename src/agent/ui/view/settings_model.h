#pragma once
// The settings page's state and flows: the watched programs with their pills, adding one from a
// file dialog's answer, removing one, the automatic-start switch, the language, and the server
// mode form (its unsaved edits live as long as the page). One per page shown; a result that
// arrives after the page has gone changes nothing on screen.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumivo::ui {

class AgentViewModel;

class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumivo::ui::AgentViewModel* agent READ agent WRITE setAgent NOTIFY agentChanged)
    // Per program: {"name", "path", "autoStart", "pillText", "pillColour"}.
    Q_PROPERTY(QVariantList watched READ watched NOTIFY watchedChanged)
    // Per language in selector order: {"code", "label"}.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QString selectedMode READ selectedMode WRITE setSelectedMode NOTIFY formChanged)
    Q_PROPERTY(QString internalUrl READ internalUrl WRITE setInternalUrl NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)

public:
    explicit SettingsModel(QObject* parent = nullptr);

    AgentViewModel* agent() const { return m_agent; }
    void setAgent(AgentViewModel* agent);
    QVariantList watched() const { return m_watched; }
    QVariantList languages() const;
    QString selectedMode() const { return m_selectedMode; }
    void setSelectedMode(const QString& mode);
    QString internalUrl() const { return m_internalUrl; }
    void setInternalUrl(const QString& url);
    bool saving() const { return m_saving; }
    QString statusLine() const { return m_statusLine; }

    // The file dialog's answer (a file URL; empty when cancelled): registers that program.
    Q_INVOKABLE void addProgram(const QUrl& file);
    // `answer` is the removal dialog's: "keep" or "stop".
    Q_INVOKABLE void removeProgram(const QString& name, const QString& answer);
    Q_INVOKABLE void setAutoStart(const QString& name, bool on);
    // The language with that code; the one already active changes nothing.
    Q_INVOKABLE void chooseLanguage(const QString& code);
    Q_INVOKABLE void saveRemoteSettings();

    void finishSaving();

signals:
    void agentChanged();
    void watchedChanged();
    void formChanged();
    void statusChanged();
    // A short message for the snack bar.
    void message(const QString& text);

private:
    void onState();

    QPointer<AgentViewModel> m_agent;
    QVariantList m_watched;
    QString m_selectedMode = QStringLiteral("external");
    QString m_internalUrl;
    QString m_statusLine;
    bool m_saving = false;
};

} // namespace lumivo::ui

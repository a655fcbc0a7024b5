#pragma once
// The home console's own state and flows: the two pairing fields following the configuration
// until the user types, one pairing at a time, and the three permission flows with their short
// messages. One per console shown; a result that arrives after the console has gone changes
// nothing on screen (the history entries are still written).
#include "ui/rules/field_sync.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumivo::ui {

class AgentViewModel;

class ConsoleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumivo::ui::AgentViewModel* agent READ agent WRITE setAgent NOTIFY agentChanged)
    Q_PROPERTY(bool pairing READ pairing NOTIFY pairingChanged)

public:
    explicit ConsoleModel(QObject* parent = nullptr);

    AgentViewModel* agent() const { return m_agent; }
    void setAgent(AgentViewModel* agent);
    bool pairing() const { return m_pairing; }

    // The texts the two fields must now show: {"code": text} and/or {"name": text}; a missing key
    // leaves that field alone.
    Q_INVOKABLE QVariantMap syncFields(const QString& codeText, const QString& nameText);
    // Pairs with the two texts as they are; a second call while one runs does nothing.
    Q_INVOKABLE void pair(const QString& installCode, const QString& deviceName);
    Q_INVOKABLE void requestAccessibility();
    Q_INVOKABLE void requestScreenRecording();
    Q_INVOKABLE void disableSleep();
    // Installs the update the agent offers, from the title bar's update button.
    Q_INVOKABLE void installUpdate();

    // Ends a pairing started here and shows its outcome.
    void finishPairing(const QString& text);

signals:
    void agentChanged();
    void pairingChanged();
    // A short message for the snack bar.
    void message(const QString& text);
    // The update flow is done with its progress dialog.
    void updateDialogClosed();

private:
    QPointer<AgentViewModel> m_agent;
    FieldSync m_codeSync{true};
    FieldSync m_nameSync{false};
    bool m_pairing = false;
};

} // namespace lumivo::ui

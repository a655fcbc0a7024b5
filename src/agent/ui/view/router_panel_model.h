#pragma once
// The router panel of the Wake-on-LAN tools: the cached diagnosis at once, a refresh with one
// automatic retry, and the magic-packet listening test with its 2-second status poll. One per
// open dialog; when it goes, the poll stops and a running test is told to stop, and answers that
// arrive later change nothing.
#include "base/json.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace lumivo::ui {

class AgentViewModel;

class RouterPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumivo::ui::AgentViewModel* agent READ agent WRITE setAgent NOTIFY agentChanged)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY infoChanged)
    // {"verdictLine", "verdictColour", "advice", "vendor", "vendorText", "adminUrl",
    //  "rows": [{"label", "value"}], "checkedAt", "iptimeGuide"}
    Q_PROPERTY(QVariantMap info READ info NOTIFY infoChanged)
    Q_PROPERTY(QString iptimeGuide READ iptimeGuide CONSTANT)
    Q_PROPERTY(bool probeBusy READ probeBusy NOTIFY probeChanged)
    Q_PROPERTY(bool probeListening READ probeListening NOTIFY probeChanged)
    // {"status", "colour", "advice", "received", "targetMac", "from"}
    Q_PROPERTY(QVariantMap probe READ probe NOTIFY probeChanged)

public:
    // The listening test's operation: a request in, the state record out.
    using ProbeCall = std::function<QCoro::Task<Json>(Json)>;
    // Tests put their own listening test in place (an empty function restores the agent's).
    static void setProbeForTests(ProbeCall call);

    explicit RouterPanelModel(QObject* parent = nullptr);
    ~RouterPanelModel() override;

    AgentViewModel* agent() const { return m_agent; }
    // Takes the cached record, or starts a refresh when there is none.
    void setAgent(AgentViewModel* agent);
    bool hasInfo() const { return m_record.has_value(); }
    bool loading() const { return m_loading; }
    QVariantMap info() const { return m_info; }
    QString iptimeGuide() const;
    bool probeBusy() const { return m_probeBusy; }
    bool probeListening() const;
    QVariantMap probe() const { return m_probe; }

    // A new diagnosis unless one runs; the record is kept when it fails.
    Q_INVOKABLE void refresh();
    // Starts the listening test, or stops the one that is listening.
    Q_INVOKABLE void toggleProbe();
    Q_INVOKABLE void openAdminUrl();

    // --- the flows' landing points
    void finishRefresh(const std::optional<Json>& record);
    void setRetried() { m_retried = true; }
    void probeStarted(const Json& record, bool started);
    void probeAnswered(const Json& record);

signals:
    void agentChanged();
    void infoChanged();
    void probeChanged();

private:
    void updateInfo();
    void updateProbe();
    void pollProbe();
    ProbeCall probeCall() const;

    QPointer<AgentViewModel> m_agent;
    std::optional<Json> m_record;
    QVariantMap m_info;
    bool m_loading = false;
    bool m_retried = false;
    std::optional<Json> m_probeRecord;
    QVariantMap m_probe;
    QTimer m_probeTimer;
    bool m_probeBusy = false;
};

} // namespace lumivo::ui

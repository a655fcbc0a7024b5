/*
 * Drives the router diagnosis panel and the Wake-on-LAN listening test through coroutines that
 * land back on the model via QPointer. refresh spawns runRefresh, which asks the shared
 * RouterInfoCache, retries once after a delay when the first record calls for it, and hands the
 * record to finishRefresh. updateInfo then turns m_record and the device MAC into the info map and
 * rebuilds the probe view. toggleProbe starts a 120-second test or stops a listening one. While it
 * listens, a timer polls status until probePollEnds ends it. Every probe request goes through
 * probeCall, which tests can replace.
 */
#include "ui/view/router_panel_model.h"

#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/delays.h"
#include "base/errors.h"
#include "commands/dispatcher.h"
#include "network/network_tools.h"
#include "network/router_info_cache.h"
#include "platform/platform.h"
#include "ui/rules/wol_rules.h"
#include "ui/view/agent_view_model.h"

namespace lumivo::ui {

namespace {

// A function-local static shared by every panel. While it holds a function, probeCall returns that
// instead of the agent's operation.
RouterPanelModel::ProbeCall& probeOverride()
{
    static RouterPanelModel::ProbeCall call;
    return call;
}

QCoro::Task<> runRefresh(QPointer<RouterPanelModel> panel, RemoteAgent& agent)
{
    std::optional<Json> result;
    try {
        RouterInfoCache& cache = RouterInfoCache::instance();
        const RouterSettings settings = routerSettings(agent.config());
        const RouterInfo first = co_await cache.refreshRouterInfo(settings);
        Json record = first.toJson();
        // A retry is attempted only while the panel exists, and setRetried marks it (refresh
        // resets the mark). If the panel closes during the sleep, the flow ends without the second
        // request.
        if (panel && routerRefreshNeedsRetry(record, false)) {
            panel->setRetried();
            co_await sleepFor(delays::routerPanelRetry);
            if (!panel)
                co_return;
            const RouterInfo second = co_await cache.refreshRouterInfo(settings);
            record = second.toJson();
        }
        // result stays empty when any step throws, so finishRefresh keeps the old record but still
        // clears loading.
        result = record;
    } catch (const std::exception&) {
        // The record shown stays.
    }
    if (panel)
        panel->finishRefresh(result);
}

QCoro::Task<> runProbeStart(QPointer<RouterPanelModel> panel, RouterPanelModel::ProbeCall call)
{
    Json record;
    bool started = false;
    try {
        Json request = {{"action", "start"}, {"seconds", 120}};
        record = co_await call(std::move(request));
        started = true;
    } catch (const std::exception& error) {
        // On failure the record is a probeFailure built from the error text, so the panel still
        // has something to show.
        record = probeFailure(errorText(error));
    }
    if (panel) {
        panel->probeStarted(record, started);
        co_return;
    }
    // The dialog closed while the test was starting: its stop came too early, so stop it now.
    if (started) {
        try {
            Json stop = {{"action", "stop"}};
            co_await call(std::move(stop));
        } catch (const std::exception&) {
        }
    }
}

// Serves both the status polls and the user's stop. Only an answer reaches the panel.
QCoro::Task<> runProbeCall(QPointer<RouterPanelModel> panel, RouterPanelModel::ProbeCall call, Json request)
{
    try {
        const Json record = co_await call(std::move(request));
        if (panel)
            panel->probeAnswered(record);
    } catch (const std::exception&) {
        // A failed status or stop keeps the last record.
    }
}

// The disposal's stop: nobody waits for it and its failure is of no interest.
QCoro::Task<> stopQuietly(RouterPanelModel::ProbeCall call)
{
    try {
        Json stop = {{"action", "stop"}};
        co_await call(std::move(stop));
    } catch (const std::exception&) {
    }
}

} // namespace

void RouterPanelModel::setProbeForTests(ProbeCall call)
{
    // Affects every panel, existing or later, until an empty function is set.
    probeOverride() = std::move(call);
}

RouterPanelModel::RouterPanelModel(QObject* parent) : QObject(parent)
{
    m_probeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_probeTimer, &QTimer::timeout, this, &RouterPanelModel::pollProbe);
    // Builds the probe map from an empty record at once, so the page has status values before any
    // test.
    updateProbe();
}

RouterPanelModel::~RouterPanelModel()
{
    // The timer stops first, so no further poll is spawned. The stop cannot be awaited here, so it
    // runs on the agent's background tasks. It is sent whenever an agent is set, listening or not.
    m_probeTimer.stop();
    if (m_agent)
        m_agent->agent().background().spawn(stopQuietly(probeCall()));
}

// The lambda captures the RemoteAgent pointer as it is now, not m_agent. Without an agent the call
// throws StateError inside the caller's try, and the flows' catch blocks absorb it.
RouterPanelModel::ProbeCall RouterPanelModel::probeCall() const
{
    if (probeOverride())
        return probeOverride();
    RemoteAgent* agent = m_agent ? &m_agent->agent() : nullptr;
    return [agent](Json request) -> QCoro::Task<Json> {
        if (!agent)
            throw StateError(QStringLiteral("no agent"));
        return agent->dispatcher().networkTools().wolProbe(std::move(request));
    };
}

void RouterPanelModel::setAgent(AgentViewModel* agent)
{
    if (m_agent == agent)
        return;
    // Drops every connection from the old agent to this panel before switching.
    if (m_agent)
        disconnect(m_agent, nullptr, this, nullptr);
    m_agent = agent;
    emit agentChanged();
    if (!m_agent)
        return;
    // The device's MAC and the language feed the rows.
    connect(m_agent, &AgentViewModel::stateChanged, this, &RouterPanelModel::updateInfo);
    connect(m_agent, &AgentViewModel::languageChanged, this, &RouterPanelModel::updateInfo);
    if (const std::optional<RouterInfo> cached = RouterInfoCache::instance().cachedRouterInfo())
        m_record = cached->toJson();
    // Runs before the record check, so a cached record is shown even though no refresh follows.
    updateInfo();
    if (!m_record)
        refresh();
}

QString RouterPanelModel::iptimeGuide() const
{
    return iptimeGuideText();
}

bool RouterPanelModel::probeListening() const
{
    // Listening needs the last record to be an object with listening true. No record, a failure
    // record without the key, or false all count as not listening.
    return m_probeRecord && m_probeRecord->is_object() && m_probeRecord->value("listening", false) == true;
}

void RouterPanelModel::refresh()
{
    // One refresh at a time. loading is announced through infoChanged, the same signal as the info
    // map.
    if (m_loading || !m_agent)
        return;
    m_loading = true;
    m_retried = false;
    emit infoChanged();
    RemoteAgent& agent = m_agent->agent();
    agent.background().spawn(runRefresh(this, agent));
}

void RouterPanelModel::finishRefresh(const std::optional<Json>& record)
{
    // An empty result keeps the previous record.
    if (record)
        m_record = record;
    m_loading = false;
    updateInfo();
}

void RouterPanelModel::updateInfo()
{
    QVariantMap info;
    // Without a record or an agent the map is empty. The early return below skips only a non-empty
    // unchanged map, so an empty one is announced every time.
    if (m_record && m_agent) {
        const RouterPanelView view = routerPanelView(*m_record, m_agent->state().currentMac.value_or(QString()));
        QVariantList rows;
        for (const InfoRowView& row : view.rows)
            rows.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
        info = {{QStringLiteral("verdictLine"), view.verdict.line},
                {QStringLiteral("verdictColour"), view.verdict.colour},
                {QStringLiteral("advice"), view.verdict.advice},
                {QStringLiteral("vendor"), view.vendor},
                {QStringLiteral("vendorText"), view.vendorText},
                {QStringLiteral("adminUrl"), view.adminUrl},
                {QStringLiteral("rows"), rows},
                {QStringLiteral("checkedAt"), view.checkedAt},
                {QStringLiteral("iptimeGuide"), view.iptimeGuide}};
    }
    // Unchanged rows are not rebuilt on every notification of the agent.
    if (info == m_info && !info.isEmpty())
        return;
    m_info = std::move(info);
    emit infoChanged();
    // The probe view reads the vendor from the info map, so it is rebuilt after each info change.
    updateProbe();
}

void RouterPanelModel::updateProbe()
{
    const ProbeView view = probeView(m_probeRecord, m_info.value(QStringLiteral("vendor")).toString());
    m_probe = {{QStringLiteral("status"), view.status},       {QStringLiteral("colour"), view.colour},
               {QStringLiteral("advice"), view.advice},       {QStringLiteral("received"), view.received},
               {QStringLiteral("targetMac"), view.targetMac}, {QStringLiteral("from"), view.from}};
    emit probeChanged();
}

void RouterPanelModel::toggleProbe()
{
    // While a start is in flight, presses do nothing.
    if (!m_agent || m_probeBusy)
        return;
    if (probeListening()) {
        // Stopping is not marked busy. Polling ends at once, and the stop's answer replaces the
        // record.
        m_probeTimer.stop();
        m_agent->agent().background().spawn(runProbeCall(this, probeCall(), Json{{"action", "stop"}}));
        return;
    }
    // Cleared again in probeStarted, which both outcomes of runProbeStart reach while the panel
    // exists.
    m_probeBusy = true;
    updateProbe();
    m_agent->agent().background().spawn(runProbeStart(this, probeCall()));
}

void RouterPanelModel::probeStarted(const Json& record, bool started)
{
    m_probeRecord = record;
    // A failed start leaves the timer stopped. On success, polling begins at the wolProbePoll
    // delay scaled by AgentClock.
    m_probeTimer.stop();
    if (started) {
        m_probeTimer.setInterval(AgentClock::instance().scaled(delays::wolProbePoll));
        m_probeTimer.start();
    }
    m_probeBusy = false;
    updateProbe();
}

void RouterPanelModel::pollProbe()
{
    // Without an agent the poll cannot be sent, so polling ends.
    if (!m_agent) {
        m_probeTimer.stop();
        return;
    }
    m_agent->agent().background().spawn(runProbeCall(this, probeCall(), Json{{"action", "status"}}));
}

void RouterPanelModel::probeAnswered(const Json& record)
{
    m_probeRecord = record;
    if (probePollEnds(record))
        m_probeTimer.stop();
    updateProbe();
}

void RouterPanelModel::openAdminUrl()
{
    const QString url = m_info.value(QStringLiteral("adminUrl")).toString();
    // With no admin URL in the info map, nothing opens.
    if (!url.isEmpty())
        platform().openExternalUrl(url);
}

} // namespace lumivo::ui

/*
 * Builds one router report from a fixed sequence of awaited steps: the default gateway, a short
 * traceroute, the public address, the router probe and the gateway's MAC. Each step ends before
 * the next begins, so the total time is the sum of their limits. A missing gateway skips the probe
 * and the MAC lookup, and fills in a fixed evidence line instead. routerSettings turns the agent
 * configuration into the targets these steps read.
 */
#include "network/router_diagnosis.h"

#include "base/clock.h"
#include "base/process.h"
#include "network/router_fetch.h"
#include "network/router_probe.h"
#include "network/router_trace.h"
#include "platform/platform.h"

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// Three hops with one probe each and a 1 s wait end within seconds; a traceroute that hangs is
// ended here.
constexpr auto kTracerouteLimit = 10s;

// Yields the answering hop addresses. A rejected target or a run that does not succeed yields an
// empty list, which natVerdict reads as "unknown" unless the public address is also missing.
QCoro::Task<QStringList> traceHops(QString target)
{
    // A target that reads as an option is not passed to the command.
    if (target.isEmpty() || target.startsWith(QLatin1Char('-')))
        co_return QStringList();
    const QStringList arguments = tracerouteArguments(target);
    const ProcessResult result =
        co_await runProcess(QStringLiteral("traceroute"), arguments, AgentClock::instance().scaled(kTracerouteLimit));
    if (!result.succeeded())
        co_return QStringList();
    co_return parseTraceHops(result.outputText());
}

} // namespace

// Optional members go through lumivo::toJson, so an absent gateway, admin URL or public address is
// passed there as an empty optional.
Json RouterInfo::toJson() const
{
    return Json{{"gateway", lumivo::toJson(gateway)},    {"adminUrl", lumivo::toJson(adminUrl)},
                {"publicIp", lumivo::toJson(publicIp)},  {"verdict", lumivo::toJson(verdict)},
                {"vendor", lumivo::toJson(vendor)},      {"routerTitle", lumivo::toJson(routerTitle)},
                {"evidence", lumivo::toJson(evidence)},  {"checkedAt", lumivo::toJson(checkedAt)},
                {"routerMac", lumivo::toJson(routerMac)}};
}

// Only the traceroute target, the public address URL and the SSDP group come from the
// configuration. Both web ports always keep their defaults. The URL text is not checked here.
RouterSettings routerSettings(const AgentConfig* config)
{
    RouterSettings settings;
    if (!config)
        return settings;
    settings.tracerouteTarget = config->tracerouteTarget;
    settings.publicIpUrl = QUrl(config->publicIpUrl);
    if (const std::optional<SsdpGroup> group = parseSsdpGroup(config->ssdpGroup))
        settings.ssdpGroup = *group;
    return settings;
}

// -n keeps hops as dotted numbers so parseTraceHops can find them. -m 3 stops after three hops, -w
// 1 waits one second, and -q 1 sends one probe per hop. The worst case is about 3 × 1 × 1 = 3 s,
// well under kTracerouteLimit.
QStringList tracerouteArguments(const QString& target)
{
    return {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("3"), QStringLiteral("-w"),
            QStringLiteral("1"),  QStringLiteral("-q"), QStringLiteral("1"), target};
}

// The gateway comes first because the probe and the MAC lookup both need it. The traceroute and
// the public address do not depend on it.
QCoro::Task<RouterInfo> routerDiagnosis(RouterSettings settings)
{
    const std::optional<QString> gateway = co_await platform().defaultGateway();
    const QStringList hops = co_await traceHops(settings.tracerouteTarget);
    const std::optional<QString> publicIp = co_await publicIpv4(settings.publicIpUrl);

    RouterIdentification identification;
    if (gateway) {
        RouterProbeTargets targets{*gateway, settings.ssdpGroup, settings.webPort, settings.altWebPort};
        identification = co_await routerProbe(targets);
    } else {
        // The identity is built with an empty title and vendor "unknown", the same shape
        // routerProbe gives when no page answers.
        identification.identity = RouterIdentity{QString(), QStringLiteral("unknown")};
        identification.evidence = QStringLiteral(
            "기본 게이트웨이를 찾지 못했습니다(route/netstat 응답 없음 — 공유기 없는 구성이거나 명령이 막힘)");
    }

    RouterInfo info;
    // The verdict rests only on the hops and the public address. A missing gateway does not change
    // it.
    info.verdict = natVerdict(hops, publicIp);
    if (gateway) {
        const QString mac = co_await platform().gatewayMac(*gateway);
        info.routerMac = mac;
    }
    info.gateway = gateway;
    // The admin URL names no port, even when the probe found the page on the alternative port.
    if (gateway)
        info.adminUrl = QStringLiteral("http://") + *gateway;
    info.publicIp = publicIp;
    info.vendor = identification.identity.vendor;
    info.routerTitle = identification.identity.title;
    info.evidence = identification.evidence;
    info.checkedAt = isoTimestamp(AgentClock::instance().nowUtcMicros(), Qt::LocalTime);
    co_return info;
}

} // namespace lumivo

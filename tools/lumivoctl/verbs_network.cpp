// Wake-on-LAN and PJLink through the agent.
#include "exit_codes.h"
#include "network_arguments.h"
#include "result_text.h"
#include "session.h"
#include "verbs.h"

#include <QRegularExpression>

namespace lumivoctl {
namespace {

int portOption(Session& session, int fallback)
{
    return session.intOption(QStringLiteral("port"), fallback, 1, 65535);
}

} // namespace

QCoro::Task<> runWolRelay(Session& session)
{
    const std::optional<QString> mac = normalMac(session.args().operands[0]);
    if (!mac)
        usageError(QStringLiteral("'%1' is not a MAC address (00:11:22:33:44:55)").arg(session.args().operands[0]));
    Json payload = {{"mac", toJson(*mac)}};
    if (const auto broadcast = session.args().value(QStringLiteral("broadcast"))) {
        if (!isIpv4Address(*broadcast))
            usageError(QStringLiteral("--broadcast: '%1' is not an IPv4 address").arg(*broadcast));
        payload["broadcast"] = toJson(*broadcast);
    }
    if (session.args().value(QStringLiteral("port")))
        payload["port"] = portOption(session, 9);
    if (const auto verify = session.args().value(QStringLiteral("verify"))) {
        if (!isIpv4Address(*verify))
            usageError(QStringLiteral("--verify: '%1' is not an IPv4 address").arg(*verify));
        payload["verifyHost"] = toJson(*verify);
    }
    const Json result = co_await session.agent().command(QStringLiteral("wol_relay"), payload);
    session.out().result(result);
    printMembers(session.out(), result);
    failOnResultError(result);
}

QCoro::Task<> runWolProbe(Session& session)
{
    const QString action = session.args().operands[0];
    if (action != u"start" && action != u"status" && action != u"stop")
        usageError(QStringLiteral("wol probe takes start, status or stop, not '%1'").arg(action));
    Json payload = {{"action", toJson(action)}};
    if (session.args().value(QStringLiteral("seconds")))
        payload["seconds"] = session.intOption(QStringLiteral("seconds"), 0, 1, 86400);
    const Json result = co_await session.agent().command(QStringLiteral("wol_probe"), payload);
    session.out().result(result);
    printMembers(session.out(), result);
    failOnResultError(result);
}

QCoro::Task<> runPjlinkPower(Session& session)
{
    const QStringList& operands = session.args().operands;
    const QString host = operands[0].trimmed();
    if (host.isEmpty() || host.contains(QRegularExpression(QStringLiteral("[\\s/]"))))
        usageError(QStringLiteral("'%1' is not a projector address").arg(operands[0]));
    if (operands[1] != u"power" || (operands[2] != u"on" && operands[2] != u"off" && operands[2] != u"status"))
        usageError(QStringLiteral("expected: pjlink HOST power on|off|status"));
    Json payload = {{"host", toJson(host)}};
    if (session.args().value(QStringLiteral("port")))
        payload["port"] = portOption(session, 4352);
    if (operands[2] == u"status")
        payload["query"] = true;
    else
        payload["power"] = toJson(operands[2]);
    const Json result = co_await session.agent().command(QStringLiteral("pjlink"), payload);
    session.out().result(result);
    printMembers(session.out(), result);
    failOnResultError(result);
}

QCoro::Task<> runPjlinkScan(Session& session)
{
    Json payload = Json::object();
    if (!session.args().operands.isEmpty()) {
        const QString cidr = session.args().operands[0].trimmed();
        if (!isIpv4Cidr(cidr))
            usageError(QStringLiteral("'%1' is not an IPv4 network (192.168.0.0/24)").arg(session.args().operands[0]));
        payload["cidr"] = toJson(cidr);
    }
    const Json result = co_await session.agent().command(QStringLiteral("pjlink_scan"), payload);
    session.out().result(result);
    failOnResultError(result);
    session.out().line(QStringLiteral("subnet: ") + textOf(result, "subnet"));
    for (const Json& projector : result.value("projectors", Json::array()))
        session.out().line(QStringLiteral("  ") + QString::fromStdString(projector.dump()));
}

} // namespace lumivoctl

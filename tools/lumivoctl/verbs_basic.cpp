// ping, health, screenshot, watch restart, update, power and the raw command.
#include "exit_codes.h"
#include "result_text.h"
#include "session.h"
#include "verbs.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace lumivoctl {
namespace {

// "key: value" lines for people, in the order given.
void printFields(const Output& out, const Json& object,
                 std::initializer_list<std::pair<const char*, const char*>> fields)
{
    // Each label gets a colon and is left-aligned in 18 characters by the negative field width. So
    // "host" becomes "host:" plus 13 spaces, then one more space and the value passed through
    // textOf and orDash.
    for (const auto& [label, key] : fields)
        out.line(QStringLiteral("%1 %2").arg(QString::fromLatin1(label) + u':', -18).arg(orDash(textOf(object, key))));
}

} // namespace

// Sends one GET /ping. The whole answer goes to result(), and ten labelled fields go out as lines
// in the listed order.
QCoro::Task<> runPing(Session& session)
{
    const Json ping = co_await session.agent().getJson(QStringLiteral("/ping"));
    session.out().result(ping);
    printFields(session.out(), ping,
                {{"host", "host"},
                 {"device", "deviceId"},
                 {"venue", "venueName"},
                 {"paired", "paired"},
                 {"mode", "mode"},
                 {"version", "agentVersion"},
                 {"platform", "platform"},
                 {"address", "localIp"},
                 {"mac", "mac"},
                 {"port", "port"}});
}

// Mixes camelCase and snake_case keys because each key is looked up exactly as the agent names it.
// Fields missing from the report still get their line, filled through orDash.
QCoro::Task<> runHealth(Session& session)
{
    const Json health = co_await session.agent().getJson(QStringLiteral("/health"));
    const Output& out = session.out();
    out.result(health);
    printFields(out, health,
                {{"host", "host"},
                 {"version", "agentVersion"},
                 {"device", "deviceId"},
                 {"venue", "venueName"},
                 {"mode", "mode"},
                 {"internet", "internetOnline"},
                 {"server mode", "remoteMode"},
                 {"server", "activeServerUrl"},
                 {"address", "local_ip"},
                 {"mac", "mac"},
                 {"link", "link_type"},
                 {"wake-on-LAN armed", "wol_armed"},
                 {"uptime (s)", "agent_uptime_sec"}});
    // A missing router part defaults to null, which is not an object, so the router line is left
    // out. Update and watchdog default to empty containers instead, so their lines always appear.
    const Json router = health.value("router", Json());
    if (router.is_object())
        out.line(QStringLiteral("%1 %2 (%3), verdict %4")
                     .arg(QStringLiteral("router:"), -18)
                     .arg(orDash(textOf(router, "gateway")), orDash(textOf(router, "vendor")),
                          orDash(textOf(router, "verdict"))));
    const Json update = health.value("update", Json::object());
    out.line(QStringLiteral("%1 %2").arg(QStringLiteral("updating:"), -18).arg(orDash(textOf(update, "updating"))));
    // The two defaults chain: without watchdog there is an empty object, whose missing watched
    // gives an empty array, so the count below reads 0.
    const Json watched = health.value("watchdog", Json::object()).value("watched", Json::array());
    out.line(QStringLiteral("watched programs: %1").arg(watched.is_array() ? watched.size() : 0));
    if (watched.is_array())
        for (const Json& entry : watched)
            out.line(QStringLiteral("  ") + QString::fromStdString(entry.dump()));
}

// Checks -o, --display (1 to 64, default 1) and --scale (0.05 to 1, default 0.7) before anything
// is sent. It then saves the JPEG body and reports the answer's headers.
QCoro::Task<> runScreenshot(Session& session)
{
    const auto path = session.args().value(QStringLiteral("output"));
    if (!path || path->isEmpty())
        usageError(QStringLiteral("screenshot needs -o FILE"));
    const int display = session.intOption(QStringLiteral("display"), 1, 1, 64);
    const double scale = session.numberOption(QStringLiteral("scale"), 0.7, 0.05, 1.0);
    // The file is opened before the request, so an unwritable path fails before the site is asked.
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target only on commit(). So a failed
    // request or write leaves any earlier file at that path unchanged.
    if (!file.open(QIODevice::WriteOnly))
        throw CliError(kLocalFile, QStringLiteral("cannot write %1: %2").arg(*path, file.errorString()));

    // Both values are sent as query text; QString::number turns the default scale 0.7 into "0.7".
    const QList<QPair<QString, QString>> query = {{QStringLiteral("display"), QString::number(display)},
                                                  {QStringLiteral("scale"), QString::number(scale)}};
    const HttpAnswer answer = co_await session.agent().getRaw(QStringLiteral("/screenshot"), query);
    if (file.write(answer.body) != answer.body.size() || !file.commit())
        throw CliError(kLocalFile, QStringLiteral("cannot write %1: %2").arg(*path, file.errorString()));

    // An absent X-Screen-Locked becomes null in the result, "1" becomes true and any other value
    // false. The line below mentions the lock only for "1".
    const QByteArray locked = answer.header("X-Screen-Locked");
    const Json result = {{"file", path->toStdString()},
                         {"bytes", answer.body.size()},
                         {"contentType", answer.header("Content-Type").toStdString()},
                         {"display", answer.header("X-Display").toInt()},
                         {"displayCount", answer.header("X-Display-Count").toInt()},
                         {"screenLocked", locked.isEmpty() ? Json() : Json(locked == "1")},
                         {"cursor", answer.header("X-Cursor").toStdString()}};
    session.out().result(result);
    // Display numbers are taken here as header text, so missing headers leave those places empty.
    // The JSON result holds them as integers instead, where toInt of a missing header gives 0.
    session.out().line(QStringLiteral("%1: %2 bytes (%3), display %4 of %5%6")
                           .arg(*path)
                           .arg(answer.body.size())
                           .arg(QString::fromUtf8(answer.header("Content-Type")))
                           .arg(QString::fromUtf8(answer.header("X-Display")))
                           .arg(QString::fromUtf8(answer.header("X-Display-Count")))
                           .arg(locked == "1" ? QStringLiteral(", screen locked") : QString()));
}

QCoro::Task<> runWatchRestart(Session& session)
{
    // operands[0] relies on the table giving this verb exactly one operand. A name made only of
    // spaces is refused before any request.
    const QString name = session.args().operands[0].trimmed();
    if (name.isEmpty())
        usageError(QStringLiteral("watch restart needs a program name"));
    // Named first: GCC 12 cannot take a braced list inside a co_await expression.
    const Json body = {{"name", toJson(name)}};
    const Json result = co_await session.agent().postForResult(QStringLiteral("/watch/restart"), body);
    session.out().result(result);
    session.out().line(
        QStringLiteral("restarted %1 (stopped processes: %2)").arg(name, orDash(textOf(result, "killed"))));
}

QCoro::Task<> runUpdate(Session& session)
{
    const QString url = session.args().operands[0].trimmed();
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != u"https" && parsed.scheme() != u"http") || parsed.host().isEmpty())
        usageError(QStringLiteral("'%1' is not an http(s) URL").arg(url));
    // --version is optional and is sent, trimmed, only when given.
    Json body = {{"url", toJson(url)}};
    if (const auto version = session.args().value(QStringLiteral("version")))
        body["version"] = toJson(version->trimmed());
    const Json result = co_await session.agent().postForResult(QStringLiteral("/update"), body);
    session.out().result(result);
    // result() gets the answer before failOnResultError looks at it.
    failOnResultError(result);
    // An updating value of true means an installation was already running. Otherwise the line
    // names the version the agent reports.
    if (result.value("updating", false) == true)
        session.out().line(QStringLiteral("an update is already being installed"));
    else
        session.out().line(QStringLiteral("installing update %1").arg(orDash(textOf(result, "version"))));
}

QCoro::Task<> runPower(Session& session)
{
    // Shutdown and reboot share this handler, and the second verb word picks the type.
    const bool shutdown = session.args().verb->words[1] == u"shutdown";
    // delay is set only when --delay is given. Even --delay 0 yields a delay of 0 and so takes the
    // command route below; without --delay the dedicated route is used.
    const std::optional<int> delay = session.args().value(QStringLiteral("delay"))
                                         ? std::optional<int>(session.intOption(QStringLiteral("delay"), 0, 0, 86400))
                                         : std::nullopt;
    // The client is built before the question so that the prompt can name its address.
    AgentClient& agent = session.agent();
    if (!session.args().flag(QStringLiteral("yes"))) {
        // The prompt goes to stderr and is flushed before reading, which keeps stdout for the
        // verb's output.
        std::fprintf(stderr, "%s %s now%s? [y/N] ", shutdown ? "Shut down" : "Restart",
                     agent.address().text().toUtf8().constData(),
                     delay ? QStringLiteral(" (after %1 s)").arg(*delay).toUtf8().constData() : "");
        std::fflush(stderr);
        QTextStream input(stdin);
        // Case and surrounding spaces are ignored, so "Y" or " yes " confirm. An empty line, end
        // of input or anything else refuses with kNotConfirmed before any request is sent.
        const QString answer = input.readLine().trimmed().toLower();
        if (answer != u"y" && answer != u"yes")
            throw CliError(kNotConfirmed, QStringLiteral("not confirmed; nothing was sent (--yes skips the question)"));
    }
    const QString type = shutdown ? QStringLiteral("shutdown") : QStringLiteral("reboot");
    // The dedicated route takes no delay; a delayed shutdown goes as a command with "delaySec".
    Json result;
    if (delay) {
        const Json payload = {{"delaySec", *delay}};
        result = co_await agent.command(type, payload);
    } else {
        // This becomes the route /shutdown or /reboot, with an empty JSON object as its body.
        result = co_await agent.postForResult(u'/' + type, Json::object());
    }
    session.out().result(result);
    // The delay shown is the delaySec in the agent's answer, not the one that was asked for.
    session.out().line(QStringLiteral("%1 in %2 s")
                           .arg(shutdown ? QStringLiteral("shutting down") : QStringLiteral("restarting"),
                                orDash(textOf(result, "delaySec"))));
}

QCoro::Task<> runCommand(Session& session)
{
    // The type is passed on exactly as typed, with no trimming or checks.
    const QString type = session.args().operands[0];
    Json payload = Json::object();
    if (session.args().operands.size() > 1) {
        // The optional second operand must parse as a JSON object: '[1]' or '2' parse but are
        // refused as usage errors. Without that operand the payload stays {}.
        payload = readJson(session.args().operands[1].toUtf8());
        if (!payload.is_object())
            usageError(QStringLiteral("the payload must be a JSON object, e.g. '{\"display\": 2}'"));
    }
    const Json result = co_await session.agent().command(type, payload);
    session.out().result(result);
    printMembers(session.out(), result);
}

} // namespace lumivoctl

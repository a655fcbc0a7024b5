/*
 * Turns the host names in the STUN and TURN URLs of an ICE configuration into addresses before the
 * engine sees them. hostSpan finds where a URL's host sits, and iceUrlHost and withIceUrlHost both
 * go through that one span, so reading and replacing agree on brackets and ports.
 * withIceServerAddresses collects each distinct name once and starts a time-limited lookup for
 * every name through the given HostLookup. It records each outcome in a Found keyed by name, then
 * rebuilds the server list through numericUrl, which rewrites, keeps or drops each URL.
 * systemHostLookup adapts Qt's callback-based resolver to that coroutine interface.
 */
#include "webrtc/ice_server_addresses.h"

#include "base/logging.h"
#include "base/shared_answer.h"

#include <QHash>
#include <QHostInfo>
#include <QStringList>
#include <memory>
#include <vector>

namespace lumivo::webrtc {

namespace {

// Where the host sits in a URL, brackets of an IPv6 address included; length 0 when it has none.
struct HostSpan {
    qsizetype start = 0;
    // Number of characters in the host; 0 means no host, which covers an unknown scheme, an empty
    // host and a bracket that is never closed.
    qsizetype length = 0;
    bool bracketed = false;
};

HostSpan hostSpan(const QString& url)
{
    static const QStringList schemes = {QStringLiteral("stun"), QStringLiteral("stuns"), QStringLiteral("turn"),
                                        QStringLiteral("turns")};
    const qsizetype colon = url.indexOf(u':');
    // The scheme ends at the first colon and is matched case-insensitively, so "TURN:" counts; a
    // leading colon or any other scheme gives no host.
    if (colon <= 0 || !schemes.contains(url.left(colon).toLower()))
        return {};
    qsizetype start = colon + 1;
    while (start < url.size() && url[start] == u'/')
        ++start;
    qsizetype end = url.indexOf(u'?', start);
    if (end < 0)
        end = url.size();
    if (start < end && url[start] == u'[') {
        const qsizetype close = url.indexOf(u']', start);
        // For "turn:[::1]:3478" start is 5 and close is 9, giving a length of 5 over "[::1]"; a
        // bracket closed only after the query gives no host.
        return close < 0 || close > end ? HostSpan{} : HostSpan{start, close + 1 - start, true};
    }
    // A bare IPv6 address holds several colons, a name or an IPv4 address at most the port's.
    const QStringView hostAndPort = QStringView(url).mid(start, end - start);
    // For "stun:relay.lan:3478" the single colon cuts the host to its first 9 characters;
    // "stun:fe80::1" has two colons and is taken whole.
    const qsizetype portColon = hostAndPort.count(u':') == 1 ? hostAndPort.indexOf(u':') : -1;
    return {start, portColon < 0 ? end - start : portColon, false};
}

// libnice reaches an IPv4 server from any interface with an IPv4 address; IPv6 only when the
// name has nothing else.
std::optional<QHostAddress> preferredAddress(const QList<QHostAddress>& addresses)
{
    // The first IPv4 address wins even when IPv6 addresses come before it in the resolver's list.
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    // An empty list gives none, which callers read as a name that does not resolve.
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses.front();
}

// What a lookup gave: an address, or why the URL is left out.
struct Found {
    std::optional<QHostAddress> address;
    // The reason written to the log by numericUrl; it only matters when address is empty.
    QString failure;
};

// The URL as the engine gets it, or none when it is left out (logged here).
std::optional<QString> numericUrl(const QString& url, const QHash<QString, Found>& found)
{
    const QString host = iceUrlHost(url);
    const auto entry = found.constFind(host);
    // Only looked-up names are in the table, so URLs without a host or with a literal address pass
    // unchanged.
    if (entry == found.cend())
        return url;
    if (entry->address)
        return withIceUrlHost(url, *entry->address);
    qCWarning(lcWebrtc).noquote() << "ICE server" << url << "left out:" << entry->failure;
    return std::nullopt;
}

} // namespace

HostLookup systemHostLookup()
{
    // Each call gets its own completion signal and result cell, shared with the resolver's
    // callback so both stay alive until each side is done.
    return [](QString host) -> QCoro::Task<std::optional<QHostAddress>> {
        auto answer = std::make_shared<SharedAnswer>();
        auto found = std::make_shared<std::optional<QHostAddress>>();
        // The answer object serves as the lookup's context; the callback stores the preferred
        // address before completing the answer that the coroutine awaits.
        QHostInfo::lookupHost(host, answer.get(), [answer, found](const QHostInfo& info) {
            *found = preferredAddress(info.addresses());
            answer->complete(true);
        });
        co_await SharedAnswer::wait(answer);
        const std::optional<QHostAddress> address = *found;
        co_return address;
    };
}

QString iceUrlHost(const QString& url)
{
    const HostSpan span = hostSpan(url);
    // A bracketed span loses its first and last character, so "[::1]" gives "::1".
    if (span.bracketed)
        return url.mid(span.start + 1, span.length - 2);
    return url.mid(span.start, span.length);
}

QString withIceUrlHost(const QString& url, const QHostAddress& address)
{
    const HostSpan span = hostSpan(url);
    if (span.length == 0)
        return url;
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QString(url).replace(span.start, span.length, host);
}

QCoro::Task<Json> withIceServerAddresses(Json configuration, HostLookup lookup, std::chrono::milliseconds limit,
                                         Spawner spawn)
{
    // Anything without an "iceServers" array is returned untouched.
    if (!configuration.is_object() || !configuration.contains("iceServers") || !configuration["iceServers"].is_array())
        co_return configuration;
    Json& servers = configuration["iceServers"];
    // "urls" is used when present, otherwise "url"; both passes pick the member the same way.
    const auto urlsMember = [](const Json& server) { return server.contains("urls") ? "urls" : "url"; };

    QStringList names;
    for (const Json& server : servers) {
        if (!server.is_object() || !server.contains(urlsMember(server)))
            continue;
        const Json& urls = server[urlsMember(server)];
        // A single URL string is wrapped in a one-element array so both shapes are read alike;
        // non-string entries give no host.
        for (const Json& url : urls.is_array() ? urls : Json::array({urls})) {
            const QString host = url.is_string() ? iceUrlHost(jsonText(url).trimmed()) : QString();
            // A literal address parses into a non-null QHostAddress and is skipped, and a name
            // shared by several servers is listed only once.
            if (!host.isEmpty() && QHostAddress(host).isNull() && !names.contains(host))
                names << host;
        }
    }
    if (names.isEmpty())
        co_return configuration;

    // The lookups run together (tasks start at once), so the whole wait is one limit at most.
    struct TimedOut {};
    // A private exception type lets the catch below tell the time limit apart from other failures
    // of the lookup.
    const std::function<std::exception_ptr()> onTimeout = [] { return std::make_exception_ptr(TimedOut{}); };
    std::vector<QCoro::Task<std::optional<QHostAddress>>> lookups;
    for (const QString& name : names)
        lookups.push_back(withTimeLimit(lookup(name), limit, onTimeout, {}, spawn));
    QHash<QString, Found> found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Found result;
        try {
            result.address = co_await std::move(lookups[static_cast<std::size_t>(i)]);
            if (!result.address)
                result.failure = QStringLiteral("its name does not resolve");
        } catch (const TimedOut&) {
            result.failure = QStringLiteral("its name did not resolve within %1 ms").arg(limit.count());
        } catch (...) {
            // Any other exception becomes a logged reason for this name instead of failing the
            // whole configuration.
            result.failure = failureText(std::current_exception());
        }
        found.insert(names[i], result);
    }

    Json kept = Json::array();
    for (Json server : servers) {
        if (!server.is_object() || !server.contains(urlsMember(server))) {
            kept.push_back(std::move(server));
            continue;
        }
        Json& urls = server[urlsMember(server)];
        if (urls.is_string()) {
            // A lone URL whose name failed drops the whole server.
            const std::optional<QString> url = numericUrl(jsonText(urls).trimmed(), found);
            if (!url)
                continue;
            urls = url->toStdString();
        } else if (urls.is_array()) {
            Json numeric = Json::array();
            for (const Json& entry : urls) {
                if (!entry.is_string()) {
                    numeric.push_back(entry);
                } else if (const std::optional<QString> url = numericUrl(jsonText(entry).trimmed(), found)) {
                    numeric.push_back(url->toStdString());
                }
            }
            // A server whose URLs were all dropped is left out, while an array that was empty from
            // the start is kept; with ["stun:a", "stun:b"] and only a failing, the server keeps
            // "stun:b".
            if (numeric.empty() && !urls.empty())
                continue;
            urls = std::move(numeric);
        }
        kept.push_back(std::move(server));
    }
    // The rebuilt list replaces the original, and every other member of configuration stays as it
    // was.
    servers = std::move(kept);
    co_return configuration;
}

} // namespace lumivo::webrtc

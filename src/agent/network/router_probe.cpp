/*
 * Decides a router's vendor in stages, stopping at the first that names one. The stages are the
 * gateway's UPnP description, the front page on the first port then the second, one link from that
 * page, then the fingerprint paths in table order. Every fetch goes through routerFetch with its
 * short limits. The result carries the identity and one evidence line that records the gateway,
 * title, vendor and which stage decided.
 */
#include "network/router_probe.h"

#include "network/router_fetch.h"
#include "network/router_pages.h"
#include "network/router_vendors.h"

#include <QUrl>

namespace lumivo {
namespace {

const QString kUnknown = QStringLiteral("unknown");

// Port 80 is left out so the URL takes the plain default form; any other port is written into it.
QUrl frontPageUrl(const QString& gateway, quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(gateway);
    if (port != 80)
        url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url;
}

// The fingerprint is confirmed by the answer naming that maker (or, for ipTIME, by its session
// markers).
bool confirmsFingerprint(const QString& vendor, const QString& answer)
{
    // Any answer whose text yields this vendor's id confirms it. Only the "iptime" fingerprint has
    // a second way, through its session markers.
    if (detectRouterVendor(answer) == vendor)
        return true;
    if (vendor != u"iptime")
        return false;
    const QString lower = answer.toLower();
    return lower.contains(QStringLiteral("efm_session_id")) || lower.contains(QStringLiteral("sess-bin"));
}

} // namespace

QCoro::Task<RouterIdentification> routerProbe(RouterProbeTargets targets)
{
    const QString gateway = targets.gateway;

    const std::optional<RouterIdentity> upnp = co_await ssdpRouterInfo(gateway, targets.ssdpGroup);
    // A UPnP answer counts only when it names a vendor. An unknown one falls through to the web
    // pages, and the UPnP title is dropped.
    if (upnp && upnp->vendor != kUnknown) {
        const QString evidence =
            gateway + QStringLiteral(" · UPnP=\"") + upnp->title + QStringLiteral("\" · 판별=") + upnp->vendor;
        co_return RouterIdentification{*upnp, evidence};
    }

    // base keeps the port that answered, so the follow-up link and the fingerprint paths resolve
    // against that port.
    QUrl base = frontPageUrl(gateway, targets.webPort);
    std::optional<QString> page = co_await routerFetch(base);
    if (!page) {
        base = frontPageUrl(gateway, targets.altWebPort);
        page = co_await routerFetch(base);
    }
    if (!page) {
        const QString evidence = gateway + QStringLiteral(" 관리페이지 응답 없음(80·8080)");
        co_return RouterIdentification{RouterIdentity{QString(), kUnknown}, evidence};
    }

    QString vendor = detectRouterVendor(*page);
    const QString title = parseHtmlTitle(*page);
    // An empty method leaves the parenthesised note off the evidence line.
    QString method = vendor != kUnknown ? QStringLiteral("첫 화면") : QString();

    // One link at most, and only to the gateway itself: the page must not send the agent elsewhere.
    if (vendor == kUnknown) {
        if (const std::optional<QString> link = routerNextPage(*page)) {
            // A relative link resolves against the front page; an absolute one replaces it.
            const QUrl next = base.resolved(QUrl(*link));
            if (next.isValid() && next.scheme() == u"http" && next.host() == gateway) {
                const std::optional<QString> inner = co_await routerFetch(next);
                if (inner) {
                    vendor = detectRouterVendor(*inner);
                    if (vendor != kUnknown)
                        method = QStringLiteral("안쪽 페이지 ") + *link;
                }
            }
        }
    }

    if (vendor == kUnknown) {
        bool confirmed = false;
        // Each path is fetched one after another until one confirms. The break below then also
        // ends the outer loop, so later fingerprints are not tried. With nothing confirmed, every
        // path of every fingerprint is fetched.
        for (const RouterFingerprint& fingerprint : routerFingerprints()) {
            for (const QString& path : fingerprint.paths) {
                // The paths are absolute, so each replaces the path of base but keeps its scheme,
                // host and port.
                const std::optional<QString> answer = co_await routerFetch(base.resolved(QUrl(path)));
                if (answer && confirmsFingerprint(fingerprint.vendor, *answer)) {
                    vendor = fingerprint.vendor;
                    method = QStringLiteral("지문 ") + path;
                    confirmed = true;
                    break;
                }
            }
            if (confirmed)
                break;
        }
    }

    // An example of the result is gateway · title="..." · 판별=vendor, followed by (method) only
    // when a stage named the vendor.
    QString evidence = gateway + QStringLiteral(" · 제목=\"") + title + QStringLiteral("\" · 판별=") + vendor;
    if (!method.isEmpty())
        evidence += QLatin1Char('(') + method + QLatin1Char(')');
    co_return RouterIdentification{RouterIdentity{title, vendor}, evidence};
}

} // namespace lumivo

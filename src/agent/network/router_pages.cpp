/*
 * Pulls small facts out of router text with regular expressions: a page title, the next page a
 * front page points to, an SSDP LOCATION, and the UPnP maker and model. Title, link and device
 * searches first cut the text to kRouterPageScanLimit characters through scanned. Every reader
 * returns an empty string or no value when its pattern does not match.
 */
#include "network/router_pages.h"

#include <QRegularExpression>
#include <array>

namespace lumivo {
namespace {

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;
constexpr auto kAcrossLines =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

QStringView scanned(const QString& page)
{
    // This is a view, not a copy. A page shorter than the limit is used whole.
    return QStringView(page).left(kRouterPageScanLimit);
}

QString firstCapture(const QRegularExpression& pattern, QStringView text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    // Capture group 1 is the element text or link; a failed match gives "".
    return match.hasMatch() ? match.captured(1) : QString();
}

QString collapseWhitespace(const QString& text)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

// The text of the first `name` element, with XML's character entities read.
QString elementText(QStringView description, const QString& name)
{
    // The pattern is built on each call because the element name varies. It is non-greedy, so it
    // takes the first element, and it accepts attributes only after whitespace.
    const QRegularExpression pattern(QStringLiteral("<%1(?:\\s[^>]*)?>(.*?)</%1\\s*>").arg(name), kAcrossLines);
    QString text = firstCapture(pattern, description);
    // "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.trimmed();
}

} // namespace

QString parseHtmlTitle(const QString& page)
{
    // The non-greedy capture with DotMatchesEverything takes only the first title, even when it
    // spans several lines.
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"), kAcrossLines);
    return collapseWhitespace(firstCapture(title, scanned(page)));
}

std::optional<QString> routerNextPage(const QString& page)
{
    // The patterns are tried in order: frame source, script location, meta refresh. A pattern
    // whose first match is empty or starts with "#" passes the turn to the next pattern.
    static const std::array<QRegularExpression, 3> links{
        QRegularExpression(QStringLiteral(R"(<frame[^>]+src\s*=\s*["']?([^"'\s>]+))"), kCaseless),
        QRegularExpression(QStringLiteral(R"(location(?:\.replace\(|\.href\s*=\s*|\s*=\s*)["']([^"']+))"), kCaseless),
        QRegularExpression(QStringLiteral(R"(http-equiv\s*=\s*["']?refresh[^>]*url\s*=\s*["']?([^"'\s>]+))"),
                           kCaseless),
    };
    const QStringView text = scanned(page);
    for (const QRegularExpression& link : links) {
        const QString value = firstCapture(link, text).trimmed();
        if (!value.isEmpty() && !value.startsWith(QLatin1Char('#')))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> ssdpLocation(const QString& answer)
{
    // MultilineOption lets ^ match at each line start, and caseless matching also accepts
    // "LOCATION:". \S+ stops before a trailing \r.
    static const QRegularExpression location(QStringLiteral(R"(^location:\s*(\S+))"),
                                             kCaseless | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = location.match(answer);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

UpnpDevice parseUpnpDevice(const QString& description)
{
    // Both fields are read from the same cut view, so an element past the limit reads as "".
    const QStringView text = scanned(description);
    return {elementText(text, QStringLiteral("manufacturer")), elementText(text, QStringLiteral("modelName"))};
}

} // namespace lumivo

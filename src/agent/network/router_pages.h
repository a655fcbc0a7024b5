#pragma once
// Readers of what a router serves: its web pages, its UPnP description and its SSDP answers.
// Pure functions over text; a router's page may be large or hostile, so patterns that could scan
// it over and over look only at its first part (kRouterPageScanLimit characters).
#include <QString>
#include <optional>

namespace lumivo {

// Titles, links and device fields sit at the top of a page; nothing past this is searched for them.
inline constexpr qsizetype kRouterPageScanLimit = 64 * 1024;

// The first <title> element's text, whitespace runs made one space, trimmed; "" without one.
QString parseHtmlTitle(const QString& page);

// The one link a front page leads on with: a frame source, a script redirect or a meta refresh
// (tried in that order); none when the page has none, or only an empty or "#" link.
std::optional<QString> routerNextPage(const QString& page);

// The LOCATION of an SSDP answer (the first "location:" line), or none.
std::optional<QString> ssdpLocation(const QString& answer);

// Maker and model from a UPnP device description ("" when absent).
struct UpnpDevice {
    QString manufacturer;
    QString modelName;
};
UpnpDevice parseUpnpDevice(const QString& description);

} // namespace lumivo

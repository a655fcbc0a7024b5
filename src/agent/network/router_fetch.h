#pragma once
// The router diagnosis' two kinds of web request: a router's own pages (read as text, headers
// included, because some routers name their maker only in a header) and the public address
// service.
#include <QString>
#include <QUrl>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

// Every response header as "name: values", an empty line, then the first 10 reads of the body as
// UTF-8 (malformed bytes replaced). None on any failure or time-out.
QCoro::Task<std::optional<QString>> routerFetch(QUrl url);

// The address a public service sees this site as, when it answers one bare IPv4 address as strict
// UTF-8 text; none otherwise or on any failure.
QCoro::Task<std::optional<QString>> publicIpv4(QUrl serviceUrl);

} // namespace lumivo

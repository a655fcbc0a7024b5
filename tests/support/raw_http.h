#pragma once
// A plain-socket HTTP client for the LAN API tests: sends exactly the bytes given, so tests can
// also send broken, oversized or half requests.
#include "base/json.h"

#include <QByteArray>
#include <QHash>
#include <QTcpSocket>

namespace lumivo::test {

struct RawAnswer {
    int status = 0; // 0 = no answer (connection closed or timed out)
    QHash<QByteArray, QByteArray> headers; // lower-cased names
    QList<QByteArray> headerNames;         // as sent, in order
    QByteArray body;
};

// The answer's body as JSON; discarded (not an exception) when it is not JSON.
Json bodyOf(const RawAnswer& answer);

// Sends `request` to 127.0.0.1:`port` on a new connection and reads one answer.
RawAnswer rawHttp(quint16 port, const QByteArray& request, int timeoutMs = 5000);
// Reads one answer from an open socket (after a request was written to it).
RawAnswer readAnswer(QTcpSocket& socket, int timeoutMs = 5000);
// A complete request with an optional JSON body and extra header lines ("Name: value").
QByteArray httpRequest(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                       const QList<QByteArray>& headers = {});

} // namespace lumivo::test

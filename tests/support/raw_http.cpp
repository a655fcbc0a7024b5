/*
 * Speaks HTTP/1.1 by hand over a QTcpSocket. httpRequest builds the request bytes, readAnswer
 * parses one answer from the socket, and rawHttp connects to a loopback port, sends a request and
 * reads the answer. Bodies are framed only by Content-Length.
 */
#include "raw_http.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace lumivo::test {

// A body that is not JSON, including an empty one, gives a discarded value instead of throwing.
Json bodyOf(const RawAnswer& answer) { return Json::parse(answer.body.toStdString(), nullptr, false); }

QByteArray httpRequest(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                       const QList<QByteArray>& headers)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const QByteArray& header : headers)
        request += header + "\r\n";
    // A POST always gets both headers; with an empty body, Content-Length is 0.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

RawAnswer readAnswer(QTcpSocket& socket, int timeoutMs)
{
    RawAnswer answer;
    QDeadlineTimer deadline(timeoutMs);
    // Peek until one whole answer is there, then take exactly that much: a second answer on a
    // kept-alive connection stays in the socket for the next call.
    while (!deadline.hasExpired()) {
        const QByteArray data = socket.peek(socket.bytesAvailable());
        const qsizetype headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            // Lines are split on LF only; the trimming below removes the CR left at each line's
            // end.
            const QList<QByteArray> lines = data.left(headerEnd).split('\n');
            answer = RawAnswer{};
            // The second space-separated field of the first line, so "HTTP/1.1 200 OK" gives 200;
            // a malformed line gives 0.
            answer.status = lines.value(0).split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed();
                answer.headerNames.append(name);
                // Lowercased for lookup, while headerNames keeps the original spelling and order;
                // a repeated header keeps its last value.
                answer.headers[name.toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            // With no Content-Length, the body is taken as empty.
            const qsizetype length = answer.headers.value("content-length", "0").toLongLong();
            // For example, headers ending at offset 100 with length 20 need 124 buffered bytes
            // before anything is consumed.
            if (data.size() >= headerEnd + 4 + length) {
                socket.read(headerEnd + 4);
                answer.body = socket.read(length);
                return answer;
            }
        }
        // Stops once the peer has closed and no bytes have arrived beyond those already peeked.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == data.size())
            break;
        // The server under test runs on this thread's event loop: wait by running it, never by
        // blocking on the socket.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    // A time-out or a close before a complete answer gives an empty RawAnswer.
    return {};
}

RawAnswer rawHttp(quint16 port, const QByteArray& request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Connecting and reading each get the full timeout, so the whole call can take up to twice
    // that.
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, std::chrono::milliseconds(timeoutMs)))
        return {};
    socket.write(request);
    socket.flush();
    return readAnswer(socket, timeoutMs);
}

} // namespace lumivo::test

#pragma once
// The answer to one request: written once, then the connection goes on or closes.
#include "base/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <functional>

namespace lumivo {

class HttpResponse {
public:
    using Writer = std::function<void(const QByteArray& bytes)>;

    // `headOnly`: the answer to a HEAD request, sent without its body (Content-Length still tells
    // its size).
    HttpResponse(Writer writer, bool keepAlive, bool headOnly = false)
        : m_writer(std::move(writer)), m_keepAlive(keepAlive), m_headOnly(headOnly)
    {
    }

    bool started() const { return m_started; }
    bool keepAlive() const { return m_keepAlive; }

    // A JSON answer with the CORS headers. Fails with "Header already sent" when an answer was
    // already written.
    void sendJson(int status, const Json& body);
    // Any other answer: `headers` are sent as given, plus Content-Length and Connection.
    void send(int status, const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body);

    static const QList<QPair<QByteArray, QByteArray>>& corsHeaders();

private:
    Writer m_writer;
    bool m_keepAlive;
    bool m_headOnly;
    bool m_started = false;
};

} // namespace lumivo

#pragma once
// One HTTP/1.1 request and one answer. Requests are read with the project's shared request
// reader; bodies by Content-Length only: the agent and curl both send it, and a test peer needs no
// more.
#include "json_util.h"

#include <http/request_reader.h>

#include <QByteArray>
#include <QUrlQuery>

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace mgmt {

struct HttpRequest {
    std::string method;
    std::string path; // percent-decoded, without the query
    QUrlQuery query;
    std::string version;                        // "HTTP/1.1"
    std::map<std::string, std::string> headers; // names lower-cased
    qint64 contentLength = 0;
    std::string body;

    // Facts about the connection the request came on.
    bool tls = false;
    bool fromLoopback = false;

    std::string header(const std::string& lowerName) const;
    bool expectsContinue() const;
    bool keepAlive() const;
    bool isWebSocketUpgrade() const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Sent without Content-Length: the body ends when the connection closes.
    bool withoutLength = false;

    static HttpResponse json(int status, const Json& body);
    // The server's error form: {"detail": text}.
    static HttpResponse error(int status, const std::string& detail);
};

struct HeadError {
    int status;
    std::string detail;
};

// The largest head and body the server reads.
inline constexpr qsizetype kMaxHeadBytes = 64 * 1024;
inline constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

// The request a head read by the shared reader describes, or why the server refuses it.
std::variant<HttpRequest, HeadError> requestFromHead(const lumivo::http::RequestHead& head);

QByteArray serializeResponse(const HttpResponse& response, bool keepAlive);

} // namespace mgmt

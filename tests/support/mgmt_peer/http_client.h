#pragma once
// Blocking JSON calls against the server under test (bounded by the test time-out).
#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QString>

namespace mgmt_test {

using Json = nlohmann::ordered_json;

struct Reply {
    int status = 0; // 0 = no HTTP answer
    QByteArray raw;
    Json json; // null when the body is not JSON
    QString error;
};

class HttpClient {
public:
    explicit HttpClient(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    Reply post(const QString& path, const Json& body) { return postRaw(path, body.dump().c_str()); }
    Reply postRaw(const QString& path, const QByteArray& body);
    Reply get(const QString& path);

private:
    Reply finish(class QNetworkReply* reply);

    QNetworkAccessManager m_network;
    QString m_baseUrl;
};

} // namespace mgmt_test

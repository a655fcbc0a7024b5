#include "network/router_fetch.h"

#include "network/bounded_get.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// A router answers from the LAN at once; a slow one is not waited for long.
const GetLimits kRouterPageLimits{.connect = 2s, .open = 3s, .head = 3s, .body = 3s, .maxChunks = 10};

// The address service is on the internet. Its answer is one address: anything much longer is not one.
const GetLimits kPublicIpLimits{
    .connect = 4s, .open = 5s, .head = 5s, .body = 5s, .maxChunks = 0, .maxBodyBytes = 1024, .useProxy = true};

QString answerText(const GetAnswer& answer)
{
    QString text;
    for (const auto& [name, value] : answer.headers)
        text +=
            QString::fromLatin1(name).toLower() + QStringLiteral(": ") + QString::fromLatin1(value) + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += QString::fromUtf8(answer.body);
    return text;
}

} // namespace

QCoro::Task<std::optional<QString>> routerFetch(QUrl url)
{
    const std::optional<GetAnswer> answer = co_await boundedGet(url, kRouterPageLimits);
    if (!answer)
        co_return std::nullopt;
    co_return answerText(*answer);
}

QCoro::Task<std::optional<QString>> publicIpv4(QUrl serviceUrl)
{
    static const QRegularExpression bareAddress(QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}$)"));
    const std::optional<GetAnswer> answer = co_await boundedGet(serviceUrl, kPublicIpLimits);
    if (!answer)
        co_return std::nullopt;
    QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(strictUtf8.decode(answer->body)).trimmed();
    if (strictUtf8.hasError() || !bareAddress.match(text).hasMatch())
        co_return std::nullopt;
    co_return text;
}

} // namespace lumivo

#include "server/screenshot_log.h"

#include "base/agent_context.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/image_size.h"
#include "l10n/tr.h"
#include "remote/capture_pipeline.h"
#include "server/api_client.h"
#include "server/health_report.h"

namespace lumivo {

QCoro::Task<> ScreenshotLog::upload()
{
    const AgentConfig* current = m_agent.config();
    if (!current || !current->paired())
        co_return;
    const AgentConfig config = *current;
    try {
        const QByteArray bytes = co_await m_capture.capturePng();
        if (bytes.isEmpty())
            co_return;
        const QSize size = imageSize(bytes);
        Json body = Json::object();
        body["deviceId"] = toJson(config.deviceId);
        body["token"] = toJson(config.token);
        body["capturedAt"] = toJson(isoUtcNow());
        body["data"] = bytes.toBase64().toStdString();
        body["width"] = size.width();
        body["height"] = size.height();
        co_await m_api.postWithConfig(config, QStringLiteral("/agent/screenshot-log"), body);
    } catch (const std::exception& error) {
        if (!isConnectivityError(error))
            m_agent.addHistory(tr("화면기록 업로드 실패: {0}", errorText(error)), level::error);
    }
}

} // namespace lumivo

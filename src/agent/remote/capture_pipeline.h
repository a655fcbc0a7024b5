#pragma once
// Still pictures: the host's native capture first, the OS's command-line tools when that gives
// nothing; plus the periodic screenshot log for the server.
#include "base/agent_context.h"
#include "base/json.h"
#include "channel/host_calls.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QList>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

struct CapturedScreen {
    QByteArray bytes;
    QString cursor = QStringLiteral("arrow");
    bool cursorBaked = false;
    int display = 1;
    int displayCount = 1;
    int width = 0;
    int height = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    bool isJpeg = false;
};

// What the command-line path gives back.
struct PngCapture {
    QByteArray bytes;
    bool cursorBaked = false;
    int display = 1;
    int displayCount = 1;
};

inline constexpr double kDefaultCaptureScale = 0.7;

// A request's "scale": a number as it is, a text parsed as a decimal number, else 0.7.
double readScale(const Json& value);
// A request's "display": its text parsed as an integer, else 1.
int readDisplay(const Json& value);

// The rectangle that the command-line tool should capture for display `n`, or none for the main
// display.
std::optional<DisplayRect> captureRegion(const QList<DisplayRect>& displays, int n);

class CapturePipeline {
public:
    CapturePipeline(AgentContext& agent, SystemChannel& channel) : m_agent(agent), m_host(channel) {}

    QCoro::Task<Json> screenshotResult(int display, double scale);
    QCoro::Task<CapturedScreen> capture(int display, double scale);
    QCoro::Task<std::optional<CapturedScreen>> captureNative(int display, double scale);
    QCoro::Task<PngCapture> capturePngFull(int display, double scale);
    QCoro::Task<QByteArray> capturePng();
    // The host's displays in its order; empty when the host cannot list them.
    QCoro::Task<QList<DisplayRect>> listDisplays();
    // Whether the screen is locked, or none when the host cannot tell.
    QCoro::Task<std::optional<bool>> wakeScreen();

private:
    AgentContext& m_agent;
    HostCalls m_host;
};

} // namespace lumivo

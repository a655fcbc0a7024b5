#pragma once
// The remote controller's side of a WebRTC screen session, in a ChromiumPeer's page: a peer
// connection with a receive-only video transceiver and a data channel it creates itself, an offer
// with its candidates gathered, the agent's answer, and what the decoded video shows.
#include "chromium_peer.h"

#include <QByteArray>
#include <QSize>
#include <chrono>
#include <cstdint>
#include <optional>

namespace lumivo::test {

class WebRtcController {
public:
    // Installs the controller's script in the browser's page.
    explicit WebRtcController(ChromiumPeer& browser);

    // A new connection (any previous one is closed) and its offer, once gathering completes or
    // `gatherLimit` passes. `iceServers` is the RTCConfiguration list: keep it local or empty.
    QString createOffer(const Json& iceServers = Json::array(),
                        std::chrono::milliseconds gatherLimit = std::chrono::seconds(3));
    void acceptAnswer(const QString& sdp);

    // The size of the latest decoded frame once at least `frames` frames were shown; throws when
    // none came within `limit`.
    QSize waitForFrames(int frames = 1, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until a shown frame has the size `size`; answers whether one did.
    bool waitForFrameSize(QSize size, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until a shown frame has a colour within `tolerance` of `rgb` (0xRRGGBB) at (x, y) of
    // the video's pixels; answers the browser's wall-clock time (ms since the epoch) of that frame,
    // or none.
    std::optional<double> waitForColour(int x, int y, std::uint32_t rgb,
                                        std::chrono::milliseconds limit = std::chrono::seconds(20), int tolerance = 40);
    // The same in two halves, for timing a change made in between.
    int startWaitForColour(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit, int tolerance = 40);
    std::optional<double> finishWaitForColour(int request, std::chrono::milliseconds limit);

    // The same, answering the shown frame's timing (members "shown", "received", "expected",
    // "presented": ms since the epoch; "processing": decode time in ms), or null.
    int startWaitForColourFrame(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit, int tolerance = 40);
    Json finishWaitForColourFrame(int request, std::chrono::milliseconds limit);

    // The colour (0xRRGGBB) of the latest frame at (x, y).
    std::uint32_t colourAt(int x, int y);

    void waitForChannelOpen(std::chrono::milliseconds limit = std::chrono::seconds(20));
    void sendText(const QString& text);
    void sendBinary(const QByteArray& bytes);
    // "connecting", "open", "closing", "closed" or "none".
    QString channelState();

    // The connection's "connectionState".
    QString connectionState();
    // The video "inbound-rtp" report (framesDecoded, frameWidth, framesPerSecond, ...).
    Json inboundVideo();
    // Frames shown so far (requestVideoFrameCallback).
    int framesShown();

    // Closes the connection the way a page does when the operator leaves.
    void close();

private:
    ChromiumPeer& m_browser;
};

} // namespace lumivo::test

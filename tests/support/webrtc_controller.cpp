/*
 * Plays the controlling browser peer of a WebRTC session by calling functions of a script
 * installed in a ChromiumPeer page. The constructor installs window.controller, and each method
 * formats one JavaScript call with its arguments, evaluates it and converts the Json result. The
 * page keeps one state object holding the connection, data channel, video element, frame count,
 * size and pending frame watchers, so createOffer must come before acceptAnswer, the channel calls
 * and the frame waits. Waits time out inside the page, and the DevTools wait for them is given
 * more time. The colour waits come in start and finish halves, so a change can be made while the
 * page watches.
 */
#include "webrtc_controller.h"

#include <stdexcept>

namespace lumivo::test {

namespace {

using namespace std::chrono_literals;

// The page's side. Frames are counted and measured with requestVideoFrameCallback; colours are
// read from one pixel drawn onto a small canvas.
constexpr char kScript[] = R"JS(
window.controller = (() => {
  const s = { pc: null, dc: null, dcOpen: null, video: null, shown: 0, width: 0, height: 0 };
  const video = () => {
    if (!s.video) {
      const v = document.createElement('video');
      v.muted = true; v.autoplay = true; v.playsInline = true; v.style.width = '320px';
      document.body.appendChild(v);
      s.video = v;
    }
    return s.video;
  };
  const canvas = document.createElement('canvas');
  canvas.width = 1; canvas.height = 1;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  const colourAt = (x, y) => {
    ctx.drawImage(s.video, x, y, 1, 1, 0, 0, 1, 1);
    const d = ctx.getImageData(0, 0, 1, 1).data;
    return (d[0] << 16) | (d[1] << 8) | d[2];
  };
  const close = (a, b, tol) => [16, 8, 0].every(k => Math.abs(((a >> k) & 255) - ((b >> k) & 255)) <= tol);
  // Frames of an element replaced by a newer connection no longer count.
  const frameCounter = v => {
    const onFrame = (now, meta) => {
      if (v !== s.video) return;
      s.shown++; s.width = meta.width; s.height = meta.height;
      const watchers = s.watchers || [];
      s.watchers = watchers.filter(w => !w(now, meta));
      v.requestVideoFrameCallback(onFrame);
    };
    return onFrame;
  };
  // Resolves with the first frame `test` accepts, rejects after `ms`.
  const frameWhere = (test, ms, what) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no frame ' + what + ' within ' + ms + ' ms')), ms);
    (s.watchers = s.watchers || []).push((now, meta) => {
      const value = test(now, meta);
      if (value === undefined) return false;
      clearTimeout(timer); resolve(value); return true;
    });
  });
  return {
    async offer(iceServers, gatherMs) {
      if (s.pc) s.pc.close();
      if (s.video) { s.video.srcObject = null; s.video.remove(); s.video = null; }
      s.shown = 0; s.width = 0; s.height = 0; s.watchers = [];
      const pc = new RTCPeerConnection({ iceServers });
      s.pc = pc;
      pc.addTransceiver('video', { direction: 'recvonly' });
      s.dc = pc.createDataChannel('input');
      s.dcOpen = new Promise(resolve => { s.dc.onopen = resolve; });
      pc.ontrack = e => {
        const v = video();
        v.srcObject = e.streams[0] || new MediaStream([e.track]);
        v.play().catch(() => {});
        v.requestVideoFrameCallback(frameCounter(v));
      };
      await pc.setLocalDescription(await pc.createOffer());
      await new Promise(resolve => {
        if (pc.iceGatheringState === 'complete') return resolve();
        const timer = setTimeout(resolve, gatherMs);
        pc.addEventListener('icegatheringstatechange', () => {
          if (pc.iceGatheringState === 'complete') { clearTimeout(timer); resolve(); }
        });
      });
      return pc.localDescription.sdp;
    },
    async answer(sdp) { await s.pc.setRemoteDescription({ type: 'answer', sdp }); return true; },
    frames(count, ms) {
      if (s.shown >= count) return Promise.resolve({ width: s.width, height: s.height });
      return frameWhere((now, meta) => s.shown >= count ? { width: meta.width, height: meta.height } : undefined,
                        ms, 'number ' + count);
    },
    frameSize(w, h, ms) {
      if (s.width === w && s.height === h) return Promise.resolve(true);
      return frameWhere((now, meta) => meta.width === w && meta.height === h ? true : undefined, ms, w + 'x' + h);
    },
    colour(x, y, rgb, tol, ms) {
      return frameWhere((now) => close(colourAt(x, y), rgb, tol) ? performance.timeOrigin + now : undefined,
                        ms, 'of colour ' + rgb.toString(16));
    },
    // The same, answering the shown frame's timing: when its last packet arrived, how long it
    // took to decode, when it was expected on screen and when the callback ran (all ms since the
    // epoch, processing in ms).
    colourFrame(x, y, rgb, tol, ms) {
      const t0 = performance.timeOrigin;
      return frameWhere((now, meta) => close(colourAt(x, y), rgb, tol) ? {
        shown: t0 + now, received: meta.receiveTime ? t0 + meta.receiveTime : 0,
        processing: (meta.processingDuration || 0) * 1000, expected: t0 + meta.expectedDisplayTime,
        presented: t0 + meta.presentationTime } : undefined, ms, 'of colour ' + rgb.toString(16));
    },
    colourAt(x, y) { return colourAt(x, y); },
    async channelOpen(ms) {
      if (s.dc.readyState === 'open') return true;
      await Promise.race([s.dcOpen, new Promise((_, reject) => setTimeout(() => reject(new Error('channel not open')), ms))]);
      return true;
    },
    send(text) { s.dc.send(text); return true; },
    sendBytes(bytes) { s.dc.send(new Uint8Array(bytes)); return true; },
    channelState() { return s.dc ? s.dc.readyState : 'none'; },
    connectionState() { return s.pc ? s.pc.connectionState : 'none'; },
    async inboundVideo() {
      if (!s.pc) return {};
      const stats = await s.pc.getStats();
      let found = {};
      stats.forEach(r => { if (r.type === 'inbound-rtp' && r.kind === 'video') found = r; });
      return JSON.parse(JSON.stringify(found));
    },
    shown() { return s.shown; },
    close() { if (s.pc) s.pc.close(); s.pc = null; return true; },
  };
})(), true
)JS";

// Produces the JSON encoding of the text, which is also a valid JavaScript string literal, so
// quotes, backslashes and newlines in an SDP survive: a"b becomes "a\"b".
QString jsText(const QString& text)
{
    return QString::fromStdString(Json(text.toStdString()).dump());
}

// Gives the plain millisecond count the script expects: 20 s becomes 20000.
int ms(std::chrono::milliseconds d)
{
    return static_cast<int>(d.count());
}

// The browser's own time-outs end first; the DevTools wait allows for the round trip.
std::chrono::milliseconds withSlack(std::chrono::milliseconds limit)
{
    // Adds five seconds to the page's limit: 20 s in the page gets 25 s on the DevTools side.
    return limit + 5s;
}

} // namespace

WebRtcController::WebRtcController(ChromiumPeer& browser) : m_browser(browser)
{
    // The script ends in a comma expression yielding true, so evaluating it returns a plain
    // boolean instead of the controller object.
    m_browser.evaluate(QString::fromLatin1(kScript));
}

QString WebRtcController::createOffer(const Json& iceServers, std::chrono::milliseconds gatherLimit)
{
    // The ICE servers are passed as a JSON array literal. The page resolves only once gathering is
    // complete or the gather limit passes, so the candidates are inside the returned SDP.
    const Json sdp = m_browser.evaluate(
        QStringLiteral("controller.offer(%1, %2)").arg(QString::fromStdString(iceServers.dump())).arg(ms(gatherLimit)),
        withSlack(gatherLimit));
    if (!sdp.is_string())
        throw std::runtime_error("the page made no offer");
    return QString::fromStdString(sdp.get<std::string>());
}

void WebRtcController::acceptAnswer(const QString& sdp)
{
    // Applies the answer to the connection that the latest createOffer made; before any offer
    // there is no connection for it to use.
    m_browser.evaluate(QStringLiteral("controller.answer(%1)").arg(jsText(sdp)));
}

QSize WebRtcController::waitForFrames(int frames, std::chrono::milliseconds limit)
{
    const Json size =
        m_browser.evaluate(QStringLiteral("controller.frames(%1, %2)").arg(frames).arg(ms(limit)), withSlack(limit));
    // Missing members give zero, so a result without width and height yields a 0x0 size.
    return QSize(size.value("width", 0), size.value("height", 0));
}

bool WebRtcController::waitForFrameSize(QSize size, std::chrono::milliseconds limit)
{
    // Any std::runtime_error from the evaluation, such as the page's own rejection, becomes false.
    try {
        m_browser.evaluate(
            QStringLiteral("controller.frameSize(%1, %2, %3)").arg(size.width()).arg(size.height()).arg(ms(limit)),
            withSlack(limit));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

int WebRtcController::startWaitForColour(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit,
                                         int tolerance)
{
    // Returns the request id without waiting. The watcher judges only frames shown after this
    // call, never the frame already on screen. Each channel must be within the tolerance: 0xe01010
    // matches 0xff0000 at 40, since its differences are 31, 16 and 16.
    return m_browser.startEvaluate(
        QStringLiteral("controller.colour(%1, %2, %3, %4, %5)").arg(x).arg(y).arg(rgb).arg(tolerance).arg(ms(limit)));
}

std::optional<double> WebRtcController::finishWaitForColour(int request, std::chrono::milliseconds limit)
{
    try {
        const Json at = m_browser.finishEvaluate(request, withSlack(limit));
        // The page resolves with performance.timeOrigin plus the callback time; any other result
        // or an error gives nullopt.
        return at.is_number() ? std::optional<double>(at.get<double>()) : std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

int WebRtcController::startWaitForColourFrame(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit,
                                              int tolerance)
{
    // Registers the same colour test as startWaitForColour, but this one resolves with the frame's
    // timing object instead of a single time.
    return m_browser.startEvaluate(QStringLiteral("controller.colourFrame(%1, %2, %3, %4, %5)")
                                       .arg(x)
                                       .arg(y)
                                       .arg(rgb)
                                       .arg(tolerance)
                                       .arg(ms(limit)));
}

Json WebRtcController::finishWaitForColourFrame(int request, std::chrono::milliseconds limit)
{
    try {
        // A failed wait gives a null Json, which callers tell apart from the timing object.
        return m_browser.finishEvaluate(request, withSlack(limit));
    } catch (const std::runtime_error&) {
        return Json();
    }
}

std::optional<double> WebRtcController::waitForColour(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit,
                                                      int tolerance)
{
    // The same limit serves the page's time-out and, with the slack added, the wait for the
    // result.
    return finishWaitForColour(startWaitForColour(x, y, rgb, limit, tolerance), limit);
}

std::uint32_t WebRtcController::colourAt(int x, int y)
{
    // Reads the video element's current frame at once, with no waiting for a new one.
    return m_browser.evaluate(QStringLiteral("controller.colourAt(%1, %2)").arg(x).arg(y)).get<std::uint32_t>();
}

void WebRtcController::waitForChannelOpen(std::chrono::milliseconds limit)
{
    // The page races the channel's open promise against its own timer and returns true at once if
    // the channel is already open.
    m_browser.evaluate(QStringLiteral("controller.channelOpen(%1)").arg(ms(limit)), withSlack(limit));
}

void WebRtcController::sendText(const QString& text)
{
    // Sent as a text message on the data channel that createOffer made.
    m_browser.evaluate(QStringLiteral("controller.send(%1)").arg(jsText(text)));
}

void WebRtcController::sendBinary(const QByteArray& bytes)
{
    // Each byte becomes a number from 0 to 255, so 0xff gives 255 rather than -1; the page wraps
    // the list in a Uint8Array so it goes out as a binary message.
    Json list = Json::array();
    for (char c : bytes)
        list.push_back(static_cast<unsigned char>(c));
    m_browser.evaluate(QStringLiteral("controller.sendBytes(%1)").arg(QString::fromStdString(list.dump())));
}

QString WebRtcController::channelState()
{
    // Answers "none" only when no channel has been made yet.
    return QString::fromStdString(m_browser.evaluate(QStringLiteral("controller.channelState()")).get<std::string>());
}

QString WebRtcController::connectionState()
{
    return QString::fromStdString(
        m_browser.evaluate(QStringLiteral("controller.connectionState()")).get<std::string>());
}

Json WebRtcController::inboundVideo()
{
    // Answers the last video inbound-rtp report as a plain object through a JSON round trip, or an
    // empty object when there is no connection.
    return m_browser.evaluate(QStringLiteral("controller.inboundVideo()"));
}

int WebRtcController::framesShown()
{
    // The count starts again at zero with each createOffer, and frames from a replaced video
    // element are not counted.
    return m_browser.evaluate(QStringLiteral("controller.shown()")).get<int>();
}

void WebRtcController::close()
{
    // Only the peer connection is closed and dropped: connectionState then answers "none", while
    // channelState still reports the old channel.
    m_browser.evaluate(QStringLiteral("controller.close()"));
}

} // namespace lumivo::test

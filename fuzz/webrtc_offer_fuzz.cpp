// A controller's "webrtc.offer" payload: the description (and its SDP text as the engine reads
// it), the ICE servers, the display and the candidate lines; and what the engine reads to pick the
// screen: a "video" constraint, and a JSON array as the host's display list.
#include "fuzz_support.h"
#include "webrtc/gst/screen_request.h"
#include "webrtc/gst/sdp_text.h"
#include "webrtc/gst/video_codec.h"
#include "webrtc/offer_payload.h"

#include <exception>

using namespace lumivo;

namespace {

// The codec choice, with and without the H.264 encoder installed.
void readVideoFormats(const GstSDPMessage* offer)
{
    (void)webrtc::gst::chooseVideoFormat(offer, true);
    (void)webrtc::gst::chooseVideoFormat(offer, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)webrtc::candidateType(fuzz::text(data, size));
    const std::optional<Json> payload = fuzz::parseJson(data, size);
    if (!payload) {
        // Raw text is an SDP on its own.
        try {
            const webrtc::gst::SdpMessageRef message = webrtc::gst::parseSdp(fuzz::text(data, size));
            readVideoFormats(message.get());
            (void)webrtc::gst::sdpText(message.get());
        } catch (const std::exception&) {
        }
        return 0;
    }
    (void)webrtc::gst::displayRects(*payload);
    const Json video = memberObject(*payload, "video");
    (void)webrtc::gst::requestedId(video);
    (void)webrtc::gst::requestedFrameRate(video);
    (void)webrtc::iceServersFrom(*payload);
    (void)webrtc::offerDisplay(*payload);
    if (const std::optional<webrtc::SessionDescription> description = webrtc::readSdp(*payload)) {
        try {
            const webrtc::gst::SdpMessageRef message = webrtc::gst::parseSdp(description->sdp);
            readVideoFormats(message.get());
        } catch (const std::exception&) {
        }
    }
    return 0;
}

// A controller's "webrtc.offer" payload: the description (and its SDP text as the engine reads
// it), the ICE servers, the display and the candidate lines.
#include "fuzz_support.h"
#include "webrtc/gst/sdp_text.h"
#include "webrtc/offer_payload.h"

#include <exception>

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)webrtc::candidateType(fuzz::text(data, size));
    const std::optional<Json> payload = fuzz::parseJson(data, size);
    if (!payload) {
        // Raw text is an SDP on its own.
        try {
            const webrtc::gst::SdpMessageRef message = webrtc::gst::parseSdp(fuzz::text(data, size));
            (void)webrtc::gst::vp8PayloadType(message.get());
            (void)webrtc::gst::sdpText(message.get());
        } catch (const std::exception&) {
        }
        return 0;
    }
    (void)webrtc::iceServersFrom(*payload);
    (void)webrtc::offerDisplay(*payload);
    if (const std::optional<webrtc::SessionDescription> description = webrtc::readSdp(*payload)) {
        try {
            const webrtc::gst::SdpMessageRef message = webrtc::gst::parseSdp(description->sdp);
            (void)webrtc::gst::vp8PayloadType(message.get());
        } catch (const std::exception&) {
        }
    }
    return 0;
}

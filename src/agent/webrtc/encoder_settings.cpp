/*
 * Computes the resolution divisor for a screen and stamps the fixed bitrate, frame rate, divisor
 * and degradation preference onto a sender's parameters.
 */
#include "webrtc/encoder_settings.h"

#include <algorithm>

namespace lumivo::webrtc {

double screenScaleDownBy(int width, int height)
{
    const int largest = std::max(width, height);
    // For example, 5120x2880 gives 5120/3840 ≈ 1.33; 3840x2160 is not above the limit and gives
    // 1.0.
    return largest > kLargestUnscaledSide ? static_cast<double>(largest) / kLargestUnscaledSide : 1.0;
}

SenderParameters tunedParameters(SenderParameters parameters, double scaleDownBy)
{
    // An empty list gets one default encoding. Existing encodings keep their active flag, layers
    // and priority; only bitrate, frame rate and divisor are overwritten.
    if (parameters.encodings.empty()) {
        Encoding single;
        single.active = true;
        single.numTemporalLayers = 1;
        single.scaleResolutionDownBy = 1.0;
        single.priority = QStringLiteral("low");
        parameters.encodings.push_back(single);
    }
    for (Encoding& encoding : parameters.encodings) {
        encoding.maxBitrate = kMaxBitrate;
        encoding.maxFramerate = kMaxFramerate;
        encoding.scaleResolutionDownBy = scaleDownBy;
    }
    parameters.degradationPreference = QString::fromLatin1(kDegradationPreference);
    return parameters;
}

} // namespace lumivo::webrtc

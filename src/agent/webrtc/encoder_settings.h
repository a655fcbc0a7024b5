#pragma once
// How the screen is encoded: up to 8 Mbit/s and 30 frames per second, resolution kept, and
// scaled down only for screens larger than 3840 pixels on their long side.
#include "webrtc/engine.h"

namespace lumivo::webrtc {

inline constexpr int kMaxBitrate = 8000000;
inline constexpr double kMaxFramerate = 30.0;
inline constexpr double kCaptureFrameRate = 30.0;
// The divisor until the captured size is known (and when it cannot be read).
inline constexpr double kUnknownSizeScaleDownBy = 2.0;
inline constexpr int kLargestUnscaledSide = 3840;
inline constexpr char kDegradationPreference[] = "maintain-resolution";

// The divisor for a screen of width x height: its larger side / 3840 above 3840, else 1.0.
double screenScaleDownBy(int width, int height);

// `parameters` with the encoder settings applied on every encoding (one default encoding when
// there is none) and the divisor `scaleDownBy`.
SenderParameters tunedParameters(SenderParameters parameters, double scaleDownBy);

} // namespace lumivo::webrtc

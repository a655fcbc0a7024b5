// The controller's data channel: one input message per text frame.
#include "fuzz_support.h"
#include "webrtc/input_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto message = lumivo::webrtc::parseInputMessage(lumivo::fuzz::bytes(data, size))) {
        if (message->kind.isEmpty() || message->event.contains("t") || message->event.contains("kind"))
            std::abort();
    }
    return 0;
}

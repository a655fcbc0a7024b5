// Relay messages: each text frame from the server as the relay reads it (JSON object, id, type,
// payload), run through the real agent's dispatcher, and the answer frame written back.
#include "app/remote_agent.h"
#include "fuzz_agent.h"
#include "server/relay.h"
#include "server/relay_frames.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzAgent& fixture = fuzz::FuzzAgent::instance();
    std::optional<Json> message;
    try {
        message = parseRelayMessage(fuzz::text(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    const std::optional<Json> answer = fuzz::runTask(fixture.agent().relay().handleRelayMessage(*message));
    fixture.settle();
    // The relay never fails a message: every one gets an answer frame.
    if (!answer || relayFrameText(*answer).isEmpty())
        std::abort();
    return 0;
}

// Every command type's payload reader: the first byte picks the type (in the dispatcher's own
// list, so a new command is fuzzed without an edit here), the rest is the JSON payload, run by the
// real agent's dispatcher.
#include "app/remote_agent.h"
#include "commands/dispatcher.h"
#include "fuzz_agent.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::FuzzAgent& fixture = fuzz::FuzzAgent::instance();
    static const QStringList types = fixture.agent().dispatcher().commandTypes();
    QString type = types[data[0] % types.size()];
    const std::optional<Json> payload = fuzz::parseJson(data + 1, size - 1);
    if (!payload)
        return 0;
    // A prefix route ("input.*") takes its event kind from the payload's "t".
    if (type.endsWith(u'*')) {
        type.chop(1);
        type += payload->is_object() ? memberText(*payload, "t", QStringLiteral("mouse")) : QStringLiteral("mouse");
    }
    (void)fuzz::runTask(fixture.agent().dispatcher().executeCommand(type, *payload));
    fixture.settle();
    return 0;
}

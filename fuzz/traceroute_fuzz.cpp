// `traceroute -n` output and the address-translation verdict drawn from its hops.
#include "fuzz_support.h"
#include "network/router_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = lumivo::fuzz::text(data, size);
    const QStringList hops = lumivo::parseTraceHops(output);
    for (const QString& hop : hops)
        (void)lumivo::isPrivateIpv4(hop);
    (void)lumivo::natVerdict(hops, std::nullopt);
    (void)lumivo::natVerdict(hops, hops.isEmpty() ? QString() : hops.last());
    return 0;
}

// What Linux hands the agent as text: /proc/net/route and /proc/net/arp, /proc/<pid>/stat,
// desktop entries, `xset q` and the SMBIOS chassis code.
#include "fuzz_support.h"
#include "platform/linux/linux_network_parsers.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/linux_route_table.h"
#include "platform/linux/x_blanking.h"

#include <cstring>

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    const QString output = QString::fromUtf8(raw);
    const std::optional<QString> gateway = linux_desktop::defaultGatewayFromRouteTable(output);
    (void)linux_desktop::macFromArpTable(output, gateway.value_or(QStringLiteral("10.0.0.1")));
    (void)parseProcStat(raw);
    (void)parseDesktopExec(output);
    (void)parseXsetQuery(output);
    (void)linux_desktop::chassisFromSmbiosType(output);
    if (size >= 24) {
        quint64 blocks[3];
        std::memcpy(blocks, data, sizeof blocks);
        (void)freePercentFromBlocks(blocks[0], blocks[1], blocks[2]);
    }
    return 0;
}

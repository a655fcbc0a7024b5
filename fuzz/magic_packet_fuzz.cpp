// Wake-on-LAN: MAC texts from commands, and datagrams received on the listening ports.
#include "fuzz_support.h"
#include "network/magic_packet.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram = lumivo::fuzz::bytes(data, size);
    if (const auto mac = lumivo::magicPacketTargetMac(datagram); mac && mac->size() != 17)
        std::abort();

    const QString text = lumivo::fuzz::text(data, size);
    (void)lumivo::normalizeMac(text);
    if (const auto address = lumivo::parseMac(text)) {
        // What is built from a parsed address must be found again in the packet.
        if (address->size() != 6)
            std::abort();
        const QByteArray packet = lumivo::magicPacket(*address);
        if (packet.size() != lumivo::kMagicPacketSize ||
            lumivo::magicPacketTargetMac(packet) != lumivo::reportedMac(*address))
            std::abort();
    }
    return 0;
}

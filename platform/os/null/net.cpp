/*
 * Answers the address query from the shared record, and logs each datagram before deciding whether
 * it goes to the real socket.
 */
#include "platform/os/net.h"
#include "platform/os/null/net_records.h"
#include "platform/os/posix/netsocket.h"

namespace os {

NetRecord netRecord;

uint32_t ownIPv4Address()
{
    return netRecord.ownAddress;
}

bool sendUdpDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    netRecord.sent.push_back({address, port, std::vector<uint8_t>(bytes, bytes + length)});
    // The address is in network byte order, so its first byte in memory is the first octet on any
    // host.
    const bool loopback = (reinterpret_cast<const uint8_t*>(&address)[0] == 127);
    if (!loopback)
        return netRecord.otherDestinationsAccepted;
    return posix::sendUdpDatagram(socket, address, port, data, length);
}

} // namespace os

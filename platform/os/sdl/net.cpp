/*
 * Passes the own-address probe and the datagram send straight to the posix socket functions,
 * returning their results unchanged.
 */
#include "platform/os/net.h"
#include "platform/os/posix/netsocket.h"

namespace os {

uint32_t ownIPv4Address()
{
    return posix::probeOwnIPv4Address();
}

bool sendUdpDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length)
{
    return posix::sendUdpDatagram(socket, address, port, data, length);
}

} // namespace os

// The socket calls behind the net helpers, shared by both twins.
#pragma once
#include <cstddef>
#include <cstdint>

namespace os::posix {

uint32_t probeOwnIPv4Address();
bool sendUdpDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length);

} // namespace os::posix

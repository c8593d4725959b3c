// What the network transport needs of the system beside ENet: the own address and raw
// datagrams on the network library's socket.
#pragma once
#include <cstddef>
#include <cstdint>

namespace os {

// The IPv4 address (network byte order) of the interface that would carry traffic to the
// Internet; no packet is sent to learn it. 0 when the computer has no such route.
uint32_t ownIPv4Address();

// Sends one UDP datagram from `socket` (a socket the network library opened) to `address`
// (network byte order) and `port`. False when the socket did not take the whole datagram.
bool sendUdpDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length);

} // namespace os

// What the null twin's net helpers remember and let tests decide. Tests never reach a LAN:
// only datagrams to 127.0.0.0/8 really leave; every other destination is only recorded.
#pragma once
#include <cstdint>
#include <vector>

namespace os {

struct SentDatagram
{
    uint32_t address; // network byte order
    uint16_t port;
    std::vector<uint8_t> bytes;
};

struct NetRecord
{
    uint32_t ownAddress = 0;                // what ownIPv4Address reports
    bool otherDestinationsAccepted = false; // the send result for a destination not sent to
    std::vector<SentDatagram> sent;         // every datagram asked for, in order
};
extern NetRecord netRecord;

} // namespace os

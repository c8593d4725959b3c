#include "platform/packetseal.h"

#include "platform/timer.h"

#include <cstring>

namespace {

// Both computers of a game must agree on these, so they never change between versions.
constexpr char kCheckText[] = "DuneSealVP";
static_assert(sizeof kCheckText - 1 == 10);
constexpr uint32_t kScrambleSeed = 20201;
constexpr uint32_t kScrambleMultiplier = 1103515245u;
constexpr uint32_t kScrambleIncrement = 12345;
constexpr uint32_t kScrambleModulus = 32749; // a prime below 2^15
constexpr uint32_t kScrambleDivisor = 256;

// Every byte counts as a signed 8-bit value, so a byte 0xFF takes 1 away from the sum.
uint16_t checkSum(const uint8_t* packet, int length)
{
    uint16_t sum = 0;
    for (int i = 2; i < length; ++i)
        sum = uint16_t(sum + int8_t(packet[i]));
    for (int i = 0; kCheckText[i] != 0; ++i)
        sum = uint16_t(sum + int8_t(kCheckText[i]));
    return sum;
}

} // namespace

void scramblePacket(int length, uint8_t* buffer)
{
    uint32_t state = kScrambleSeed;
    for (int i = 0; i < length; ++i)
    {
        state = (state * kScrambleMultiplier + kScrambleIncrement) % kScrambleModulus;
        buffer[i] ^= uint8_t(state % kScrambleDivisor);
    }
}

void sealPacket(uint8_t* data, int& length)
{
    const int payload = (length < 0 || length > kMaxSealedPayload) ? kMaxSealedPayload : length;
    uint8_t packet[kMaxSealedPacket] = {};
    memcpy(packet + kSealHeaderSize, data, size_t(payload));

    // The receiver takes a stamp of 0 for a broken seal, and the clock reads 0 before it starts.
    uint32_t stamp = elapsedMs();
    if (stamp == 0)
        stamp = 1;
    for (int i = 0; i < 4; ++i)
        packet[2 + i] = uint8_t(stamp >> (8 * i));

    const int total = payload + kSealHeaderSize;
    const uint16_t sum = checkSum(packet, total);
    packet[0] = uint8_t(sum);
    packet[1] = uint8_t(sum >> 8);
    scramblePacket(total, packet);
    memcpy(data, packet, size_t(total));
    length = total;
}

uint32_t unsealPacket(uint8_t* data, int& length)
{
    if (length < kSealHeaderSize || length > kMaxSealedPacket)
        return 0;
    uint8_t packet[kMaxSealedPacket] = {};
    memcpy(packet, data, size_t(length));
    scramblePacket(length, packet);
    const uint16_t stored = uint16_t(packet[0] | (packet[1] << 8));
    if (stored != checkSum(packet, length))
        return 0;

    uint32_t stamp = 0;
    for (int i = 0; i < 4; ++i)
        stamp |= uint32_t(packet[2 + i]) << (8 * i);
    memset(data, 0, kMaxSealedPacket);
    memcpy(data, packet + kSealHeaderSize, size_t(length - kSealHeaderSize));
    length -= kSealHeaderSize;
    return stamp;
}

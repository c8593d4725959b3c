/*
 * Checks the seal that sealPacket puts on a packet and unsealPacket takes off, both working in
 * place on a buffer and a length they update. Sealing puts a check sum and a time stamp before the
 * payload and scrambles the whole; unsealing gives the stamp back, or 0 for a packet it refuses.
 * The stamp comes from the fake clock, which the fixture sets so that results are exact.
 * scramblePacket undoes itself when run twice, and the test of short packets uses that to forge
 * matching sums.
 */
#include "platform/os/null/records.h"
#include "platform/packetseal.h"
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Gives back the whole work buffer, which is longer than the packet: only the first `length` bytes
// are the sealed form.
std::vector<uint8_t> sealed(const std::vector<uint8_t>& payload, int& length)
{
    std::vector<uint8_t> data(kMaxSealedPacket + 64, 0);
    std::copy(payload.begin(), payload.end(), data.begin());
    length = int(payload.size());
    sealPacket(data.data(), length);
    return data;
}

std::vector<uint8_t> textPayload(size_t length)
{
    std::vector<uint8_t> payload(length);
    // Bytes from 128 up matter because the check sum adds bytes as signed numbers; the fifth
    // value, 4 * 37 + 11 = 159, is the first of them.
    for (size_t i = 0; i < length; ++i)
        payload[i] = uint8_t(i * 37 + 11); // runs through bytes of 128 and more too
    return payload;
}

class PacketSealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        timer.Start();
        os::fakeClock.set(0x12345678u);
    }
};

} // namespace

TEST_F(PacketSealTest, RoundTripKeepsPayloadAndStamp)
{
    // A payload has at most 255 - 6 = 249 bytes; a length above that, or a negative one, travels
    // as 249.
    const struct
    {
        int length;       // given to sealPacket
        size_t delivered; // payload bytes that travel
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {249, 249}, {250, 249}, {300, 249}, {-1, 249}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> payload = textPayload(300);
        std::vector<uint8_t> data(kMaxSealedPacket + 64, 0xEE);
        std::copy(payload.begin(), payload.begin() + kMaxSealedPacket, data.begin());
        int length = c.length;
        sealPacket(data.data(), length);
        ASSERT_EQ(length, int(c.delivered) + kSealHeaderSize) << c.length;
        // A shorter payload could match by chance, and memcmp over 0 bytes always reports
        // equality.
        if (c.delivered >= 8)
        {
            EXPECT_NE(0, memcmp(data.data() + kSealHeaderSize, payload.data(), c.delivered))
                << "the payload does not travel in the clear";
        }

        EXPECT_EQ(unsealPacket(data.data(), length), 0x12345678u) << c.length;
        ASSERT_EQ(length, int(c.delivered));
        EXPECT_EQ(0, memcmp(data.data(), payload.data(), c.delivered));
        for (int i = int(c.delivered); i < kMaxSealedPacket; ++i)
            ASSERT_EQ(data[size_t(i)], 0) << "byte " << i << " after a payload of " << c.length;
        EXPECT_EQ(data[kMaxSealedPacket], 0xEE) << "nothing past 255 bytes is touched";
    }
}

TEST_F(PacketSealTest, ClockAtZeroStampsOne)
{
    // 0 is how unsealPacket says that a packet was refused, so a stamp of 0 must travel as 1.
    os::fakeClock.set(0);
    int length = 0;
    std::vector<uint8_t> data = sealed({'3', '9', 0}, length);
    EXPECT_EQ(unsealPacket(data.data(), length), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), "39");
}

// Both computers must agree on every constant of the seal, across versions.
TEST_F(PacketSealTest, WireFormIsFixed)
{
    os::fakeClock.set(0x01020304u);
    int length = 0;
    const std::vector<uint8_t> data = sealed({'3', '9', 0}, length);
    // Two bytes of sum, four of stamp and three of payload make these 9 bytes, all scrambled.
    const std::vector<uint8_t> expected = {0x82, 0x88, 0x44, 0x39, 0x32, 0x90, 0xE2, 0x77, 0xB8};
    ASSERT_EQ(length, int(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + length), expected);
}

TEST_F(PacketSealTest, EverySingleByteChangeIsDetected)
{
    for (size_t payloadLength : {size_t(0), size_t(1), size_t(40), size_t(249)})
    {
        int length = 0;
        const std::vector<uint8_t> original = sealed(textPayload(payloadLength), length);
        for (int at = 0; at < length; ++at)
        {
            for (uint8_t change : {0x01, 0x80, 0xFF, 0x5A})
            {
                std::vector<uint8_t> damaged = original;
                damaged[size_t(at)] ^= change;
                const std::vector<uint8_t> before = damaged;
                int damagedLength = length;
                ASSERT_EQ(unsealPacket(damaged.data(), damagedLength), 0u)
                    << "byte " << at << " of " << length << " xor " << int(change);
                ASSERT_EQ(damagedLength, length);
                ASSERT_EQ(damaged, before) << "a rejected packet is left as it was";
            }
        }
    }
}

TEST_F(PacketSealTest, PacketsOutsideTheSealedSizesAreRejectedUntouched)
{
    // A sealed packet has 6 to 255 bytes, so 5 and 256 lie just outside. The buffer has 1000 bytes
    // so that even the longest length given stays inside it.
    for (int length : {-1, 0, 1, 5, 256, 1000})
    {
        std::vector<uint8_t> data(1000, 0x42);
        int given = length;
        EXPECT_EQ(unsealPacket(data.data(), given), 0u) << length;
        EXPECT_EQ(given, length);
        EXPECT_EQ(data, std::vector<uint8_t>(1000, 0x42)) << length;
    }
}

// Packets of 2 to 5 bytes can carry a check sum that matches; they are still too short to hold
// a stamp and are refused as they came.
TEST_F(PacketSealTest, ShortPacketsWithAMatchingSumAreRejected)
{
    // An empty payload stamped 0x12345678 holds only the sum and the stamp: what the sum adds
    // beyond the stamp's bytes is the seal's own constant.
    int length = 0;
    std::vector<uint8_t> empty = sealed({}, length);
    ASSERT_EQ(length, kSealHeaderSize);
    scramblePacket(length, empty.data());
    uint16_t constant = uint16_t(empty[0] | (empty[1] << 8));
    // The stamp's bytes 0x12, 0x34, 0x56 and 0x78 add up to 276, so the constant is the sum less
    // 276, in 16-bit arithmetic that wraps.
    for (int i = 2; i < kSealHeaderSize; ++i)
        constant = uint16_t(constant - int8_t(empty[size_t(i)]));

    for (int shortLength = 2; shortLength < kSealHeaderSize; ++shortLength)
    {
        std::vector<uint8_t> packet(kMaxSealedPacket, 0);
        uint16_t sum = constant;
        // For a length of 4 the bytes are 0x33 and 0x34, so the sum is the constant plus 103; for
        // a length of 2 it is the constant alone.
        for (int i = 2; i < shortLength; ++i)
        {
            packet[size_t(i)] = uint8_t(0x31 + i);
            sum = uint16_t(sum + int8_t(packet[size_t(i)]));
        }
        packet[0] = uint8_t(sum);
        packet[1] = uint8_t(sum >> 8);
        // The sum covers the plain bytes, so scrambling has to come last.
        scramblePacket(shortLength, packet.data());
        const std::vector<uint8_t> before = packet;
        int given = shortLength;
        EXPECT_EQ(unsealPacket(packet.data(), given), 0u) << shortLength;
        EXPECT_EQ(given, shortLength);
        EXPECT_EQ(packet, before) << shortLength;
    }
}

TEST(ScramblePacket, TwiceRestoresAndHidesTheBytes)
{
    std::vector<uint8_t> buffer(kMaxSealedPacket);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i);
    const std::vector<uint8_t> original = buffer;
    scramblePacket(int(buffer.size()), buffer.data());
    // A key byte of 0 leaves its byte as it was, so a few matches are allowed.
    size_t unchanged = 0;
    for (size_t i = 0; i < buffer.size(); ++i)
        unchanged += buffer[i] == original[i];
    EXPECT_LT(unchanged, size_t(16)) << "the key stream is mostly not zero";
    scramblePacket(int(buffer.size()), buffer.data());
    EXPECT_EQ(buffer, original);
}

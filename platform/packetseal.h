// The seal every network packet of the game carries: a check sum and the sender's millisecond
// stamp in a 6-byte header, the whole packet scrambled.
#pragma once
#include <cstdint>

constexpr int kSealHeaderSize = 6;
constexpr int kMaxSealedPacket = 255;
constexpr int kMaxSealedPayload = kMaxSealedPacket - kSealHeaderSize; // 249

// Seals the `length` payload bytes of `data` in place; `data` has room for the payload + 6
// (at most 255) bytes. A payload over 249 bytes (or a negative length) is cut to 249.
// `length` becomes the packet length.
void sealPacket(uint8_t* data, int& length);

// Unseals a received packet of `length` bytes (at most 255) in place. On success the payload
// replaces the first 255 bytes of `data`, followed by zero bytes, `length` becomes the payload
// length and the result is the packet's stamp. 0: the seal does not check (or the packet is
// too short or too long) and `data` and `length` are unchanged, or the packet was stamped 0,
// which counts as failed although it is unsealed.
uint32_t unsealPacket(uint8_t* data, int& length);

// XORs `length` bytes of `buffer` with the packet key stream; applying it twice restores them.
void scramblePacket(int length, uint8_t* buffer);

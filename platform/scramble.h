// The scrambling of weapon, emitter and bank-description files, and CRC-32. The game and the
// content tools share these constants: files made with other values read back as noise.
#pragma once
#include <cstdint>

// Bit i set: byte i of each 16-byte block trades places with byte 8 + i.
constexpr uint8_t kScrambleSwapMask = 0x5A;
// The key byte the xor stream starts and restarts with.
constexpr uint8_t kScrambleStreamStart = 0x61;

// Both passes are self-inverse and work in place; a length of 0 or less does nothing.
void descrambleBlocks(uint8_t* data, int32_t length);
void xorDescramble(uint8_t* data, int32_t length);

// The reading order (descrambleBlocks, then xorDescramble) and its inverse for writers.
void descrambleFile(uint8_t* data, int32_t length);
void scrambleFile(uint8_t* data, int32_t length);

// zlib's CRC-32 continued from `crc` (0 to start); 0 for a null buffer, `crc` for no bytes.
uint32_t computeCrc32(uint32_t crc, const uint8_t* data, int32_t length);

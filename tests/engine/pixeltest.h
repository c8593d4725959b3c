// Test helpers for the kernels: guarded pixel buffers, the target formats and seeded noise.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/image.h"
#include "platform/pixelformat.h"

inline PixelFormat makeFormat(int32_t bits, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t alpha = 0)
{
    PixelFormat format;
    format.Set(bits, red, green, blue, alpha);
    return format;
}

struct NamedFormat
{
    std::string name;
    PixelFormat format;
};

// Every layout the kernels must serve, including one whose channels are not whole bytes.
inline std::vector<NamedFormat> targetFormats()
{
    return {
        {"565", makeFormat(16, 0xF800, 0x7E0, 0x1F)},
        {"555", makeFormat(16, 0x7C00, 0x3E0, 0x1F)},
        {"888", makeFormat(24, 0xFF0000, 0xFF00, 0xFF)},
        {"8888", makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
        {"8888bgr", makeFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)},
        {"2101010", makeFormat(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)},
    };
}

// A pixel buffer with guard bytes on both sides; check() fails the test when a draw wrote past
// either end.
class GuardedBuffer
{
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    GuardedBuffer(int32_t pitch, int32_t rows)
        : m_pitch(pitch), m_rows(rows), m_bytes(kGuard * 2 + size_t(pitch) * rows, kGuardByte)
    {
    }

    uint8_t* pixels() { return m_bytes.data() + kGuard; }
    int32_t pitch() const { return m_pitch; }
    size_t size() const { return size_t(m_pitch) * m_rows; }

    void fillRandom(std::mt19937& random)
    {
        for (size_t i = 0; i < size(); ++i)
            pixels()[i] = uint8_t(random());
    }
    void fill(uint8_t value) { std::memset(pixels(), value, size()); }

    std::vector<uint8_t> contents() { return {pixels(), pixels() + size()}; }

    void check() const
    {
        for (size_t i = 0; i < kGuard; ++i)
        {
            ASSERT_EQ(m_bytes[i], kGuardByte) << "write before the buffer";
            ASSERT_EQ(m_bytes[m_bytes.size() - 1 - i], kGuardByte) << "write after the buffer";
        }
    }

    uint32_t get(int32_t x, int32_t y, int bytes)
    {
        uint32_t v = 0;
        std::memcpy(&v, pixels() + int64_t(y) * m_pitch + int64_t(x) * bytes, size_t(bytes));
        return v;
    }
    void set(int32_t x, int32_t y, int bytes, uint32_t v)
    {
        std::memcpy(pixels() + int64_t(y) * m_pitch + int64_t(x) * bytes, &v, size_t(bytes));
    }

private:
    int32_t m_pitch;
    int32_t m_rows;
    std::vector<uint8_t> m_bytes;
};

// Plain per-pixel access of a byte vector, for the references.
inline uint32_t readPixel(const std::vector<uint8_t>& bytes, int32_t pitch, int32_t x, int32_t y,
                          int bytesPerPixel)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + int64_t(y) * pitch + int64_t(x) * bytesPerPixel,
                size_t(bytesPerPixel));
    return v;
}

inline void writePixel(std::vector<uint8_t>& bytes, int32_t pitch, int32_t x, int32_t y,
                       int bytesPerPixel, uint32_t v)
{
    std::memcpy(bytes.data() + int64_t(y) * pitch + int64_t(x) * bytesPerPixel, &v,
                size_t(bytesPerPixel));
}

// Masks in runs, so that whole transparent and opaque stretches occur beside partial bytes.
inline std::vector<uint8_t> runMask(std::mt19937& random, size_t size)
{
    std::vector<uint8_t> mask(size);
    size_t i = 0;
    while (i < size)
    {
        const int kind = int(random() % 3);
        const size_t run = 1 + random() % 20;
        for (size_t k = 0; k < run && i < size; ++k, ++i)
            mask[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(1 + random() % 254);
    }
    return mask;
}

// floor(v / 256) for any sign.
inline int64_t floorDiv256(int64_t v)
{
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

// The blend of the rules, written plainly: per channel mask in masked form, other bits 0.
inline uint32_t referenceMaskedBlend(const PixelFormat& f, uint32_t d, uint32_t s, int64_t a)
{
    uint32_t out = 0;
    for (uint32_t m : {f.redMask, f.greenMask, f.blueMask})
    {
        const int64_t t = d & m;
        const int64_t u = s & m;
        out |= uint32_t(t + floorDiv256((u - t) * a)) & m;
    }
    return out;
}

// Byte form on bytes 0 to 2 (modulo 256); byte 3 of d is kept.
inline uint32_t referenceByteBlend(uint32_t d, uint32_t s, int64_t a)
{
    uint32_t out = d & 0xFF000000u;
    for (int byte = 0; byte < 3; ++byte)
    {
        const int64_t db = (d >> (8 * byte)) & 0xFF;
        const int64_t sb = (s >> (8 * byte)) & 0xFF;
        out |= (uint32_t(db + floorDiv256((sb - db) * a)) & 0xFFu) << (8 * byte);
    }
    return out;
}

// An 8-bit picture of one value.
inline void fillByteImage(Image& image, int32_t width, int32_t height, uint8_t value)
{
    image.Create(nullptr, width, height);
    for (int32_t y = 0; y < height; ++y)
        std::memset(image.pixels + int64_t(y) * image.pitch, value, size_t(width));
}

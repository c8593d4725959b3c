// Picture files made by the tests themselves: PNG through libpng's writer, BMP byte by byte.
#pragma once
#include "tests/support/test_folders.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<uint8_t>;

struct PngLayout
{
    uint32_t width;
    uint32_t height;
    int colourType;
    int bitDepth;
    Bytes rows; // the stored rows as libpng takes them (packed, 16-bit samples big-endian)
    std::vector<png_color> palette;
};

inline void appendToBytes(png_structp writer, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(writer));
    out->insert(out->end(), data, data + length);
}

inline Bytes makePng(const PngLayout& layout)
{
    Bytes out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(writer)))
    {
        png_destroy_write_struct(&writer, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(writer, &out, appendToBytes, nullptr);
    png_set_IHDR(writer, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(writer, info, layout.palette.data(), int(layout.palette.size()));
    png_write_info(writer, info);
    const size_t rowBytes = layout.rows.size() / layout.height;
    for (uint32_t y = 0; y < layout.height; ++y)
        png_write_row(writer, const_cast<png_bytep>(layout.rows.data() + y * rowBytes));
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return out;
}

inline void put32BE(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// A chunk with a correct length and CRC, so that only its contents can be at fault.
inline void appendPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    put32BE(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32BE(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

inline Bytes pngHeaderOnly(uint32_t width, uint32_t height, int colourType)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32BE(header, width);
    put32BE(header, height);
    header.insert(header.end(), {8, uint8_t(colourType), 0, 0, 0});
    appendPngChunk(out, "IHDR", header);
    appendPngChunk(out, "IEND", {});
    return out;
}

// Offset of the first byte of a chunk's data, or 0.
inline size_t findPngChunk(const Bytes& png, const char* type)
{
    for (size_t at = 8; at + 8 <= png.size();)
    {
        const uint32_t length =
            uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::equal(type, type + 4, png.begin() + long(at) + 4))
            return at + 8;
        at += 12 + length;
    }
    return 0;
}

inline void put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(Bytes& out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

struct BmpLayout
{
    int32_t width;
    int32_t height; // negative: rows stored top row first
    int16_t bitCount;
    uint32_t compression = 0;
    uint32_t colourCount = 0;
    std::vector<uint32_t> masks; // written after the header when given
    Bytes palette;               // stored entries as they go into the file
    Bytes rows;                  // stored rows, fill bytes included, first stored row first
    uint32_t headerSize = 40;
};

inline Bytes makeBmp(const BmpLayout& layout)
{
    const bool core = layout.headerSize == 12;
    const uint32_t offset = 14 + layout.headerSize + uint32_t(layout.masks.size()) * 4 +
                            uint32_t(layout.palette.size());
    Bytes out = {'B', 'M'};
    put32(out, offset + uint32_t(layout.rows.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, layout.headerSize);
    if (core)
    {
        put16(out, uint16_t(layout.width));
        put16(out, uint16_t(layout.height));
        put16(out, 1);
        put16(out, uint16_t(layout.bitCount));
    }
    else
    {
        put32(out, uint32_t(layout.width));
        put32(out, uint32_t(layout.height));
        put16(out, 1);
        put16(out, uint16_t(layout.bitCount));
        put32(out, layout.compression);
        put32(out, uint32_t(layout.rows.size()));
        put32(out, 2835);
        put32(out, 2835);
        put32(out, layout.colourCount);
        put32(out, 0);
        out.resize(14 + layout.headerSize, 0); // the rest of a larger header
    }
    for (uint32_t mask : layout.masks)
        put32(out, mask);
    out.insert(out.end(), layout.palette.begin(), layout.palette.end());
    out.insert(out.end(), layout.rows.begin(), layout.rows.end());
    return out;
}

// A fresh folder for the files of one test, which is also the user folder (so the log goes
// there), removed afterwards.
class FileFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshTestFolder("images");
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(folder);
    }

    std::string write(const char* name, const Bytes& bytes) const
    {
        const std::string path = folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file)
        {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        return path;
    }

    std::string folder;
};

} // namespace testfiles
